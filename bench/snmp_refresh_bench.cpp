// The SNMP refresher's table walks. In process, against an agent kept in
// memory: a whole walk of a 500-row table (its replies turned into rows,
// added the first time and changed after). Against a local snmpd that the
// benchmark starts on loopback high ports, by turns in the same run: the
// interface table refreshed through a running wardex (its refresh command
// sent over the bus by a client, which then waits, as a user's client does,
// for the server's change notifications of the map to bring every row;
// wardex walks the table through talmord's SNMP client), and the same table
// of the same agent read by the snmpbulkwalk program. The notifications
// leave the server in batches 100 ms after a batch's first change, so the
// refresh's time holds up to 100 ms after its last row. A
// refresh of an address refreshed within the last minute is served without
// traffic: every refresh asks a loopback address of its own, on each of
// which the agent listens.
// The walk of a small table is mostly the start-up of snmpbulkwalk, so the
// table comes in sizes (4, 500 and 2,000 interfaces; 4 and 50 in a smoke
// run), which shows what each row costs: the benchmark runs in a network
// namespace of its own, where bridges without ports are the agent's
// interfaces. Where no namespace may be made, it measures the host's table
// as it is (argument 0).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "bench/bench_processes.h"
#include "bench/by_turns.h"
#include "bench/live_requests.h"
#include "bench/own_network.h"
#include "bench/run_size.h"
#include "common/maps/snmp_maps.h"
#include "platform/courier/errors.h"
#include "platform/wire/talmord_wire.h"
#include "server/snmp/snmp_refresher.h"
#include "server/snmp/snmp_sender.h"

namespace {

using Oid = std::vector<uint32_t>;
const char* const kCommunity = "benchro";

// Requests wait in a queue; answer() hands each its reply in turn, the
// replies of the next requests included, until none waits.
class QueueSender : public SnmpSender {
public:
	using Answer = std::function<zt::message(const zt::message& request)>;
	explicit QueueSender(Answer answer) : answer_(std::move(answer)) {}

