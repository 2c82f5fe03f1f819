// What live monitoring costs the server in resident memory: the real
// programs (courierd, talmord, probeagent, wardex), with N devices each
// with one ping service at a 30 s interval to a loopback address (127.0.0.1
// on), added through the bus by a client:
//  - the empty suite, first: the four programs fresh, wardex on an empty
//    store, held as long as the others (at most two minutes: nothing in it
//    settles later);
//  - the reference: the same store idle, its services added disabled one
//    request at a time, so nothing is probed;
//  - fast adds: a pipelined client with 200 requests in flight (each
//    device's service is sent when the device's reply came);
//  - slow adds: one request at a time;
//  - drawn: the fast adds, each device also drawn on a network map (250 to a
//    map, as on a user's) with the default device label: its labels read
//    each device's storage and processor by SNMP, which loopback devices
//    answer only by time-outs.
// Each case is a fresh wardex on a data directory of its own, held for two
// minutes (four probe rounds) after the last add; then its resident memory
// (VmRSS), its peak (VmHWM) and its heap in use (from its counters) are
// read, and the live cases report KiB per live service above the reference
// measured in the same run. Beside
// wardex's, the whole suite's (courierd, talmord, probeagent and wardex):
// its resident memory, KiB per live device above the empty suite (everything
// a device brings: its stored device and service, data source, element and
// label as much as its probing; the figure the goal of at most 2 KB per live
// device, drawn or not, reads) and above the same programs on the reference
// store (what being live adds to the stored device), and its CPU over the
// hold as a share of one core. Each case also
// reports the time its adds took and wardex's CPU seconds over them, so that the cost of one
// add as the store grows shows beside its memory; after the measurement every
// device of the reference is removed one request at a time, and the CPU seconds of the first
// half of the removals beside those of the second show whether one removal
// grows with the store. A last case draws each of N devices on the map
// "Local" with a tool of its own, without services, and empties that store
// the same way: its halves show whether removing a drawn device grows with
// the elements and tools of the store. It runs on a store of its own and
// holds nothing. 10,000 services in a full run,
// 50,000 more with WARDEX_BENCH_LARGE, 200 (held for a few seconds) in a
// smoke run. So that a reader sees the services really probed while the
// memory was measured, each case also reports from its store the probe
// results, those answered, those answered during the hold and the chart's
// gaps (its empty rows). SERVICE_MEMORY_HOLD_S sets another hold (whole
// seconds, at least 10; 3600 reads the memory an hour after the adds),
// SERVICE_MEMORY_TIMELINE_S a timeline over the hold (a line on standard
// error every so many seconds: wardex's resident memory and heap in use, and
// the suite's with each other program's), and
// SERVICE_MEMORY_WARDEX another wardex program (an older build to compare).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "bench/bench_processes.h"
#include "bench/live_requests.h"
#include "bench/process_usage.h"
#include "bench/run_size.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/settings/settings_commands.h"
#include "server/settings/settings_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kToolsMap = 4, kNetMapsMap = 10, kDevicesMap = 15, kServicesMap = 17;
constexpr uint32_t kIntervalSeconds = 30;
constexpr int kInFlight = 200;
// Drawn devices: as many to a map as on a user's, on a grid so wide.
constexpr uint32_t kDevicesPerMap = 250, kMapColumns = 25;

// A shorter hold than this reads the memory before the adds' work has
// settled and the CPU over too few seconds to be a share of a core.
constexpr unsigned kShortestHoldSeconds = 10;

bench::BenchProcesses suite;
pid_t talmord = -1, probeagent = -1;
// SERVICE_MEMORY_HOLD_S, checked before anything starts; 0: the run's default.
unsigned givenHoldSeconds = 0;
// SERVICE_MEMORY_TIMELINE_S, checked before anything starts; 0: no timeline.
unsigned timelineSeconds = 0;
// The reference of each size, this run: wardex's and the whole suite's.
std::map<uint32_t, long> idleRssKb, idleSuiteRssKb;
// The whole suite's on an empty store, this run; 0 until measured.
long emptySuiteRssKb = 0;

// What the programs of a user's suite hold together: courierd, talmord,
// probeagent and wardex.
std::vector<pid_t> suitePids(pid_t wardex) { return {suite.brokerPid(), talmord, probeagent, wardex}; }

long suiteResidentKb(pid_t wardex)
{
	long kb = 0;
	for (pid_t pid : suitePids(wardex))
		kb += bench::residentKb(pid);
	return kb;
}

