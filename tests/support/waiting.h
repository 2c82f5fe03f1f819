// Waiting in tests for something another thread, process or loop brings
// about: polling a condition, or serving a runner until it holds. The limits
// only keep a broken build from hanging; no test measures time with them.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/courier/runner.h"

namespace wardex::test {

// Polls condition every pause until it holds; false when limit passed first.
inline bool eventually(const std::function<bool()>& condition,
	std::chrono::milliseconds limit = std::chrono::seconds(10),
	std::chrono::milliseconds pause = std::chrono::milliseconds(20))
{
	auto until = std::chrono::steady_clock::now() + limit;
	while (!condition()) {
		if (std::chrono::steady_clock::now() >= until)
			return condition();
		std::this_thread::sleep_for(pause);
	}
	return true;
}

// Serves runner (its sockets, worker completions and timers, without
// blocking) until done() holds; false when limit passed first.
inline bool serveUntil(zt::ThinRunner& runner, const std::function<bool()>& done,
	std::chrono::milliseconds limit = std::chrono::seconds(10))
{
	auto until = std::chrono::steady_clock::now() + limit;
	while (!done()) {
		if (std::chrono::steady_clock::now() >= until)
			return done();
		runner.step(false);
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	return true;
}

}  // namespace wardex::test
