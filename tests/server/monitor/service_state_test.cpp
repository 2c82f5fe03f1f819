// The service state machine driven by answered echo requests on a manual
// clock: every transition, acknowledging, stopping and resuming, the random
// first delay and the start-to-start period, and the notify list a change
// uses.
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// Steps: S success, F failure, A acknowledge, U unacknowledge. After each
// step the service's status is the next digit of after.
struct Transitions {
	// Also the source of the gtest case name, so it must differ from row to row.
	const char* name;
	// Failures in a row that turn the service down; with 1 the first failure does, and unstable is
	// never seen.
	uint32_t downCount;
	const char* steps;
	// One digit per step, the number of the status: 0 unknown, 1 up, 2 down, 3 acknowledged, 4
	// unstable.
	const char* after;
};

// In "FASF" the failure gives 4, the acknowledge 3 and the success 1, yet the next failure gives 3
// again because the flag was kept. In "FAUF" the failure after the unacknowledge leaves the status
// at 0 instead of going back to 4.
const Transitions kTransitions[] = {
	{"first failure is unstable", 5, "F", "4"},
	{"unstable until the down count", 5, "FFFFF", "44442"},
	{"success from unstable", 5, "FFS", "441"},
	{"success from down", 5, "FFFFFS", "444421"},
	{"down count one skips unstable", 1, "FSF", "212"},
	{"acknowledge down", 1, "FA", "23"},
	{"acknowledge unstable", 5, "FA", "43"},
	{"acknowledge up does nothing", 5, "SA", "11"},
	{"acknowledge unknown does nothing", 5, "A", "0"},
	{"acked failure stays acked", 1, "FAF", "233"},
	{"acked flag outlives a success", 5, "FASF", "4313"},
	{"unacknowledge makes unknown", 1, "FAU", "230"},
	{"failure after unack keeps the count", 5, "FAUF", "4300"},
	{"unack of a service not acked does nothing", 5, "FU", "44"},
};

class TransitionTest : public MonitorTest, public testing::WithParamInterface<Transitions> {};

// The add sends the first echo at once, so a row may begin with S or F. A and U answer nothing;
// they act on the service while its echo stays open.
TEST_P(TransitionTest, StatusAfterEachStep)
{
	const Transitions& t = GetParam();
	uint32_t dev = addDevice("dev1");
	uint32_t id = addService(dev, echo, t.downCount);
	std::string statuses;
	for (const char* step = t.steps; *step; step++) {
		switch (*step) {
		case 'S':
			hooks.answerAll(echoAnswered());
			break;
		case 'F':
			hooks.answerAll(echoTimedOut());
			break;
		case 'A':
			command(kServices, id, 4);
			break;
		case 'U':
			command(kServices, id, 5);
			break;
		}
		// Read before the clock moves, so whatever the next 10 s bring can show only in the
		// following digit.
		statuses += std::to_string(service(id)->status);
		// The next probe.
		clock.advance(10000);
	}
	EXPECT_EQ(statuses, t.after);
}

INSTANTIATE_TEST_SUITE_P(Table, TransitionTest, testing::ValuesIn(kTransitions),
	[](const testing::TestParamInfo<Transitions>& info) { return caseName(info.param.name); });

// One failure is enough for down here. The two services need different probes, since a device may
// not have two services of one probe.
TEST_F(MonitorTest, DeviceCountersFollowTheStatus)
{
	uint32_t dev = addDevice("dev1");
	uint32_t a = addService(dev, echo, 1);
	uint32_t b = addService(dev, addProbe("other echo"), 1);
	DeviceWork* d = device(dev);
	EXPECT_EQ(d->servicesCount, 2u);
	EXPECT_EQ(d->servicesUnknown, 2u);
	EXPECT_EQ(d->status, DEVICE_UNKNOWN);
	// Calling one callback answers a's echo alone and leaves b unknown; answerAll would settle
	// both at once. Requests stand in the order of the adds, so index 0 is a's and 1 is b's.
	hooks.requests[0].callback(echoTimedOut());
	EXPECT_EQ(d->servicesDown, 1u);
	EXPECT_EQ(d->status, DEVICE_DOWN) << "one down and one unknown";
	hooks.requests[1].callback(echoAnswered());
	EXPECT_EQ(d->status, DEVICE_PARTIALLY_DOWN);
	command(kServices, a, 4);
	EXPECT_EQ(d->status, DEVICE_ACKED) << "only acked and up";
	EXPECT_EQ(d->servicesAcked, 1u);
	EXPECT_EQ(d->servicesUp, 1u);
	EXPECT_EQ(service(b)->status, SERVICE_UP);
}

