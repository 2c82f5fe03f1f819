// A map of more drawn devices than the server lets run at once, whose labels
// read SNMP, as a client sees it over the bus against courierd, talmord and
// wardex. The devices' SNMP goes through a relay on loopback in front of a
// real snmpd; the relay holds every request until the test lets them go, so
// that what the server has out at once stays out while the test looks at
// what waits behind it. Once the requests are answered, every label ends
// showing its device's values. Meanwhile an SNMP probe of a device that
// answers goes past the label reads waiting, and its service is up.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "server/labels/label_rounds.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "server/settings/settings_commands.h"
#include "server/snmp/snmp_sender.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/server/snmp/integration/test_agent.h"
#include "tests/support/held_datagram_relay.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

// Devices on as many loopback addresses times profiles: no two share an
// address and a profile, so no two reads are one request.
constexpr uint32_t kAddresses = 150, kProfiles = 4;
constexpr uint32_t kDrawnDevices = kAddresses * kProfiles;
static_assert(kDrawnDevices > LabelRounds::kRoundsRunning, "more labels than may wait for answers at once");

// A device label and what it shows after the device's name: before its
// round begins (the literal parts), once its round began and its reads wait
// (what needs no answer: 1 + 1; a label whose round had to wait shows no
// more until its values are in), and with every value in. Its reads are
// asked together when its round begins.
struct LabelShape {
	std::string text;
	std::string waiting, begun, valued;
};
const LabelShape kOneRead{R"([Device.Name]=[1 + 1]/[oid("1.3.6.1.2.1.1.5.0")])", "=/", "=2/",
	std::string("=2/") + snmptest::TestAgent::kSysName};
// sysName, sysLocation, sysContact, sysDescr and sysServices, as the agent is
// set up for this test (kAgentLines).
const LabelShape kFiveReads{"[Device.Name]=[1 + 1]/[oid(\"1.3.6.1.2.1.1.5.0\")]/[oid(\"1.3.6.1.2.1.1.6.0\")]"
							"/[oid(\"1.3.6.1.2.1.1.4.0\")]/[oid(\"1.3.6.1.2.1.1.1.0\")]/[oid(\"1.3.6.1.2.1.1.7.0\")]",
	"=/////", "=2/////", std::string("=2/") + snmptest::TestAgent::kSysName + "/lab/ops/crowd/72"};
constexpr uint32_t kFiveReadsAsked = 5;
const char* const kAgentLines = "sysContact ops\nsysDescr crowd\nsysServices 72\n";

// The rounds that may run at once ask more reads than labels may have out at
// once (the server's expression reads' lane) and than talmord takes.
static_assert(LabelRounds::kRoundsRunning * kFiveReadsAsked > ChannelSnmpSender::kInFlight);

// What talmord says when it turns a request away.
constexpr const char* kRefusal = "too many SNMP requests at once";

// A label as the map shows it.
struct Shown {
	std::string name;
	std::string text;
	bool is(const std::string& tail) const { return text == name + tail; }
	bool operator==(const Shown&) const = default;
};

class CrowdedLabelsTest : public MonitoringFixture {
protected:
	Process* startTalmord() override { return talmord = MonitoringFixture::startTalmord(); }