double suiteCpuSeconds(pid_t wardex)
{
	double seconds = 0;
	for (pid_t pid : suitePids(wardex))
		seconds += bench::cpuSeconds(pid);
	return seconds;
}

// wardex's heap in use as its counters command tells it, bytes; 0 when unanswered.
uint64_t heapInUse(zt::Looper& client)
{
	zt::message counters = client.exchange(bench::settingsRequest(SETTINGS_CMD_COUNTERS), 10000);
	return zt::isError(counters) ? 0 : counters.get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
}

// Holds for seconds; with SERVICE_MEMORY_TIMELINE_S, a line every so many
// seconds of the hold on standard error, so that a long hold shows whether
// the heap in use grows or only the memory kept around it.
void hold(zt::Looper& client, pid_t wardex, unsigned seconds, const std::string& name)
{
	const unsigned period = timelineSeconds;
	if (period == 0) {
		std::this_thread::sleep_for(std::chrono::seconds(seconds));
		return;
	}
	for (unsigned held = 0; held < seconds;) {
		const unsigned step = std::min(period, seconds - held);
		std::this_thread::sleep_for(std::chrono::seconds(step));
		held += step;
		std::fprintf(stderr,
			"%s at %u s: wardex rss %.1f MiB, heap in use %.1f MiB; suite rss %.1f MiB (courierd %.1f, talmord "
			"%.1f, probeagent %.1f)\n",
			name.c_str(), held, double(bench::residentKb(wardex)) / 1024.0, double(heapInUse(client)) / (1 << 20),
			double(suiteResidentKb(wardex)) / 1024.0, double(bench::residentKb(suite.brokerPid())) / 1024.0,
			double(bench::residentKb(talmord)) / 1024.0, double(bench::residentKb(probeagent)) / 1024.0);
	}
}

enum class AddMode { IdleSlow, LiveFast, LiveSlow, LiveFastDrawn };

zt::message deviceAdd(uint32_t i)
{
	Device d;
	d.name = "host " + std::to_string(i);
	d.addresses = {htonl(0x7f000001 + i)};
	return bench::addRequest(kDevicesMap, d);
}

zt::message serviceAdd(uint32_t deviceId, uint32_t probeId, bool enabled)
{
	Service s;
	s.deviceID = deviceId;
	s.probeID = probeId;
	s.probeInterval = kIntervalSeconds;
	s.enabled = enabled;
	return bench::addRequest(kServicesMap, s);
}

zt::message toolAdd(uint32_t deviceId)
{
	Tool t;
	t.name = "ping " + std::to_string(deviceId);
	t.type = 0;
	t.deviceID = deviceId;
	return bench::addRequest(kToolsMap, t);
}

// Devices drawn on the map, each with a tool, one request at a time, each
// device's id kept in devices; the number drawn with their tool.
uint32_t addDrawn(zt::Looper& client, uint32_t count, uint32_t mapId, std::vector<uint32_t>& devices)
{
	uint32_t drawn = 0;
	for (uint32_t i = 0; i < count; i++) {
		zt::message device = client.exchange(deviceAdd(i), 10000);
		if (zt::isError(device))
			continue;
		const auto id = device.get<uint32_t>(zt::OBJ_ID);
		devices.push_back(id);
		bool done = !zt::isError(client.exchange(bench::elementAdd(mapId, id, i, 100), 10000)) &&
			!zt::isError(client.exchange(toolAdd(id), 10000));
		drawn += done ? 1 : 0;
	}
	return drawn;
}

// One request at a time, each device's id kept in devices; the number of services added.
uint32_t addOneByOne(zt::Looper& client, uint32_t count, uint32_t probeId, bool enabled, std::vector<uint32_t>& devices)
{
	uint32_t added = 0;
	for (uint32_t i = 0; i < count; i++) {
		zt::message device = client.exchange(deviceAdd(i), 10000);
		if (zt::isError(device))
			continue;
		devices.push_back(device.get<uint32_t>(zt::OBJ_ID));
		added += zt::isError(client.exchange(serviceAdd(device.get<uint32_t>(zt::OBJ_ID), probeId, enabled), 10000))
			? 0
			: 1;
	}
	return added;
}

// A sender of its own on the client looper, so that many requests wait at once.
class Sender : public zt::Handler {};