// A change notifies the nearest list switched on: the service's own, else
// its device's, else its map's, else the server's.
TEST_F(MonitorTest, AChangeUsesTheNearestNotifyListSwitchedOn)
{
	// Each level's list holds one id of its own: 1 service, 2 device, 3 map, 4 server. The number
	// before the colon in notified therefore tells which list was used, and "0 -> 2" is the change
	// from unknown to down.
	const struct {
		const char* name;
		bool service, device, map;
		const char* notified;
	} cases[] = {
		{"the service's over its device's", true, true, true, "1: 0 -> 2"},
		{"the device's over its map's", false, true, true, "2: 0 -> 2"},
		{"the map's over the server's", false, false, true, "3: 0 -> 2"},
		{"the server's", false, false, false, "4: 0 -> 2"},
	};
	auto* local = named<NetworkMap>(kNetMaps, "Local");
	local->notifyIDs = {3};
	config()->notifyIDs = {4};
	int host = 10;
	for (const auto& c : cases) {
		uint32_t dev = addDevice(c.name, {}, ("127.0.0." + std::to_string(host++)).c_str());
		DeviceWork* d = device(dev);
		d->netMapIDs = {local->id};
		d->notifyUse = c.device;
		d->notifyIDs = {2};
		uint32_t id = addService(dev, echo, 1);
		service(id)->notifyUse = c.service;
		service(id)->notifyIDs = {1};
		local->notifyUse = c.map;
		// Leaves only this case's notification to compare.
		hooks.notified.clear();
		answer(dev, echoTimedOut());
		EXPECT_EQ(hooks.notified, (std::vector<std::string>{c.notified})) << c.name;
	}
}

// Each change out of up or down sets the last period and adds it to the
// running total, in seconds: up 10, down 10, up 20, down 20.
TEST_F(MonitorTest, UpAndDownTimesAddUpOverThePeriods)
{
	// The answers come at 0, 10, ... 60 s: up from 0 to 10, down to 20, up to 40, down to 60. The
	// last success is needed to close the second down period; the up period it opens is not
	// counted yet. The totals are 10 + 20 = 30 each.
	uint32_t id = addService(addDevice("dev1"), echo, 1);
	for (auto reply : {echoAnswered(), echoTimedOut(), echoAnswered(), echoAnswered(), echoTimedOut(), echoTimedOut(),
			 echoAnswered()}) {
		hooks.answerAll(reply);
		clock.advance(10000);
	}
	ServiceWork* s = service(id);
	EXPECT_EQ(s->timeLastUp, 20u);
	EXPECT_EQ(s->timePrevUp, 30u) << "the two up periods together";
	EXPECT_EQ(s->timeLastDown, 20u);
	EXPECT_EQ(s->timePrevDown, 30u) << "the two down periods together";
}

// With a down count of 2 the first failure only makes the service unstable and reports nothing.
// The second and third each report down and both successes report up, so five answers give four
// entries.
TEST_F(MonitorTest, OutageChangesAtEveryDownFailureAndEverySuccess)
{
	uint32_t id = addService(addDevice("dev1"), echo, 2);
	std::string s = std::to_string(id);
	for (auto reply : {echoTimedOut(), echoTimedOut(), echoTimedOut(), echoAnswered(), echoAnswered()}) {
		hooks.answerAll(reply);
		clock.advance(10000);
	}
	EXPECT_EQ(hooks.outages, (std::vector<std::string>{"down " + s, "down " + s, "up " + s, "up " + s}));
}

// The second failure arrives while the service is acknowledged, so the list still holds only the
// entry of the first.
TEST_F(MonitorTest, AcknowledgedFailuresOpenNoOutage)
{
	uint32_t id = addService(addDevice("dev1"), echo, 1);
	hooks.answerAll(echoTimedOut());
	command(kServices, id, 4);
	clock.advance(10000);
	hooks.answerAll(echoTimedOut());
	EXPECT_EQ(hooks.outages, (std::vector<std::string>{"down " + std::to_string(id)}));
}

TEST_F(MonitorTest, AddedServiceIsProbedAtOnceAndThenStartToStart)
{
	addService(addDevice("dev1"), echo);
	ASSERT_EQ(hooks.requests.size(), 1u);
	const zt::message& sent = hooks.requests[0].msg;
	EXPECT_EQ(sent.get<std::vector<uint32_t>>(zt::SYS_TO), std::vector<uint32_t>{22});
	EXPECT_EQ(sent.get<uint32_t>(zt::SYS_COMMAND), 0x70001u);
	EXPECT_EQ(sent.get<zt::Be32>(probebus::kPingTarget).value, inet_addr("127.0.0.1"));
	EXPECT_EQ(sent.get<uint32_t>(probebus::kPingTimeout), 5000u);
	// The answer comes late; the period runs from start to start all the same.
	clock.advance(4000);
	// answerAll also empties hooks.requests, so the sizes below count new probes only. 4000 + 5990
	// is 9990 ms after the first start, 10 ms short of the period.
	hooks.answerAll(echoAnswered());
	clock.advance(5990);
	EXPECT_EQ(hooks.requests.size(), 0u);
	clock.advance(10);
	EXPECT_EQ(hooks.requests.size(), 1u);
}