	// The relay in front of the agent, holding; devices behind it drawn on
	// one map in order, with labels of shape, their SNMP tried once for
	// tryTimeoutMs (by default far longer than the requests are held).
	void drawCrowd(const LabelShape& shape, uint32_t devices = kDrawnDevices, uint32_t tryTimeoutMs = 120000)
	{
		label = &shape;
		ASSERT_NO_FATAL_FAILURE(quietMacPoll());
		ASSERT_TRUE(agent.start(root(), kAgentLines));
		relay = std::make_unique<HeldDatagramRelay>(agent.port, kAddresses);
		ASSERT_TRUE(relay->listening()) << "no loopback UDP port to relay on";
		client = connectClient();
		ASSERT_TRUE(client);
		std::vector<uint32_t> profiles;
		for (uint32_t p = 0; p < kProfiles; p++) {
			SnmpProfile profile;
			profile.name = "crowd " + std::to_string(p);
			profile.version = 1;  // v2c
			profile.port = relay->port();
			profile.community = snmptest::TestAgent::kCommunity;
			profile.tryCount = 1;
			profile.tryTimeout = tryTimeoutMs;
			profiles.push_back(addOverBus(kSnmpProfiles, profile));
		}
		NetworkMap m;
		m.name = "crowd";
		m.useDeviceLabel = true;
		m.deviceLabel = shape.text;
		const uint32_t map = addOverBus(kNetMaps, m);
		for (uint32_t i = 0; i < devices; i++) {
			Device d;
			d.name = "dev" + std::to_string(i);
			d.addresses = {htonl(INADDR_LOOPBACK + i % kAddresses)};
			d.snmpProfileID = profiles[i / kAddresses];
			NetworkMapElement e;
			e.mapID = map;
			e.itemID = addOverBus(kDevices, d);  // an item element of a device: the defaults
			elements.push_back(addOverBus(kElements, e));
			names.push_back(d.name);
		}
		ASSERT_FALSE(HasFailure());
	}

	// A service of an SNMP probe of sysName on device, down at its first failure.
	uint32_t sysNameService(uint32_t device)
	{
		constexpr uint32_t kOctetString = 4, kEquals = 1;
		Probe p;
		p.name = "sysName";
		p.typeID = PROBE_SNMP;
		p.snmpOid = {1, 3, 6, 1, 2, 1, 1, 5, 0};
		p.snmpOidType = kOctetString;
		p.snmpCompareMethod = kEquals;
		p.snmpValueString = snmptest::TestAgent::kSysName;
		return addService(device, addOverBus(kProbes, p), 1);
	}

	size_t valuedCount(const std::vector<Shown>& labels)
	{
		return std::count_if(labels.begin(), labels.end(), [&](const Shown& l) { return l.is(label->valued); });
	}

	// The id of the object added at path; BADID with a test failure when refused.
	uint32_t addOverBus(const char* path, BaseObject& object)
	{
		zt::message fields;
		object.save(fields, MASK_CLIENT);
		std::optional<zt::message> reply = client->call(busPath(path), zt::CMD_ADDOBJ, fields);
		EXPECT_TRUE(reply && !zt::isError(*reply)) << path << ": " << (reply ? zt::toJson(*reply) : "no reply");
		return reply && !zt::isError(*reply) ? reply->get<uint32_t>(zt::OBJ_ID) : BADID;
	}
	static BusPeer::Path busPath(const char* text)
	{
		BusPeer::Path path;
		std::istringstream in(text);
		for (std::string part; std::getline(in, part, ',');)
			path.push_back(uint32_t(std::stoul(part)));
		return path;
	}

	// The labels of the drawn devices, in the order drawn.
	std::vector<Shown> shown()
	{
		std::map<uint32_t, std::string> labels;
		const uint32_t labelKey = key(TypeIndex::NetworkMapElement, "label");
		for (const zt::message& element : all(kElements))
			labels[element.get<uint32_t>(zt::OBJ_ID)] = element.get<std::string>(labelKey);
		std::vector<Shown> out;
		for (size_t i = 0; i < elements.size(); i++)
			out.push_back(Shown{names[i], labels[elements[i]]});
		return out;
	}

	// Once every label shows, and neither they nor what the relay took
	// changed over a second: where the server stands while what it sent
	// last is held.
	std::vector<Shown> settledWhileHeld()
	{
		std::vector<Shown> labels, before;
		size_t taken = 0;
		EXPECT_TRUE(eventually(
			[&] {
				before = std::move(labels);
				labels = shown();
				for (const Shown& l : labels)
					if (l.text.empty())
						return false;
				const size_t now = relay->taken();
				const bool settled = now > 0 && now == taken && labels == before;
				taken = now;
				return settled;
			},
			60s, 1s))
			<< relay->taken() << " requests taken";
		return labels;
	}

