// A set of a running service's probe or device takes effect at once: the
// service leaves its old device's counts for the new one's, the probe it now
// names runs there at once, and a result of the probe it named before no
// longer lands. A set that would give a device two services of one probe, or
// name a probe that does not exist, is refused whole.
#include <ostream>

#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

class ServiceRelinkTest : public MonitorTest {
public:
	// home's service of echo, up; a TCP probe no service uses yet.
	uint32_t home = BADID, away = BADID, tcp = BADID, id = BADID;

protected:
	ServiceRelinkTest()
	{
		home = addDevice("home", {}, "127.0.0.2");
		away = addDevice("away", {}, "127.0.0.3");
		tcp = addTcpProbe("connect");
		// Up, with its second echo on the way.
		id = addService(home, echo, 1);
		answer(home, echoAnswered());
		clock.advance(10000);
	}

	uint32_t addTcpProbe(const char* name)
	{
		Probe p;
		p.name = name;
		p.typeID = PROBE_TCP;
		p.tcpOnlyConnect = true;
		p.defaultPort = 7;
		return added(kProbes, p);
	}
	zt::message set(uint32_t service, std::initializer_list<std::pair<const char*, uint32_t>> fields)
	{
		zt::message m;
		for (const auto& [field, value] : fields)
			m.insert(key(TypeIndex::Service, field), value);
		return change(kServices, service, m);
	}
	// The command of each request still open, in the order they were sent.
	std::vector<uint32_t> openCommands() const
	{
		std::vector<uint32_t> commands;
		for (const HeldRequest& r : hooks.requests)
			if (!*r.cancelled)
				commands.push_back(r.msg.get<uint32_t>(zt::SYS_COMMAND));
		return commands;
	}
	// Counted services of a device: {count, unknown, up, down}.
	std::vector<uint32_t> counts(uint32_t deviceId)
	{
		const DeviceWork* d = device(deviceId);
		return {d->servicesCount, d->servicesUnknown, d->servicesUp, d->servicesDown};
	}
	bool attached(uint32_t deviceId, uint32_t serviceId)
	{
		for (const ref<ServiceWork>& s : device(deviceId)->services)
			if (s->id == serviceId)
				return true;
		return false;
	}
};

TEST_F(ServiceRelinkTest, SwitchedToAnotherProbeRunsItAtOnceAndDropsTheOldOnesResult)
{
	ASSERT_EQ(openCommands(), std::vector<uint32_t>{probebus::kPingCommand});
	ASSERT_FALSE(zt::isError(set(id, {{"probeID", tcp}})));
	EXPECT_EQ(service(id)->probe.get(), map(kProbes)->find(tcp));
	EXPECT_EQ(openCommands(), std::vector<uint32_t>{probebus::kAgentTcp});

	hooks.answerAll(zt::failedMsg("connection refused"));
	EXPECT_EQ(service(id)->status, SERVICE_DOWN);
	EXPECT_EQ(service(id)->problemDescription, "connection refused");
	EXPECT_EQ(counts(home), (std::vector<uint32_t>{1, 0, 0, 1}));
}

// One set that moves the service, and what follows it.
struct Move {
	const char* name;
	bool withProbe;        // the set names the TCP probe as well
	bool awayUnreachable;  // the new device's only parent is down
	uint32_t statusThere;  // the service's status on arrival
	std::vector<uint32_t> awayCounts;
	std::vector<uint32_t> open;  // requests sent at once
};

void PrintTo(const Move& move, std::ostream* os) { *os << move.name; }

class MoveTest : public ServiceRelinkTest, public testing::WithParamInterface<Move> {};

const Move kMoves[] = {
	{"to another device", false, false, SERVICE_UP, {1, 0, 1, 0}, {probebus::kPingCommand}},
	{"to another device with another probe", true, false, SERVICE_UP, {1, 0, 1, 0}, {probebus::kAgentTcp}},
	{"to a device that is not reachable", false, true, SERVICE_UNKNOWN, {1, 1, 0, 0}, {}},
};

