// A server run inside a benchmark's own thread: a looper without a broker,
// monitoring hooks whose probe requests wait for the benchmark to answer
// them, and a client's add through that looper.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/base_object.h"
#include "server/app/server_looper.h"
#include "server/monitor/monitor_hooks.h"

class App;

// A looper without a broker: it keeps the id of the last reply that named one.
class QuietLooper : public ServerLooper {
public:
	void send(const zt::message& m) override;
	uint32_t lastId = BADID;
};

// Probe requests are kept for the benchmark to answer; outage changes and
// notifications go nowhere unless a subclass says otherwise.
class HeldRequests : public MonitorHooks {
public:
	ref<RefObject> sendRequest(zt::message, ReplyCallback callback, uint32_t) override;
	void serviceDown(uint32_t, uint32_t, uint32_t, uint32_t) override {}
	void serviceUp(uint32_t, uint32_t) override {}
	StatusNotifier* notifier() override { return nullptr; }
	FunctionProbeEvaluator* functions() override { return nullptr; }

	// Answers every request whose runner still waits; returns how many.
	size_t answerAll(const zt::message& reply);

private:
	struct Open {
		ref<RefObject> token;
		ReplyCallback callback;
	};
	std::vector<Open> open_;
};

// A platform root of its own from the mkdtemp pattern (once per process),
// removed at exit or when the benchmark is cut short; the server's log lines
// go to its wardex.log.
void makeBenchRoot(char* pattern);
// Starts app and enables it with the data directory "data"; hooks, when
// given, become the monitor hooks of the app's server.
void startEnabled(App& app, MonitorHooks* hooks = nullptr);
// A client's add through the looper; the new object's id.
uint32_t addObject(QuietLooper& looper, uint32_t map, BaseObject& object);
double threadCpuSeconds();

// count devices (127.0.0.1 on) with one ping service each, down at the
// first failure; the devices' ids.
std::vector<uint32_t> addPingedDevices(QuietLooper& looper, uint32_t count);
// Rounds of ping results: each answers every waiting probe, all failures or
// all successes by turns, then starts the next round's probes as their
// timers would.
class PingRounds {
public:
	PingRounds(HeldRequests& hooks, App& app) : hooks_(hooks), app_(app) {}
	// The results of one round; the answering's CPU time is added to cpuSeconds.
	size_t answer();
	void startNext();

	double cpuSeconds = 0;

private:
	HeldRequests& hooks_;
	App& app_;
	bool fail_ = true;
};