	ref<RefObject> send(zt::message request, Reply reply, uint32_t) override
	{
		ref<Asked> asked(new Asked);
		asked->request = std::move(request);
		asked->reply = std::move(reply);
		queue_.push_back(asked);
		return asked;
	}
	bool answerAll()
	{
		while (!queue_.empty()) {
			ref<Asked> first = queue_.front();
			queue_.pop_front();
			zt::message reply = answer_(first->request);
			if (zt::isError(reply) && zt::getErrorText(reply) != talmord::kNoSuchOid)
				return false;
			first->reply(reply);
		}
		return true;
	}

private:
	struct Asked : RefObject {
		zt::message request;
		Reply reply;
	};
	Answer answer_;
	std::deque<ref<Asked>> queue_;
};

class DefaultProfile : public SnmpProfileSource {
public:
	uint32_t configuredAgent() const override { return 0; }
	ref<SnmpProfile> profile(uint32_t) const override { return profile_; }
	ref<SnmpProfile> profile_{new SnmpProfile};
};

// An ARP table of rows rows, as an agent in memory.
std::map<Oid, zt::message> arpTable(uint32_t rows)
{
	const Oid base = {1, 3, 6, 1, 2, 1, 4, 22, 1};
	std::map<Oid, zt::message> objects;
	for (uint32_t r = 0; r < rows; ++r) {
		Oid index = {2, 10, 0, r / 256, r % 256};
		for (uint32_t column = 1; column <= 4; ++column) {
			Oid oid = base;
			oid.push_back(column);
			oid.insert(oid.end(), index.begin(), index.end());
			zt::message v;
			v.insert_vector(talmord::kVarOid, oid);
			if (column == 2) {
				v.insert(talmord::kVarType, uint32_t(talmord::kTagOctetString));
				v.insert(talmord::kVarText, std::string("\x02\x00\x00\x00", 4) + char(r / 256) + char(r % 256));
			} else if (column == 3) {
				v.insert(talmord::kVarType, uint32_t(talmord::kTagIpAddress));
				v.insert(talmord::kVarAddress, zt::Be32{htonl(0x0a000000 | r)});
			} else {
				v.insert(talmord::kVarType, uint32_t(talmord::kTagInteger));
				v.insert(talmord::kVarNumber, column == 1 ? 2u : 3u);
			}
			objects[oid] = v;
		}
	}
	return objects;
}

zt::message answerFrom(const std::map<Oid, zt::message>& objects, const zt::message& request)
{
	bool next = request.get<bool>(talmord::kSnmpGetNext);
	std::vector<zt::message> varbinds;
	for (const zt::message& asked : request.get<std::vector<zt::message>>(talmord::kSnmpVarbinds)) {
		Oid oid = asked.get<Oid>(talmord::kVarOid);
		auto it = next ? objects.upper_bound(oid) : objects.find(oid);
		if (it == objects.end())
			return zt::errorMsg(0xfe0001, talmord::kNoSuchOid);
		varbinds.push_back(it->second);
	}
	zt::message reply;
	reply.insert_vector(talmord::kSnmpVarbinds, varbinds);
	return reply;
}

void BM_RefresherWalks500Rows(benchmark::State& state)
{
	Common common;
	std::map<Oid, zt::message> objects = arpTable(500);
	QueueSender sender([&](const zt::message& request) { return answerFrom(objects, request); });
	DefaultProfile profiles;
	SnmpRefresher refresher(sender, profiles);
	ref<SnmpArps> arps(new SnmpArps);
	size_t rows = 0;
	for (auto _ : state) {
		ref<RefObject> waiting = refresher.request(
			*arps, 0, htonl(INADDR_LOOPBACK), BADID, [&](const SnmpRefreshResult& r) { rows = r.rows.size(); }, {}, 0);
		if (!sender.answerAll() || rows != 500) {
			state.SkipWithError("the walk did not read 500 rows");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * 500);
	arps->stop();
}
BENCHMARK(BM_RefresherWalks500Rows)->Unit(benchmark::kMillisecond);

bench::BenchProcesses suite;
zt::Looper* client = nullptr;
uint16_t agentPort = 0;
uint32_t profileId = BADID;
constexpr uint32_t kInterfacesMap = 27, kProfilesMap = 58;
constexpr uint32_t kFirstAddress = 0x7f000001;

// The table sizes measured (interfaces; 0: the host's table as it is).
std::vector<int64_t> tableSizes;

// Timed refreshes of a table of size interfaces; fewer of the larger ones,
// whose refreshes take many seconds.
int64_t refreshes(int64_t size) { return bench::turnCount(size >= 2000 ? 3 : size >= 500 ? 8 : 40); }

// The agent answers on 127.0.0.1 and on one address for every refresh after it
// (each size's first pass included).
uint32_t agentAddressCount()
{
	uint32_t count = 1;
	for (int64_t size : tableSizes)
		count += uint32_t(refreshes(size)) + 1;
	return count;
}

// A loopback address no refresh has asked yet.
uint32_t freshAddress()
{
	static uint32_t next = kFirstAddress + 1;
	return next < kFirstAddress + agentAddressCount() ? next++ : 0;
}

// Rows in the server's interface map; -1 when it does not answer.
long interfaceRows()
{
	zt::message count = client->exchange(bench::serverRequest(kInterfacesMap, zt::CMD_COUNT), 5000);
	return zt::isError(count) ? -1 : long(count.get<uint32_t>(zt::OBJ_COUNT));
}

std::string dotted(uint32_t address)
{
	in_addr a{htonl(address)};
	return inet_ntoa(a);
}

// The snmpd listens on 127.0.0.1 and the addresses of every refresh.
std::string agentAddresses(uint16_t port)
{
	std::string list;
	for (uint32_t i = 0; i < agentAddressCount(); i++)
		list += (i ? "," : "") + std::string("udp:") + dotted(kFirstAddress + i) + ":" + std::to_string(port);
	return list;
}

std::string snmpCommand(const char* program, uint32_t address, const char* oid)
{
	return std::string(program) + " -v2c -c " + kCommunity + " -On " + dotted(address) + ":" +
		std::to_string(agentPort) + " " + oid;
}

// Whether the agent answers on its last address (it binds them in order).
bool agentAnswers()
{
	std::string line = snmpCommand("snmpget -t 0.2 -r 0", kFirstAddress + agentAddressCount() - 1,
						   ".1.3.6.1.2.1.1.5.0") +
		" >/dev/null 2>&1";
	for (int i = 0; i < 50; i++)
		if (std::system(line.c_str()) == 0)
			return true;
	return false;
}

// The agent's interfaces as it shows them now (the rows of its ifIndex column); -1 when it does not answer.
long agentInterfaces()
{
	FILE* walk = popen((snmpCommand("snmpbulkwalk", kFirstAddress, ".1.3.6.1.2.1.2.2.1.1") + " 2>/dev/null").c_str(),
		"r");
	if (!walk)
		return -1;
	long lines = 0;
	for (int c; (c = std::fgetc(walk)) != EOF;)
		lines += c == '\n';
	return pclose(walk) == 0 ? lines : -1;
}

// Makes the agent show size interfaces; size 0 keeps the host's. The agent
// reads its interfaces anew only every few seconds.
bool agentHasInterfaces(int64_t size)
{
	if (size == 0)
		return true;
	if (!bench::holdInterfaces(size_t(size)))
		return false;
	for (int i = 0; i < 300; i++) {
		if (agentInterfaces() == size)
			return true;
		usleep(100000);
	}
	return false;
}

// A bus client of its own, subscribed to the server's interface map, that
// counts the rows the notifications bring (each new row once).
class RowWatcher : public zt::Looper {
public:
	bool subscribe()
	{
		return connect({}, nullptr) &&
			!zt::isError(exchange(bench::serverRequest(kInterfacesMap, zt::CMD_SUBSCRIBE), 5000));
	}
	void handleNotify(const zt::message& notification) override
	{
		for (const zt::message& item : notification.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			if (!item.get<bool>(zt::OBJ_REMOVED))
				seen_.insert(item.get<uint32_t>(zt::OBJ_ID));
	}
	// Serves the bus until rows rows more than now were notified; whether
	// they were within two minutes.
	bool waitRows(size_t before, long rows)
	{
		bool late = false;
		zt::Timer deadline([&] { late = true; }, this);
		deadline.start(std::chrono::seconds(120));
		while (!late && seen_.size() - before < size_t(rows) && step(true)) {
		}
		return seen_.size() - before >= size_t(rows);
	}
	size_t rowsSeen() const { return seen_.size(); }

private:
	std::set<uint32_t> seen_;  // the ids of the rows notified
};
std::unique_ptr<RowWatcher> watcher;  // made once the broker runs

bool startPeers()
{
	if (!suite.makeRoot("/tmp/wardex-snmp-refresh-bench-XXXXXX"))
		return false;
	const std::string& root = suite.root();
	agentPort = suite.startSnmpAgent(std::string("rocommunity ") + kCommunity + " 127.0.0.0/8\n", agentAddresses);
	if (!agentPort || !agentAnswers() || !suite.startBroker(root + "/courierd.log"))
		return false;
	std::system(("bash " WARDEX_SOURCE_DIR "/scripts/install_files.sh '" + root + "' >/dev/null").c_str());
	suite.spawn({TALMORD_BIN}, root + "/talmord.log");
	suite.spawn({WARDEX_BIN, "--syslog-address", "127.0.0.1"}, root + "/wardex.log");
	client = suite.connectClient();
	zt::message on;
	on.insert(1, true);
	on.insert(2, std::string("data"));
	if (!client || !suite.waitAnswered(bench::serverRequest(100, 0xfe000e, on)))
		return false;
	for (int i = 0; i < 500 && interfaceRows() < 0; i++)
		usleep(10000);
	Common schema;
	SnmpProfile profile;
	profile.name = "bench agent";
	profile.version = 1;  // v2c
	profile.port = agentPort;
	profile.community = kCommunity;
	// No device names the agent: the server would refresh a device's tables
	// on its own, and rows of its own in the map would end a timed pass early.
	profileId = bench::addObject(*client, kProfilesMap, profile);
	watcher = std::make_unique<RowWatcher>();
	return profileId != BADID && watcher->subscribe();
}

// One refresh of the interface table of the agent at address, through
// wardex: the command, then the notifications until rows new rows came.
// Its time in seconds; negative when the rows did not come.
double refreshThroughWardex(uint32_t address, long rows)
{
	const size_t before = watcher->rowsSeen();
	zt::message refresh;
	refresh.insert(SNMP_REFRESH_ADDRESS, zt::Be32{htonl(address)});
	refresh.insert(SNMP_REFRESH_PROFILE, profileId);
	bench::Stopwatch watch;
	if (address == 0 ||
		zt::isError(client->exchange(bench::serverRequest(kInterfacesMap, SNMP_CMD_REFRESH, refresh), 5000)) ||
		!watcher->waitRows(before, rows))
		return -1;
	return watch.seconds();
}

// One whole walk of the interface table by snmpbulkwalk, in seconds; negative when it failed.
double snmpbulkwalk(int64_t)
{
	std::string line = snmpCommand("snmpbulkwalk", kFirstAddress, ".1.3.6.1.2.1.2.2") + " >/dev/null 2>&1";
	bench::Stopwatch watch;
	return std::system(line.c_str()) == 0 ? watch.seconds() : -1;
}
bench::ByTurns<double> bulkwalkTurns(snmpbulkwalk);

void BM_InterfaceTableRefreshThroughWardex(benchmark::State& state)
{
	const int64_t size = state.range(0);
	if (!agentHasInterfaces(size)) {
		state.SkipWithError("the agent does not show the interfaces made for it");
		return;
	}
	// A row for every interface the agent shows; the first pass, untimed,
	// proves that the server stores them all.
	long rows = agentInterfaces();
	if (rows <= 0 || refreshThroughWardex(freshAddress(), rows) < 0) {
		state.SkipWithError("the refresh through wardex did not bring a row for every interface");
		return;
	}
	for (auto _ : state) {
		double seconds = refreshThroughWardex(freshAddress(), rows);
		state.SetIterationTime(seconds < 0 ? 0 : seconds);
		if (seconds < 0) {
			state.SkipWithError("a refresh through wardex brought too few rows");
			break;
		}
		bulkwalkTurns.take(size);
	}
	state.counters["interfaces"] = double(rows);
	state.SetItemsProcessed(state.iterations() * rows);
	state.SetLabel("vs BM_InterfaceTableWithSnmpbulkwalk/" + std::to_string(size));
}

// The walks taken by turns with the refreshes; walks of its own when those did not run.
void BM_InterfaceTableWithSnmpbulkwalk(benchmark::State& state)
{
	const int64_t size = state.range(0);
	long rows = agentHasInterfaces(size) ? agentInterfaces() : -1;
	if (rows <= 0) {
		state.SkipWithError("the agent does not show the interfaces made for it");
		return;
	}
	bench::reportTurns(state, bulkwalkTurns, size, "snmpbulkwalk failed");
	state.counters["interfaces"] = double(rows);
	state.SetItemsProcessed(state.iterations() * rows);
	state.SetLabel("measured by turns with BM_InterfaceTableRefreshThroughWardex/" + std::to_string(size));
}

// Each size's pair one after the other, the sizes growing, so the bridges are only ever added.
void registerPairs()
{
	using Case = std::pair<const char*, void (*)(benchmark::State&)>;
	const Case pair[] = {{"BM_InterfaceTableRefreshThroughWardex", BM_InterfaceTableRefreshThroughWardex},
		{"BM_InterfaceTableWithSnmpbulkwalk", BM_InterfaceTableWithSnmpbulkwalk}};
	for (int64_t size : tableSizes)
		for (const Case& c : pair)
			benchmark::RegisterBenchmark(c.first, c.second)
				->Arg(size)
				->Unit(benchmark::kMillisecond)
				->Iterations(refreshes(size))
				->UseManualTime();
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (bench::enterOwnNetwork())
		tableSizes = bench::smokeRun() ? std::vector<int64_t>{4, 50} : std::vector<int64_t>{4, 500, 2000};
	else
		tableSizes = {0};
	if (!startPeers()) {
		std::fprintf(stderr, "snmp_refresh_bench: could not start snmpd, courierd, talmord and wardex (logs in %s)\n",
			suite.root().c_str());
		suite.stopAll(true);
		return 1;
	}
	registerPairs();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	watcher.reset();
	suite.stopAll();
	return 0;
}