TEST_P(MoveTest, ServiceCountsAndIsProbedOnTheDeviceItNowNames)
{
	const Move& move = GetParam();
	if (move.awayUnreachable) {
		uint32_t parent = addDevice("gateway", {}, "127.0.0.4");
		addService(parent, echo, 1);
		answer(parent, echoTimedOut());
		zt::message parents;
		parents.insert_vector(key(TypeIndex::Device, "parentIDs"), std::vector<uint32_t>{parent});
		ASSERT_FALSE(zt::isError(change(kDevices, away, parents)));
		ASSERT_FALSE(device(away)->reachable);
	}
	zt::message reply = move.withProbe ? set(id, {{"deviceID", away}, {"probeID", tcp}})
									   : set(id, {{"deviceID", away}});
	ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);

	EXPECT_EQ(service(id)->device.get(), device(away));
	EXPECT_TRUE(attached(away, id));
	EXPECT_FALSE(attached(home, id));
	EXPECT_EQ(service(id)->status, move.statusThere);
	EXPECT_EQ(counts(home), (std::vector<uint32_t>{0, 0, 0, 0}));
	EXPECT_EQ(device(home)->status, DEVICE_UNKNOWN);
	EXPECT_EQ(counts(away), move.awayCounts);
	EXPECT_EQ(openCommands(), move.open);
	if (move.open.empty())
		return;

	// The first result on the new device moves its counts there.
	hooks.answerAll(move.withProbe ? zt::failedMsg("connection refused") : echoTimedOut());
	EXPECT_EQ(service(id)->status, SERVICE_DOWN);
	EXPECT_EQ(counts(away), (std::vector<uint32_t>{1, 0, 0, 1}));
	EXPECT_EQ(device(away)->status, DEVICE_DOWN);
	EXPECT_EQ(counts(home), (std::vector<uint32_t>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Table, MoveTest, testing::ValuesIn(kMoves),
	[](const testing::TestParamInfo<Move>& info) { return caseName(info.param.name); });

// A set refused as an add of the service would be, and its answer.
struct Refusal {
	const char* name;
	const char* field;
	uint32_t ServiceRelinkTest::*value;  // the fixture's id it sets
	const char* text;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class RefusedRelinkTest : public ServiceRelinkTest, public testing::WithParamInterface<Refusal> {
protected:
	RefusedRelinkTest()
	{
		// Beside id: a service of echo on away, one of connect on home.
		addService(away, echo, 1);
		addService(home, tcp, 1);
	}
};

const Refusal kRefusals[] = {
	{"the probe of another service of its device", "probeID", &ServiceRelinkTest::tcp, kDuplicateServiceText},
	{"a device that has a service of its probe", "deviceID", &ServiceRelinkTest::away, kDuplicateServiceText},
};

TEST_P(RefusedRelinkTest, SetIsRefusedAndNothingChanges)
{
	const Refusal& refusal = GetParam();
	std::vector<uint32_t> homeBefore = counts(home), awayBefore = counts(away), openBefore = openCommands();
	zt::message reply = set(id, {{refusal.field, this->*refusal.value}});
	EXPECT_EQ(zt::getErrorText(reply), refusal.text);

	EXPECT_EQ(service(id)->deviceID, home);
	EXPECT_EQ(service(id)->probeID, echo);
	EXPECT_EQ(service(id)->device.get(), device(home));
	EXPECT_EQ(service(id)->probe.get(), map(kProbes)->find(echo));
	EXPECT_EQ(counts(home), homeBefore);
	EXPECT_EQ(counts(away), awayBefore);
	EXPECT_TRUE(attached(home, id));
	EXPECT_EQ(openCommands(), openBefore) << "the probes in flight go on, no other starts";
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedRelinkTest, testing::ValuesIn(kRefusals),
	[](const testing::TestParamInfo<Refusal>& info) { return caseName(info.param.name); });

TEST_F(ServiceRelinkTest, ProbeThatDoesNotExistIsRefused)
{
	EXPECT_EQ(zt::getErrorText(set(id, {{"probeID", 54321}})), kServiceWithoutProbeText);
	EXPECT_EQ(service(id)->probeID, echo);
	EXPECT_EQ(openCommands(), std::vector<uint32_t>{probebus::kPingCommand});
}

// The settings a service takes from itself steer the next probe it sends.
TEST_F(ServiceRelinkTest, TimeoutSetIsTheNextProbesTimeout)
{
	ASSERT_FALSE(zt::isError(set(id, {{"probeTimeout", 3}})));
	answer(home, echoAnswered());
	clock.advance(10000);
	ASSERT_TRUE(service(id)->runner);
	EXPECT_EQ(service(id)->runner->timeoutMs(), 3000u);
}

}  // namespace
}  // namespace monitortest