TEST_F(MonitorTest, ProbeStillRunningAtTheNextStartIsAbandoned)
{
	addService(addDevice("dev1"), echo);
	clock.advance(4999);
	EXPECT_EQ(hooks.open(), 1u);
	// The copy keeps the first request's cancelled flag within reach, whatever later becomes of
	// the hooks' own list.
	std::vector<HeldRequest> first = hooks.requests;
	clock.advance(1);  // the runner's own time-out
	clock.advance(5000);
	EXPECT_TRUE(*first[0].cancelled);
}

// The delay is randomValue / 256 of the interval: 128 / 256 of 10 s is 5 s, so nothing is sent at
// 4990 ms and one echo at 5000 ms. The status from before the restart is kept meanwhile.
TEST_F(MonitorTest, LoadedServiceStartsAfterARandomPartOfItsInterval)
{
	uint32_t id = addService(addDevice("dev1"), echo);
	hooks.answerAll(echoAnswered());
	hooks.randomValue = 128;  // half of 256ths
	restart();
	EXPECT_EQ(service(id)->status, SERVICE_UP);
	EXPECT_EQ(hooks.requests.size(), 0u);
	clock.advance(4990);
	EXPECT_EQ(hooks.requests.size(), 0u);
	clock.advance(10);
	EXPECT_EQ(hooks.requests.size(), 1u);
}

// 86,400,000 ms times 255 is about 22 billion, beyond 32 bits, so a product taken in 32-bit
// milliseconds would wrap and start the probe far too early. The right delay is 86,062,500 ms,
// checked to the millisecond.
TEST_F(MonitorTest, ALongIntervalSpreadsTheFirstProbeOverAllOfIt)
{
	uint32_t id = addService(addDevice("dev1"), echo);
	zt::message daily;
	daily.insert(key(TypeIndex::Service, "probeInterval"), uint32_t(86400));
	ASSERT_FALSE(zt::isError(change(kServices, id, daily)));
	hooks.answerAll(echoAnswered());
	hooks.randomValue = 255;  // the last of 256ths: 86,062.5 s
	restart();
	// Requests from before the first scheduled probe must not be counted.
	hooks.requests.clear();
	clock.advance(86062499);
	EXPECT_EQ(hooks.requests.size(), 0u);
	clock.advance(1);
	EXPECT_EQ(hooks.requests.size(), 1u);
}

TEST_F(MonitorTest, DisablingStopsAndTheFirstFailureAfterResumingIsDown)
{
	uint32_t id = addService(addDevice("dev1"), echo, 5);
	hooks.answerAll(echoTimedOut());
	ASSERT_EQ(service(id)->status, SERVICE_UNSTABLE);
	zt::message off;
	off.insert(key(TypeIndex::Service, "enabled"), false);
	ASSERT_FALSE(zt::isError(change(kServices, id, off)));
	EXPECT_EQ(service(id)->status, SERVICE_UNKNOWN);
	EXPECT_EQ(service(id)->problemDescription, "");
	// Disabling sets the failure count to the down count of 5. That is why one failure after
	// resuming gives down, where a fresh service would first be unstable.
	EXPECT_EQ(service(id)->probesDown, 5u);
	clock.advance(60000);
	EXPECT_EQ(hooks.open(), 0u) << "no probing while disabled";
	zt::message on;
	on.insert(key(TypeIndex::Service, "enabled"), true);
	change(kServices, id, on);
	clock.advance(10000);
	ASSERT_EQ(hooks.open(), 1u);
	hooks.answerAll(echoTimedOut());
	EXPECT_EQ(service(id)->status, SERVICE_DOWN);
}

// With no address to probe the service is not counted as down: it stays unknown with a text of its
// own, and the timer keeps running so that it is tried again.
TEST_F(MonitorTest, DeviceWithoutAddressIsALocalProblemAndStaysScheduled)
{
	uint32_t id = addService(addDevice("nowhere", {}, nullptr), echo);
	EXPECT_EQ(service(id)->status, SERVICE_UNKNOWN);
	EXPECT_EQ(service(id)->problemDescription, kLocalProblemText);
	EXPECT_TRUE(service(id)->probeTimer.isActive());
}

