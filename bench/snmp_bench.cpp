// SNMP get round trips per second against one local snmpd that the benchmark
// starts on a loopback high port, three ways in the same run: through the bus
// and talmord's SNMP client (one at a time, and many in flight), with a
// direct net-snmp client in this process, and with the snmpget program
// started once per get. Rates are per wall-clock second: the work happens in
// the other processes.
#include <benchmark/benchmark.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_processes.h"
#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "platform/talmord/snmp_library.h"

namespace {

const char* const kCommunity = "benchro";
const oid kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};

uint16_t agentPort = 0;
bench::BenchProcesses suite;
zt::Looper* client = nullptr;

zt::message sysNameRequest()
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, zt::Path{34});
	m.insert(zt::SYS_COMMAND, 2u);
	m.insert(100, 1u);  // version 2c
	m.insert(101, zt::Be32{htonl(INADDR_LOOPBACK)});
	m.insert(102, uint32_t(agentPort));
	m.insert(5, std::string(kCommunity));
	zt::message varbind;
	varbind.insert_vector(1, std::vector<uint32_t>(std::begin(kSysName), std::end(kSysName)));
	m.insert_vector(104, std::vector<zt::message>{varbind});
	return m;
}

bool startPeers()
{
	if (!suite.makeRoot("/tmp/wardex-snmp-bench-XXXXXX"))
		return false;
	const std::string& root = suite.root();
	agentPort = suite.startSnmpAgent(
		std::string("rocommunity ") + kCommunity + " 127.0.0.1 .1.3.6.1.2.1.1\n" + "sysName wardex-bench\n");
	if (!agentPort)
		return false;
	if (!suite.startBroker(root + "/courierd.log"))
		return false;
	suite.spawn({TALMORD_BIN}, root + "/talmord.log");
	client = suite.connectClient();
	// Until talmord serves 34 and snmpd has bound its port, ask again.
	return client && suite.waitAnswered(sysNameRequest());
}

void BM_GetThroughTalmord(benchmark::State& state)
{
	zt::message request = sysNameRequest();
	for (auto _ : state) {
		zt::message reply = client->exchange(request, 5000);
		if (zt::isError(reply)) {
			state.SkipWithError(zt::getErrorText(reply).c_str());
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetThroughTalmord)->UseRealTime();

// A sender of its own on the client looper, so that many requests wait at once.
class Sender : public zt::Handler {};

void BM_GetThroughTalmordInFlight(benchmark::State& state)
{
	Sender sender;
	uint32_t number = client->addAnonymousHandler(&sender);
	const int inFlight = int(state.range(0));
	zt::message request = sysNameRequest();
	bool failed = false;
	for (auto _ : state) {
		int waiting = inFlight;
		for (int i = 0; i < inFlight; i++)
			sender.sendMessage(
				request,
				[&](const zt::message& reply) {
					failed = failed || zt::isError(reply);
					waiting--;
				},
				5000);
		while (waiting > 0)
			client->step(true);
		if (failed) {
			state.SkipWithError("an SNMP get failed");
			break;
		}
	}
	client->removeHandler(number);
	state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_GetThroughTalmordInFlight)->Arg(32)->UseRealTime();

void BM_GetDirectNetSnmp(benchmark::State& state)
{
	talmord::initSnmpLibrary();
	netsnmp_session s;
	snmp_sess_init(&s);
	std::string peer = "udp:127.0.0.1:" + std::to_string(agentPort);
	s.peername = peer.data();
	s.version = SNMP_VERSION_2c;
	s.community = reinterpret_cast<u_char*>(const_cast<char*>(kCommunity));
	s.community_len = std::strlen(kCommunity);
	void* session = snmp_sess_open(&s);
	if (!session) {
		state.SkipWithError("cannot open a net-snmp session");
		return;
	}
	for (auto _ : state) {
		netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
		snmp_add_null_var(pdu, kSysName, std::size(kSysName));
		netsnmp_pdu* response = nullptr;
		int status = snmp_sess_synch_response(session, pdu, &response);
		bool ok = status == STAT_SUCCESS && response && response->errstat == SNMP_ERR_NOERROR;
		if (response)
			snmp_free_pdu(response);
		if (!ok) {
			state.SkipWithError("net-snmp get failed");
			break;
		}
	}
	snmp_sess_close(session);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDirectNetSnmp)->UseRealTime();

void BM_GetWithSnmpgetProgram(benchmark::State& state)
{
	std::string line = std::string("snmpget -v2c -c ") + kCommunity + " -On 127.0.0.1:" + std::to_string(agentPort) +
		" .1.3.6.1.2.1.1.5.0 >/dev/null 2>&1";
	for (auto _ : state) {
		if (std::system(line.c_str()) != 0) {
			state.SkipWithError("snmpget failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetWithSnmpgetProgram)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!startPeers()) {
		std::fprintf(stderr, "snmp_bench: could not start snmpd, courierd and talmord (logs in %s)\n",
			suite.root().c_str());
		suite.stopAll(true);  // the logs kept for a look
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	suite.stopAll();
	return 0;
}