// kInFlight requests outstanding at all times: each device's reply sends its
// service (and, with maps, the element drawing it on maps[i / kDevicesPerMap]),
// and once those are answered the next device goes. Each device's id is kept
// in devices; the number of services added.
uint32_t addPipelined(zt::Looper& client, uint32_t count, uint32_t probeId, const std::vector<uint32_t>& maps,
	std::vector<uint32_t>& devices)
{
	Sender sender;
	uint32_t number = client.addAnonymousHandler(&sender);
	uint32_t nextDevice = 0, added = 0;
	int waiting = 0;
	std::function<void()> sendDevice = [&] {
		if (nextDevice >= count)
			return;
		waiting++;
		const uint32_t i = nextDevice++;
		sender.sendMessage(
			deviceAdd(i),
			[&, i](const zt::message& reply) {
				if (zt::isError(reply)) {
					waiting--;
					sendDevice();
					return;
				}
				const auto id = reply.get<uint32_t>(zt::OBJ_ID);
				devices.push_back(id);
				std::vector<zt::message> parts{serviceAdd(id, probeId, true)};
				if (!maps.empty())
					parts.push_back(bench::elementAdd(maps[i / kDevicesPerMap], id, i % kDevicesPerMap, kMapColumns));
				auto left = std::make_shared<size_t>(parts.size());
				for (size_t p = 0; p < parts.size(); p++)
					sender.sendMessage(
						std::move(parts[p]),
						[&, left, isService = p == 0](const zt::message& done) {
							added += isService && !zt::isError(done) ? 1 : 0;
							if (--*left == 0) {
								waiting--;
								sendDevice();
							}
						},
						60000);
			},
			60000);
	};
	for (int i = 0; i < kInFlight; i++)
		sendDevice();
	while (waiting > 0)
		client.step(true);
	client.removeHandler(number);
	return added;
}

// The maps that count devices drawn kDevicesPerMap to a map take, added
// with no label of their own: their devices show the default device label.
// Empty when an add failed.
std::vector<uint32_t> addMaps(zt::Looper& client, uint32_t count)
{
	std::vector<uint32_t> maps;
	for (uint32_t i = 0; i < (count + kDevicesPerMap - 1) / kDevicesPerMap; i++) {
		NetworkMap map;
		map.name = "Floor " + std::to_string(i);
		maps.push_back(bench::addObject(client, kNetMapsMap, map));
		if (maps.back() == BADID)
			return {};
	}
	return maps;
}

// Removes devices one request at a time, each taking its service along; the
// counters get wardex's CPU seconds over the first half and over the second,
// which match when one removal costs the same in a large store as in a small one.
void removeOneByOne(zt::Looper& client, const std::vector<uint32_t>& devices, pid_t wardex, benchmark::State& state)
{
	Clock::time_point start = Clock::now();
	const double cpuStart = bench::cpuSeconds(wardex);
	double cpuHalf = cpuStart;
	uint32_t removed = 0;
	for (size_t i = 0; i < devices.size(); i++) {
		if (i == devices.size() / 2)
			cpuHalf = bench::cpuSeconds(wardex);
		zt::message remove;
		remove.insert_vector(zt::SYS_TO, zt::Path{SERVER_NUMBER, kDevicesMap});
		remove.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
		remove.insert(zt::OBJ_ID, devices[i]);
		removed += zt::isError(client.exchange(remove, 10000)) ? 0 : 1;
	}
	const double cpuEnd = bench::cpuSeconds(wardex);
	state.counters["removed"] = removed;
	state.counters["remove_s"] = std::chrono::duration<double>(Clock::now() - start).count();
	state.counters["remove_wardex_cpu_s"] = cpuEnd - cpuStart;
	state.counters["remove_1st_half_cpu_s"] = cpuHalf - cpuStart;
	state.counters["remove_2nd_half_cpu_s"] = cpuEnd - cpuHalf;
}

// Enables wardex on dir and waits for "running".
bool enableOn(zt::Looper& client, const std::string& dir)
{
	zt::message enable = bench::settingsRequest(zt::CMD_SET);
	enable.insert(SETTINGS_ENABLED, true);
	enable.insert(SETTINGS_DATA_DIR, dir);
	if (!suite.waitAnswered(enable))
		return false;
	Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
	while (Clock::now() < deadline) {
		zt::message record = client.exchange(bench::settingsRequest(zt::CMD_GET), 5000);
		if (record.get<std::string>(SETTINGS_STATE) == "running" && record.get<bool>(zt::OBJ_DONE))
			return true;
		usleep(20000);
	}
	return false;
}

struct ProbeResults {
	uint64_t values = 0, gaps = 0, answered = 0, answeredInHold = 0;
};