// The effective time-out is the smaller of the time-out and the interval less 1, but at least 1.
// Interval 10 with time-out 30 gives 9; interval 1 leaves 0, which is raised to 1.
TEST_F(MonitorTest, TimeoutOfTheIntervalLeavesOneSecondButNeverBecomesNone)
{
	struct Case {
		uint32_t interval, timeout, effective;
	};
	for (Case c : {Case{10, 10, 9}, Case{10, 30, 9}, Case{10, 4, 4}, Case{2, 5, 1}, Case{1, 5, 1}, Case{1, 1, 1}}) {
		uint32_t id = addService(addDevice("dev" + std::to_string(c.interval) + "-" + std::to_string(c.timeout)), echo);
		zt::message settings;
		settings.insert(key(TypeIndex::Service, "probeInterval"), c.interval);
		settings.insert(key(TypeIndex::Service, "probeTimeout"), c.timeout);
		change(kServices, id, settings);
		EXPECT_EQ(service(id)->effectiveTimeout, c.effective)
			<< "interval " << c.interval << ", time-out " << c.timeout;
	}
}

// The service sets no interval and the server's is 0. A timer armed with that would fire again and
// again without the clock moving, so none is armed.
TEST_F(MonitorTest, ZeroIntervalEverywhereNeverLoops)
{
	config()->probeInterval = 0;
	Service s;
	s.deviceID = addDevice("dev1");
	s.probeID = echo;
	s.history = false;
	uint32_t id = added(kServices, s);
	EXPECT_FALSE(service(id)->probeTimer.isActive());
	EXPECT_EQ(hooks.requests.size(), 1u) << "probed once, at the add";
}

TEST_F(MonitorTest, ServiceWithoutDeviceIsRefused)
{
	Service s;
	s.probeID = echo;
	zt::message fields;
	s.save(fields, MASK_CLIENT);
	zt::message reply = call(kServices, zt::CMD_ADDOBJ, fields);
	EXPECT_EQ(zt::getErrorText(reply), kServiceWithoutDeviceText);
}

TEST_F(MonitorTest, ServiceWithAProbeThatDoesNotExistIsRefused)
{
	Service s;
	s.deviceID = addDevice("dev1");
	s.probeID = 54321;
	zt::message fields;
	s.save(fields, MASK_CLIENT);
	zt::message reply = call(kServices, zt::CMD_ADDOBJ, fields);
	EXPECT_EQ(zt::getErrorText(reply), kServiceWithoutProbeText);
	// The refusal comes before anything is sent.
	EXPECT_TRUE(hooks.requests.empty());
}

TEST_F(MonitorTest, SecondServiceOfTheSameProbeIsRefused)
{
	uint32_t dev = addDevice("dev1");
	addService(dev, echo);
	Service s;
	s.deviceID = dev;
	s.probeID = echo;
	zt::message fields;
	s.save(fields, MASK_CLIENT);
	EXPECT_EQ(zt::getErrorText(call(kServices, zt::CMD_ADDOBJ, fields)), kDuplicateServiceText);
	// The same probe on another device is accepted: the rule holds per device.
	addService(addDevice("dev2"), echo);
}

// Command 3 goes to the device and reaches its service. The first echo is answered beforehand, so
// the one open request is the new one, and its answer clears the text again.
TEST_F(MonitorTest, ReprobeStartsAtOnceAndSaysSo)
{
	uint32_t dev = addDevice("dev1");
	uint32_t id = addService(dev, echo);
	hooks.answerAll(echoAnswered());
	EXPECT_FALSE(zt::isError(command(kDevices, dev, 3)));
	EXPECT_EQ(hooks.open(), 1u);
	EXPECT_EQ(service(id)->problemDescription, kReprobingText);
	hooks.answerAll(echoAnswered());
	EXPECT_EQ(service(id)->problemDescription, "");
}

TEST_F(MonitorTest, UnknownCommandIsNotImplemented)
{
	uint32_t id = addService(addDevice("dev1"), echo);
	EXPECT_NE(zt::getErrorText(command(kServices, id, 9)).find("cmd:9 not implemented"), std::string::npos);
}

}  // namespace
}  // namespace monitortest

namespace monitortest {
namespace {

// The service has no interval of its own, so it follows the server's. Had it kept its old
// schedule, the next echo would come only at 30 s and none would be open after 10 s.
TEST_F(MonitorTest, ShorterIntervalOfTheServerReschedulesEveryService)
{
	Service s;
	s.deviceID = addDevice("dev1");
	s.probeID = echo;
	s.history = false;
	uint32_t id = added(kServices, s);  // the server's 30 s
	hooks.answerAll(echoAnswered());
	zt::message faster;
	faster.insert(key(TypeIndex::ServerConfiguration, "probeInterval"), uint32_t(10));
	ASSERT_FALSE(zt::isError(call(3, zt::CMD_SETOBJ, [&] {
		zt::message m = faster;
		m.insert(zt::OBJ_ID, config()->id);
		return m;
	}())));
	EXPECT_EQ(service(id)->effectiveInterval, 10u);
	clock.advance(10000);
	EXPECT_EQ(hooks.open(), 1u) << "rescheduled within the new interval";
}

}  // namespace
}  // namespace monitortest