	// How many of the labels that lack their values show each text, the
	// device's name put as "NAME".
	std::string unvalued(const std::vector<Shown>& labels)
	{
		std::map<std::string, size_t> texts;
		for (const Shown& l : labels)
			if (!l.is(label->valued)) {
				std::string text = l.text;
				if (text.compare(0, l.name.size(), l.name) == 0)
					text.replace(0, l.name.size(), "NAME");
				texts[text]++;
			}
		std::string out;
		for (const auto& [text, count] : texts)
			out += "\n" + std::to_string(count) + " show \"" + text + "\"";
		return out;
	}

	// Every label once each shows its device's values; false after a minute,
	// with what the others show in the failure. eachLook runs at every look.
	bool allValued(const std::function<void()>& eachLook = [] {})
	{
		std::vector<Shown> labels;
		bool valued = eventually(
			[&] {
				eachLook();
				labels = shown();
				for (const Shown& l : labels)
					if (!l.is(label->valued))
						return false;
				return true;
			},
			60s, 500ms);
		if (!valued)
			ADD_FAILURE() << "labels without their values:" << unvalued(labels);
		return valued;
	}

	const LabelShape* label = nullptr;
	Process* talmord = nullptr;
	snmptest::TestAgent agent;
	std::unique_ptr<HeldDatagramRelay> relay;
	std::unique_ptr<BusPeer> client;
	std::vector<uint32_t> elements;  // in the order drawn
	std::vector<std::string> names;
};

// More reads than talmord's SNMP client takes at once ask at the same
// moment: the server keeps the rest back until answers come (labels' reads
// hold no more than the expression reads' slots, leaving the others to
// probes), so that talmord refuses none and no device keeps a failure.
TEST_F(CrowdedLabelsTest, ReadsBeyondWhatTheRouterTakesWaitTheirTurnAndAllAnswer)
{
	ASSERT_NO_FATAL_FAILURE(drawCrowd(kFiveReads));
	settledWhileHeld();
	EXPECT_LE(relay->taken(), ChannelSnmpSender::kExpressionReadsInFlight);
	relay->release();
	EXPECT_TRUE(allValued());
	const std::string log = talmord->log();
	const size_t refused = log.find(kRefusal);
	EXPECT_EQ(refused, std::string::npos) << log.substr(refused == std::string::npos ? 0 : refused, 200);
}

// While the first rounds wait for their answers, the labels beyond the limit
// have not begun: they are the last drawn, and show their literal parts. As
// answers come, as many of them begin; every label ends with its values, and
// no more evaluations ever wait for answers than rounds may run.
TEST_F(CrowdedLabelsTest, LabelsBeyondTheLimitBeginAsOthersEndAndAllEndWithValues)
{
	ASSERT_NO_FATAL_FAILURE(drawCrowd(kOneRead));
	// One evaluation a begun label, its read's.
	auto paused = [&] { return counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED); };
	const std::vector<Shown> held = settledWhileHeld();
	size_t begun = 0;
	while (begun < held.size() && held[begun].is(kOneRead.begun))
		begun++;
	const size_t waiting = std::count_if(held.begin() + begun, held.end(),
		[](const Shown& l) { return l.is(kOneRead.waiting); });
	EXPECT_EQ(begun, LabelRounds::kRoundsRunning) << unvalued(held);
	EXPECT_EQ(waiting, held.size() - begun) << unvalued(held);
	EXPECT_EQ(paused(), LabelRounds::kRoundsRunning);

	// A few answers: their rounds end, and as many of those waiting begin,
	// each pausing on its read.
	relay->release(16);
	const std::vector<Shown> some = settledWhileHeld();
	EXPECT_GT(valuedCount(some), 0u) << unvalued(some);
	EXPECT_EQ(paused(), LabelRounds::kRoundsRunning);

	uint32_t mostPaused = 0;
	relay->release();
	EXPECT_TRUE(allValued([&] { mostPaused = std::max(mostPaused, paused()); }));
	EXPECT_LE(mostPaused, LabelRounds::kRoundsRunning);
}