// What the services left in the store's chart: the values, the empty rows
// that mark gaps (one before a source's first value and after each break),
// the values that are answers (below the largest double) and those of them
// timed within [holdStart, holdEnd], wall-clock seconds.
ProbeResults storedResults(const std::string& db, uint32_t holdStart, uint32_t holdEnd)
{
	ProbeResults out;
	sqlite3* handle = nullptr;
	sqlite3_stmt* rows = nullptr;
	const char* const
		query = "SELECT count(value), count(*) - count(value), count(CASE WHEN value < 1e300 THEN 1 END),"
				" count(CASE WHEN value < 1e300 AND (sourceIDandTime & 4294967295) BETWEEN ?1 AND ?2 THEN 1 END)"
				" FROM chart_values_raw;";
	if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
		sqlite3_prepare_v2(handle, query, -1, &rows, nullptr) == SQLITE_OK &&
		sqlite3_bind_int64(rows, 1, holdStart) == SQLITE_OK && sqlite3_bind_int64(rows, 2, holdEnd) == SQLITE_OK &&
		sqlite3_step(rows) == SQLITE_ROW) {
		out.values = uint64_t(sqlite3_column_int64(rows, 0));
		out.gaps = uint64_t(sqlite3_column_int64(rows, 1));
		out.answered = uint64_t(sqlite3_column_int64(rows, 2));
		out.answeredInHold = uint64_t(sqlite3_column_int64(rows, 3));
	}
	sqlite3_finalize(rows);
	sqlite3_close(handle);
	return out;
}

void runCase(benchmark::State& state, AddMode mode)
{
	const auto count = uint32_t(state.range(0));
	const unsigned holdSeconds = givenHoldSeconds ? givenHoldSeconds : bench::smokeRun() ? 5 : 4 * kIntervalSeconds;
	const char* const modeNames[] = {"idle", "fast", "slow", "drawn"};
	const char* modeName = modeNames[int(mode)];
	const std::string dir = std::string("data-") + modeName + "-" + std::to_string(count);
	zt::Looper& client = *suite.client();
	long rssKb = 0, peakKb = 0, suiteRssKb = 0;
	uint64_t heapBytes = 0;
	double suiteCpuInHold = 0, wardexCpuInHold = 0;
	uint32_t added = 0;
	ProbeResults results;
	for (auto _ : state) {
		pid_t wardex = bench::BenchProcesses::start(
			bench::BenchProcesses::wardexCommand("SERVICE_MEMORY_WARDEX", WARDEX_BIN),
			suite.root() + "/wardex-" + dir + ".log");
		if (!enableOn(client, dir)) {
			state.SkipWithError("wardex did not reach running");
			bench::stopServer(client, wardex);
			return;
		}
		uint32_t ping = bench::findProbe(client, "ping");
		Clock::time_point start = Clock::now();
		const double cpuBefore = bench::cpuSeconds(wardex);
		std::vector<uint32_t> devices;
		if (mode == AddMode::LiveFastDrawn) {
			const std::vector<uint32_t> maps = addMaps(client, count);
			added = maps.empty() ? 0 : addPipelined(client, count, ping, maps, devices);
		} else if (mode == AddMode::LiveFast) {
			added = addPipelined(client, count, ping, {}, devices);
		} else {
			added = addOneByOne(client, count, ping, mode != AddMode::IdleSlow, devices);
		}
		state.counters["add_s"] = std::chrono::duration<double>(Clock::now() - start).count();
		state.counters["add_wardex_cpu_s"] = bench::cpuSeconds(wardex) - cpuBefore;
		auto holdStart = uint32_t(std::time(nullptr));
		const double suiteCpuBefore = suiteCpuSeconds(wardex), wardexCpuBefore = bench::cpuSeconds(wardex);
		hold(client, wardex, holdSeconds, dir);
		suiteCpuInHold = suiteCpuSeconds(wardex) - suiteCpuBefore;
		wardexCpuInHold = bench::cpuSeconds(wardex) - wardexCpuBefore;
		rssKb = bench::residentKb(wardex);
		suiteRssKb = suiteResidentKb(wardex);
		peakKb = bench::peakResidentKb(wardex);
		heapBytes = heapInUse(client);
		auto holdEnd = uint32_t(std::time(nullptr));
		// The idle store is the one emptied: it has nothing probed that the
		// removals could cut short before its results are read.
		if (mode == AddMode::IdleSlow)
			removeOneByOne(client, devices, wardex, state);
		bench::stopServer(client, wardex);
		results = storedResults(suite.root() + "/flash/user/" + dir + "/wardex.db", holdStart, holdEnd);
	}
	if (added != count) {
		state.SkipWithError(("added " + std::to_string(added) + " services").c_str());
		return;
	}
	state.counters["services"] = count;
	state.counters["rss_MiB"] = double(rssKb) / 1024.0;
	state.counters["peak_rss_MiB"] = double(peakKb) / 1024.0;
	state.counters["heap_in_use_MiB"] = double(heapBytes) / (1024.0 * 1024.0);
	state.counters["probe_results"] = double(results.values);
	state.counters["answered"] = double(results.answered);
	state.counters["answered_in_hold"] = double(results.answeredInHold);
	state.counters["chart_gaps"] = double(results.gaps);
	state.counters["hold_s"] = holdSeconds;
	state.counters["suite_rss_MiB"] = double(suiteRssKb) / 1024.0;
	state.counters["suite_cpu_pct_of_core"] = holdSeconds ? 100 * suiteCpuInHold / holdSeconds : 0;
	state.counters["wardex_cpu_pct_of_core"] = holdSeconds ? 100 * wardexCpuInHold / holdSeconds : 0;
	if (mode == AddMode::IdleSlow) {
		idleRssKb[count] = rssKb;
		idleSuiteRssKb[count] = suiteRssKb;
		state.SetLabel("ours");  // the live cases' reference, our own store
		return;
	}
	state.SetLabel("vs BM_StoreIdle/" + std::to_string(count));
	if (idleRssKb.count(count)) {
		state.counters["above_idle_MiB"] = double(rssKb - idleRssKb[count]) / 1024.0;
		state.counters["KiB_per_live_service"] = double(rssKb - idleRssKb[count]) / count;
	}
	if (idleSuiteRssKb.count(count))
		state.counters["suite_KiB_per_live_device"] = double(suiteRssKb - idleSuiteRssKb[count]) / count;
	if (emptySuiteRssKb > 0)
		state.counters["suite_KiB_per_live_device_above_empty"] = double(suiteRssKb - emptySuiteRssKb) / count;
}

