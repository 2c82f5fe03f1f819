// HostLooper: webhost's bus connection and looper thread. Besides the bus it
// serves the host's own web-watcher service [70, 2] (web_watcher.h) without
// the broker, so that only servlets in this process reach it. BusContext is
// the servlets' message exchange through it.
#pragma once

#include <atomic>
#include <string>

#include "platform/courier/bus_return.h"
#include "platform/courier/looper.h"
#include "platform/webhost/context.h"

class HostLooper : public zt::Looper {
public:
	HostLooper();
	// Connects as a plain client; false with *error when no broker answers.
	// Without a bus the host still serves HTTP, and servlets' exchanges fail
	// at once, until a broker takes the connection: the host keeps trying,
	// at its start as after losing the broker.
	bool connectBus(std::string* error);
	bool busUp() const { return busUp_; }

	void send(const zt::message& msg) override;

private:
	void serveWatcher(const zt::message& request);

	std::atomic<bool> busUp_{false};
	zt::BusReturn busReturn_{*this};
};

class BusContext : public Context {
public:
	explicit BusContext(HostLooper& looper) : looper_(looper) {}
	zt::message exchangeMessage(const zt::message& request, int timeoutMs) override;

private:
	HostLooper& looper_;
};