// Labels' reads fill what they may have out, more wait behind them, and
// the relay answers none: an SNMP probe of a device that answers goes ahead
// of those waiting, so its service is up, round after round, while not one
// label read is answered.
TEST_F(CrowdedLabelsTest, AnSnmpProbeGoesAheadOfLabelReadsWaitingTheirTurn)
{
	ASSERT_NO_FATAL_FAILURE(drawCrowd(kFiveReads));
	const std::vector<Shown> held = settledWhileHeld();
	// Every round running asked its reads, each read's evaluation waiting
	// for its answer: what labels may have out went, the rest wait in the
	// server.
	constexpr uint32_t kAsked = LabelRounds::kRoundsRunning * kFiveReadsAsked;
	const size_t out = relay->taken();
	EXPECT_EQ(out, ChannelSnmpSender::kExpressionReadsInFlight);
	EXPECT_EQ(counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED), kAsked);
	EXPECT_EQ(valuedCount(held), 0u) << unvalued(held);

	// A device whose profile goes to the agent itself, past the relay: its
	// answers are never held; it has all the time a loaded machine needs.
	constexpr uint32_t kTryTimeoutMs = 5000;
	const uint32_t service = sysNameService(
		snmpDevice("answering", agent.port, snmptest::TestAgent::kCommunity, kTryTimeoutMs));
	ASSERT_NE(service, BADID);
	zt::message judgement = judged(service);
	ASSERT_EQ(serviceStatus(judgement), uint32_t(SERVICE_UP)) << zt::toJson(judgement);
	EXPECT_EQ(problem(judgement), "");
	// The next round's read goes ahead of them too.
	afterRounds(2, 1, 30s);
	judgement = get(kServices, service);
	EXPECT_EQ(serviceStatus(judgement), uint32_t(SERVICE_UP)) << zt::toJson(judgement);
	EXPECT_EQ(problem(judgement), "");
	// The label reads out are still held, and the rest still wait.
	EXPECT_EQ(relay->taken(), out);
	EXPECT_EQ(counters().get<uint32_t>(SETTINGS_COUNT_RUNS_PAUSED), kAsked);
	const std::vector<Shown> after = shown();
	EXPECT_EQ(valuedCount(after), 0u) << unvalued(after);
}

// Reads that wait their turn behind two rounds of others that wait out
// their time-out, longer than their own time-out in all: once they go they
// have the whole of it, and their labels show the agent's answers.
TEST_F(CrowdedLabelsTest, AReadThatWaitedItsTurnHasItsWholeTimeOutOnceItGoes)
{
	constexpr uint32_t kTryTimeoutMs = 5000;
	// As many labels as begin at once, their reads all asked at once: more
	// than twice what labels may have out at once.
	constexpr uint32_t kLabelsAsking = LabelRounds::kRoundsRunning;
	static_assert(kLabelsAsking * kFiveReadsAsked > 2 * ChannelSnmpSender::kExpressionReadsInFlight);
	ASSERT_NO_FATAL_FAILURE(drawCrowd(kFiveReads, kLabelsAsking, kTryTimeoutMs));
	// The first two rounds of requests are held until each times out and the
	// next goes; the last answered as soon as it goes.
	EXPECT_TRUE(
		eventually([&] { return relay->taken() > 2 * ChannelSnmpSender::kExpressionReadsInFlight; }, 60s, 100ms))
		<< relay->taken() << " requests taken";
	relay->release();
	std::vector<Shown> labels;
	EXPECT_TRUE(eventually([&] { return valuedCount(labels = shown()) > 0; }, 60s, 500ms)) << unvalued(labels);
}

}  // namespace
}  // namespace wardex::test