// The four programs with nothing stored, fresh: the floor the figures per
// live device above the empty suite stand on.
void BM_SuiteEmpty(benchmark::State& state)
{
	const unsigned holdSeconds = givenHoldSeconds ? std::min(givenHoldSeconds, 4 * kIntervalSeconds)
		: bench::smokeRun()                       ? 5
												  : 4 * kIntervalSeconds;
	zt::Looper& client = *suite.client();
	long suiteRssKb = 0, rssKb = 0;
	for (auto _ : state) {
		pid_t wardex = bench::BenchProcesses::start(
			bench::BenchProcesses::wardexCommand("SERVICE_MEMORY_WARDEX", WARDEX_BIN),
			suite.root() + "/wardex-data-empty.log");
		if (!enableOn(client, "data-empty")) {
			state.SkipWithError("wardex did not reach running");
			bench::stopServer(client, wardex);
			return;
		}
		hold(client, wardex, holdSeconds, "data-empty");
		rssKb = bench::residentKb(wardex);
		suiteRssKb = suiteResidentKb(wardex);
		bench::stopServer(client, wardex);
	}
	emptySuiteRssKb = suiteRssKb;
	state.counters["hold_s"] = holdSeconds;
	state.counters["rss_MiB"] = double(rssKb) / 1024.0;
	state.counters["suite_rss_MiB"] = double(suiteRssKb) / 1024.0;
	state.SetLabel("ours");  // the floor of the figures above the empty suite
}

// Drawn devices, each with a tool, removed one request at a time: the
// removal halves as in the reference.
void BM_DrawnDeviceRemoval(benchmark::State& state)
{
	const auto count = uint32_t(state.range(0));
	// Not the drawn case's store ("data-drawn-N"): its probing devices would
	// stay and their labels' work would fill the removals' CPU figures.
	const std::string dir = "data-removal-" + std::to_string(count);
	zt::Looper& client = *suite.client();
	uint32_t drawn = 0;
	for (auto _ : state) {
		pid_t wardex = bench::BenchProcesses::start(
			bench::BenchProcesses::wardexCommand("SERVICE_MEMORY_WARDEX", WARDEX_BIN),
			suite.root() + "/wardex-" + dir + ".log");
		uint32_t local = BADID;
		if (enableOn(client, dir))
			local = bench::findNamed(client, kNetMapsMap, "Local");
		if (local == BADID) {
			state.SkipWithError("wardex did not reach running with a map \"Local\"");
			bench::stopServer(client, wardex);
			return;
		}
		std::vector<uint32_t> devices;
		drawn = addDrawn(client, count, local, devices);
		removeOneByOne(client, devices, wardex, state);
		bench::stopServer(client, wardex);
	}
	if (drawn != count)
		state.SkipWithError(("drew " + std::to_string(drawn) + " devices").c_str());
	state.counters["drawn_devices"] = drawn;
}

