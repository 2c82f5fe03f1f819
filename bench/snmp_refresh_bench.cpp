// The SNMP refresher's table walks. In process, against an agent kept in
// memory: a whole walk of a 500-row table (its replies turned into rows,
// added the first time and changed after). Against a local snmpd that the
// benchmark starts on a loopback high port, in the same run: one refresh of
// the interface table through the bus and talmord's SNMP client, and the
// same table read by the snmpbulkwalk program.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "bench/bench_processes.h"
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
uint16_t agentPort = 0;

ref<SnmpProfile> agentProfile()
{
	ref<SnmpProfile> profile(new SnmpProfile);
	profile->version = 1;
	profile->port = agentPort;
	profile->community = kCommunity;
	return profile;
}

bool startPeers()
{
	if (!suite.makeRoot("/tmp/wardex-snmp-refresh-bench-XXXXXX"))
		return false;
	const std::string& root = suite.root();
	agentPort = suite.startSnmpAgent(std::string("rocommunity ") + kCommunity + " 127.0.0.1\n");
	if (!agentPort)
		return false;
	if (!suite.startBroker(root + "/courierd.log"))
		return false;
	suite.spawn({TALMORD_BIN}, root + "/talmord.log");
	if (!suite.connectClient())
		return false;
	return suite.waitAnswered(
		snmpRequest(0, htonl(INADDR_LOOPBACK), *agentProfile(), false, {{1, 3, 6, 1, 2, 1, 1, 5, 0}}));
}

void BM_InterfaceTableThroughTalmord(benchmark::State& state)
{
	Common common;
	zt::Looper* client = suite.client();
	QueueSender sender([client](const zt::message& request) { return client->exchange(request, 5000); });
	DefaultProfile profiles;
	profiles.profile_ = agentProfile();
	SnmpRefresher refresher(sender, profiles);
	ref<SnmpInterfaces> interfaces(new SnmpInterfaces);
	size_t rows = 0;
	for (auto _ : state) {
		ref<RefObject> waiting = refresher.request(
			*interfaces, 0, htonl(INADDR_LOOPBACK), BADID, [&](const SnmpRefreshResult& r) { rows = r.rows.size(); },
			{}, 0);
		if (!sender.answerAll() || rows == 0) {
			state.SkipWithError("the interface table walk failed");
			break;
		}
	}
	state.counters["interfaces"] = double(rows);
	interfaces->stop();
}
BENCHMARK(BM_InterfaceTableThroughTalmord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InterfaceTableWithSnmpbulkwalk(benchmark::State& state)
{
	std::string line = std::string("snmpbulkwalk -v2c -c ") + kCommunity +
		" -On 127.0.0.1:" + std::to_string(agentPort) + " .1.3.6.1.2.1.2.2 >/dev/null 2>&1";
	for (auto _ : state)
		if (std::system(line.c_str()) != 0) {
			state.SkipWithError("snmpbulkwalk failed");
			break;
		}
}
BENCHMARK(BM_InterfaceTableWithSnmpbulkwalk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	if (!startPeers()) {
		std::fprintf(stderr, "snmp_refresh_bench: could not start snmpd, courierd and talmord (logs in %s)\n",
			suite.root().c_str());
		suite.stopAll(true);
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
