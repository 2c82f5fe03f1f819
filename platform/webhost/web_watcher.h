// The host's web-watcher service [70, 2]: a servlet hands it a function, an
// object and a delay, and the host calls the function with them on its looper
// thread, where the servlet may then arm timers (zt::ThinRunner::addTimer).
// It is served inside the host process only: the function and object are
// addresses in that process, so the service is never reachable from the bus.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/courier/message.h"

constexpr uint32_t kWebWatcherService = 70;
constexpr uint32_t kWebWatcherHandler = 2;
constexpr uint32_t kWebWatcherCommand = 0xffffffff;
// Keys of the watcher message. The addresses are u64 (a u32 is read too, for
// a build whose addresses fit in one).
constexpr uint32_t kWatchFunction = 17;  // u64: the address of a WatchedCall
constexpr uint32_t kWatchObject = 19;    // u64: the address handed to it
constexpr uint32_t kWatchDelay = 23;     // u32: the delay handed to it, seconds

using WatchedCall = void (*)(void* object, unsigned delaySeconds);

// The watcher message for call(object, delay), addressed to [70, 2].
zt::message webWatcherMessage(WatchedCall call, void* object, unsigned delaySeconds);

struct WatchRequest {
	WatchedCall call;
	void* object;
	unsigned delaySeconds;
};
// What a watcher message asks for; nullopt when it names no function.
std::optional<WatchRequest> readWatchRequest(const zt::message& msg);

// True on the host's looper thread.
bool onHostLooperThread();
