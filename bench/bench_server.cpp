// The in-thread server of the benchmarks.
#include "bench/bench_server.h"

#include <stdlib.h>
#include <time.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/schema/device_types.h"
#include "bench/child_process.h"
#include "server/core/server.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/service_work.h"

#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "server/app/app.h"
#include "server/settings/settings_store.h"

namespace {

// These must equal what typeNumberOf gives for Probe, Device and Service.
constexpr uint32_t kProbesMap = 13, kDevicesMap = 15, kServicesMap = 17;

}  // namespace

void QuietLooper::send(const zt::message& m)
{
	if (m.has(zt::OBJ_ID))
		lastId = m.get<uint32_t>(zt::OBJ_ID);
}

ref<RefObject> HeldRequests::sendRequest(zt::message, ReplyCallback callback, uint32_t)
{
	// The token is shared between the list and the caller; a caller that drops its reference
	// thereby withdraws the request.
	ref<RefObject> token(new RefObject);
	open_.push_back({token, std::move(callback)});
	return token;
}

size_t HeldRequests::answerAll(const zt::message& reply)
{
	std::vector<Open> now;
	// The list is emptied first, so requests made by the callbacks collect in open_ for the next
	// call and do not disturb this loop.
	now.swap(open_);
	size_t answered = 0;
	for (Open& o : now)
		if (o.token->refCount() > 1) {
			// A count above one means someone besides this list still holds the token. Other
			// entries are dropped without a call and are not counted.
			o.callback(reply);
			answered++;
		}
	return answered;
}

void makeBenchRoot(char* pattern)
{
	// The static initialiser runs once, so a later call's pattern is ignored. mkdtemp writes the
	// final name into the first pattern, and the exit handler reads it there, so that buffer must
	// live until the process ends.
	static char* root = [pattern] {
		mkdtemp(pattern);
		setenv("ZT_ROOT", pattern, 1);
		std::system((std::string("mkdir -p '") + pattern + "/flash/user/data'").c_str());
		static bench::FolderSweeper sweeper;  // for a benchmark cut short
		sweeper.start(pattern);
		// The server's log goes to its file, as a wardex program's does, not
		// among the benchmark's figures.
		if (std::FILE* log = std::fopen((std::string(pattern) + "/wardex.log").c_str(), "a"))
			zt::setLogSink(zt::logSinkTo(log));
		std::atexit([] { std::system((std::string("rm -rf '") + root + "'").c_str()); });
		return pattern;
	}();
	(void)root;
}

// Enables the server with a settings message, then steps the app until no jobs are pending. The
// hooks go in last, and only if the server and its catalogue exist by then.
void startEnabled(App& app, MonitorHooks* hooks)
{
	app.start();
	zt::message on;
	on.insert(SETTINGS_ENABLED, true);
	on.insert(SETTINGS_DATA_DIR, std::string("data"));
	app.holder().cmdSet(on);
	while (app.pendingJobs())
		app.step(false);
	app.step(false);
	if (hooks && app.server() && app.server()->catalogue())
		app.server()->catalogue()->services().monitor = hooks;
}

uint32_t addObject(QuietLooper& looper, uint32_t map, BaseObject& object)
{
	zt::message m;
	object.save(m, MASK_CLIENT);
	m.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{map});
	m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
	m.insert(zt::SYS_PERMISSIONS, uint32_t(0xffffffff));
	m.insert(zt::SYS_WANTS_REPLY, true);
	m.insert(zt::SYS_REQID, uint32_t(1));
	// Reset so that an add whose reply names no object returns BADID and not the previous object's
	// id. The reply must reach send() during dispatch, since lastId is read right after it.
	looper.lastId = BADID;
	looper.dispatch(m);
	return looper.lastId;
}

// Counts only the calling thread's CPU time, which covers the server's work because it runs in
// that same thread.
double threadCpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::vector<uint32_t> addPingedDevices(QuietLooper& looper, uint32_t count)
{
	Probe echo;
	echo.name = "bench echo";
	echo.typeID = 1;
	echo.icmpRetryCount = 1;
	// The probe is added first, and each device before its service, because a service refers to
	// both by the ids these adds return.
	uint32_t probeId = addObject(looper, kProbesMap, echo);
	std::vector<uint32_t> devices;
	for (uint32_t i = 0; i < count; i++) {
		Device d;
		d.name = "device " + std::to_string(i);
		d.addresses = {htonl(0x7f000001 + i % 65000)};
		devices.push_back(addObject(looper, kDevicesMap, d));
		Service s;
		s.name = "service " + std::to_string(i);
		s.deviceID = devices.back();
		s.probeID = probeId;
		s.probeDownCount = 1;
		addObject(looper, kServicesMap, s);
	}
	return devices;
}

size_t PingRounds::answer()
{
	zt::message reply;
	if (fail_) {
		reply.insert(probebus::kPingFailure, "timeout");
	} else {
		reply.insert(probebus::kPingRttUs, uint32_t(800));
		reply.insert(probebus::kPingFailure, "");
	}
	// Starting from true, the first round fails and the second succeeds, so successive rounds give
	// the services opposite results.
	fail_ = !fail_;
	// Only the callbacks are timed; building the reply stays outside the measurement.
	double before = threadCpuSeconds();
	size_t results = hooks_.answerAll(reply);
	cpuSeconds += threadCpuSeconds() - before;
	return results;
}

void PingRounds::startNext()
{
	AMsgMap* services = app_.server()->findMap(kServicesMap);
	// The cast relies on the objects in the services map being ServiceWork. The requests reach
	// answer() only if the hooks given to this class are also the server's monitor hooks.
	for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
		static_cast<ServiceWork*>(o)->startProbe();
	app_.step(false);
}