void BM_StoreIdle(benchmark::State& state) { runCase(state, AddMode::IdleSlow); }
void BM_LiveServicesFastAdds(benchmark::State& state) { runCase(state, AddMode::LiveFast); }
void BM_LiveServicesSlowAdds(benchmark::State& state) { runCase(state, AddMode::LiveSlow); }
void BM_DrawnLiveServicesFastAdds(benchmark::State& state) { runCase(state, AddMode::LiveFastDrawn); }

// The whole seconds a setting gives, into seconds (left as it is when the
// variable is unset); false, with the reason on stderr, for a value that is
// no whole number or is below minimum (what it would be below: why).
bool readSeconds(const char* variable, unsigned minimum, const char* why, unsigned& seconds)
{
	const char* text = std::getenv(variable);
	if (!text)
		return true;
	char* end = nullptr;
	errno = 0;
	const unsigned long value = std::strtoul(text, &end, 10);
	const bool whole = *text >= '0' && *text <= '9' && end != text && *end == '\0' && errno == 0;
	if (!whole || value < minimum || value > std::numeric_limits<unsigned>::max()) {
		std::fprintf(stderr, "service_memory_bench: %s=%s refused: give whole seconds, at least %u (%s)\n", variable,
			text, minimum, why);
		return false;
	}
	seconds = unsigned(value);
	return true;
}

// SERVICE_MEMORY_HOLD_S into givenHoldSeconds and SERVICE_MEMORY_TIMELINE_S
// into timelineSeconds, before anything starts.
bool readSettings()
{
	return readSeconds("SERVICE_MEMORY_HOLD_S", kShortestHoldSeconds,
			   "a shorter hold gives no readable memory or CPU figures", givenHoldSeconds) &&
		readSeconds("SERVICE_MEMORY_TIMELINE_S", 1, "a line every so many seconds of the hold", timelineSeconds);
}

void registerAll()
{
	std::vector<uint32_t> sizes = bench::smokeRun() ? std::vector<uint32_t>{200} : std::vector<uint32_t>{10000};
	if (bench::largeRuns())
		sizes.push_back(50000);
	using Case = std::pair<const char*, void (*)(benchmark::State&)>;
	// Once, first, while the programs beside wardex are fresh.
	benchmark::RegisterBenchmark("BM_SuiteEmpty", BM_SuiteEmpty)
		->Iterations(1)
		->Unit(benchmark::kSecond)
		->UseRealTime();
	const Case cases[] = {{"BM_StoreIdle", BM_StoreIdle}, {"BM_LiveServicesFastAdds", BM_LiveServicesFastAdds},
		{"BM_LiveServicesSlowAdds", BM_LiveServicesSlowAdds},
		{"BM_DrawnLiveServicesFastAdds", BM_DrawnLiveServicesFastAdds},
		{"BM_DrawnDeviceRemoval", BM_DrawnDeviceRemoval}};
	for (uint32_t count : sizes)
		for (const Case& c : cases)
			benchmark::RegisterBenchmark(c.first, c.second)
				->Arg(count)
				->Iterations(1)
				->Unit(benchmark::kSecond)
				->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv) || !readSettings())
		return 1;
	Common schema;  // the object types' interfaces, for the objects the client sends
	if (!suite.makeRoot("/tmp/wardex-service-memory-bench-XXXXXX") || !suite.startBroker() || !suite.connectClient()) {
		std::fprintf(stderr, "service_memory_bench: could not start courierd\n");
		suite.stopAll();
		return 1;
	}
	suite.client()->onBrokerLost = [] {};
	std::string install = "bash " WARDEX_SOURCE_DIR "/scripts/install_files.sh '" + suite.root() + "' >/dev/null";
	if (std::system(install.c_str()) != 0)
		std::fprintf(stderr, "service_memory_bench: install_files.sh failed\n");
	talmord = suite.spawn({TALMORD_BIN}, suite.root() + "/talmord.log");
	probeagent = suite.spawn({PROBEAGENT_BIN}, suite.root() + "/probeagent.log");
	registerAll();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
