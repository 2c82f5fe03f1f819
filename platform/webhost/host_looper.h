// HostLooper: webhost's bus connection and looper thread. Besides the bus it
// serves the host's own web-watcher service [70, 2] (web_watcher.h) without
// the broker, so that only servlets in this process reach it. BusContext is
// the servlets' message exchange through it.
#pragma once

#include <atomic>
#include <string>

#include "platform/courier/looper.h"
#include "platform/webhost/context.h"

class HostLooper : public zt::Looper {
public:
	HostLooper();
	// Connects as a plain client; false with *error when no broker answers.
	// Without a bus the host still serves HTTP: exchanges then fail at once.
	bool connectBus(std::string* error);
	bool busUp() const { return busUp_; }

	void send(const zt::message& msg) override;

private:
	void serveWatcher(const zt::message& request);

	std::atomic<bool> busUp_{false};
};

class BusContext : public Context {
public:
	explicit BusContext(HostLooper& looper) : looper_(looper) {}
	zt::message exchangeMessage(const zt::message& request, int timeoutMs) override;

private:
	HostLooper& looper_;
};
