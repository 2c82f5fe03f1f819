// Template variables of each scope against objects in the server's maps: the
// renderings of the fields, related lists, the server's local time, the
// password mask (also through device_property) and the substitution itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/device_types.h"
#include "base/schema/snmp_types.h"
#include "base/schema/talmor_types.h"
#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/labels/related_index.h"
#include "server/rules/function_rules.h"
#include "tests/server/rules/rules_fixture.h"
#include "tests/support/time_zone.h"

namespace rulestest {
namespace {

constexpr uint32_t kAddr1 = 0x0100000a, kAddr2 = 0x0200000a;  // 10.0.0.1, 10.0.0.2 in network order
constexpr uint32_t kServiceDown = 2, kServiceUp = 1;          // ServiceStatusEnum
constexpr uint32_t kJan5th2026At110405 = 1767611045;          // UTC
constexpr uint32_t kTwoHours = 7200;

// The texts must not follow the process's time zone.
using wardex::test::TimeZone;

class TemplateVarsTest : public RulesTest {
protected:
	void SetUp() override
	{
		::testing::internal::CaptureStdout();  // the parser's self-test line
		start();
		::testing::internal::GetCapturedStdout();
		functions = SrvFunctions::of(catalogue->services());
		ASSERT_NE(functions, nullptr);

		ref<Device> d(new Device);
		d->name = "core";
		d->pwd = "secret";
		d->addresses = {kAddr1, kAddr2};
		d->macs = Bytes("\x00\x11\x22\x33\x44\x55\x00\x11\x22\x33\x44\x66", 12);
		device = d.get();
		map(kDevices)->add(d.get());
		ref<Service> s(new Service);
		s->deviceID = device->id;
		s->probeID = probe("http");
		s->status = kServiceDown;
		s->timeSinceChanged = uint32_t(zt::wallSeconds()) - 90061;
		service = s.get();
		map(kServices)->add(s.get());
		serviceOn(probe("dns"), kServiceDown);
		serviceOn(probe("ping"), kServiceUp);

		// The router's clock as the configuration last heard it, two hours
		// east of UTC.
		config()->currentSeconds = kJan5th2026At110405;
		config()->currentMSeconds = 0;
		config()->monotonicMs = uint32_t(zt::clock().monotonicMs());
		config()->timeZoneHistory = {0, kTwoHours};
	}

	uint32_t probe(const std::string& name)
	{
		ref<Probe> p(new Probe);
		p->name = name;
		return map(kProbes)->add(p.get());
	}
	void serviceOn(uint32_t probeId, uint32_t status)
	{
		ref<Service> s(new Service);
		s->deviceID = device->id;
		s->probeID = probeId;
		s->status = status;
		map(kServices)->add(s.get());
	}
	TemplateVars& vars() { return functions->templateVars(); }

	SrvFunctions* functions = nullptr;
	Device* device = nullptr;
	Service* service = nullptr;
};

TEST_F(TemplateVarsTest, EachScopeRendersItsObjectsFields)
{
	ref<TalmorInterface> ether(new TalmorInterface);
	ether->name = "ether1";
	ether->disabled = false;
	ether->running = true;
	// Subnets are stored as address pairs, each pair one network.
	ref<Network> lan(new Network);
	lan->subnets = {inet_addr("10.1.0.0"), inet_addr("255.255.0.0"), inet_addr("192.168.8.0"),
		inet_addr("255.255.255.0")};
	struct Case {
		const VarScope& scope;
		const BaseObject* object;
		const char* text;
		std::string shown;
	};
	const Case cases[] = {
		{vars().device, device, "[Device.Name]", "core"},
		{vars().device, device, "[Device.AddressesColumn]", "10.0.0.1\r\n10.0.0.2"},
		{vars().device, device, "[Device.FirstAddress] [Device.AddressesCommaList]", "10.0.0.1 10.0.0.1, 10.0.0.2"},
		{vars().device, device, "[Device.FirstMacAddress]", "00:11:22:33:44:55"},
		{vars().device, device, "[Device.ServicesDown]", "http, dns"},
		{vars().device, device, "[Device.ServicesUp]", "ping"},
		{vars().device, device, "[Device.Tal]", "no"},
		{vars().device, device, "[Device.Password]", kPasswordMask},
		{vars().device, device, "[Device.Foo] [Service.Status]", "[Device.Foo] [Service.Status]"},
		{vars().device, nullptr, "[Device.Name]", "?"},
		{vars().device, device, "[Device.Name]/[Device.Name]/[Device.Name]", "core/core/core"},
		{vars().service, service, "[Service.TimeSinceChanged]", "1d 01:01:01"},
		{vars().talInterface, ether.get(), "[Interface.Name] [Interface.AdminStatus] [Interface.OperStatus]",
			"ether1 enabled up"},
		{vars().network, lan.get(), "[Network.SubnetsCommaList]", "10.1.0.0/16, 192.168.8.0/24"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(expandObjectVars(c.scope, c.text, c.object), c.shown) << c.text;
}

// A device's service lists are read from an index of the services map: each
// change that adds, removes or re-points a service shows at once.
TEST_F(TemplateVarsTest, ServiceListsFollowEveryChangeOfTheServices)
{
	AMsgMap* services = map(kServices);
	auto downList = [&] { return expandObjectVars(vars().device, "[Device.ServicesDown]", device); };
	ASSERT_EQ(downList(), "http, dns");
	service->status = kServiceUp;
	services->objectChanged(service, false);
	EXPECT_EQ(downList(), "dns") << "a status change";
	serviceOn(probe("snmp"), kServiceDown);
	EXPECT_EQ(downList(), "dns, snmp") << "an added service";
	BaseObject* snmp = nullptr;
	for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
		snmp = o;
	ref<Device> other(new Device);
	map(kDevices)->add(other.get());
	for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
		if (o != snmp && static_cast<Service*>(o)->status == kServiceDown) {
			static_cast<Service*>(o)->deviceID = other->id;
			services->objectChanged(o, false);
		}
	EXPECT_EQ(downList(), "snmp") << "dns moved to another device";
	EXPECT_EQ(expandObjectVars(vars().device, "[Device.ServicesDown]", other.get()), "dns");
	services->removeObj(snmp);
	EXPECT_EQ(downList(), "") << "a removed service";
}

// The index is built once and then follows every change of the map one
// object at a time: after each change its lists are those of an index built
// afresh, and it was never built again (an add to a store of many services
// would otherwise walk them all at the next label that reads a list).
TEST_F(TemplateVarsTest, TheIndexOfRelatedObjectsFollowsEachChangeWithoutBeingBuiltAgain)
{
	auto list = [](std::span<const uint32_t> ids) { return std::vector<uint32_t>(ids.begin(), ids.end()); };
	AMsgMap* services = map(kServices);
	AMsgMap* devices = map(kDevices);
	const ObjectProperty& deviceKey = *typeInterface(TypeIndex::Service)->findProperty("deviceID");
	const ObjectProperty& mapsKey = *typeInterface(TypeIndex::Device)->findProperty("netMapIDs");
	RelatedIndex onDevice(deviceKey), onMap(mapsKey);
	ref<Device> other(new Device);
	devices->add(other.get());
	const uint32_t mapA = 901, mapB = 902;  // ids a device's list names; no map needs to hold them
	ASSERT_EQ(onDevice.pointingAt(*services, device->id).size(), 3u);
	ASSERT_TRUE(onMap.pointingAt(*devices, mapA).empty());

	auto lastService = [&] {
		BaseObject* last = nullptr;
		for (BaseObject* o = services->next(nullptr); o; o = services->next(o))
			last = o;
		return static_cast<Service*>(last);
	};
	auto repoint = [&](Service* s, uint32_t deviceId) {
		s->deviceID = deviceId;
		services->objectChanged(s, false);
	};
	auto drawOn = [&](Device* d, std::vector<uint32_t> maps) {
		d->netMapIDs = std::move(maps);
		devices->objectChanged(d, false);
	};
	const struct {
		const char* change;
		std::function<void()> make;
	} changes[] = {
		{"a status change",
			[&] {
				service->status = kServiceUp;
				services->objectChanged(service, false);
			}},
		{"a service added to the device", [&] { serviceOn(probe("snmp"), kServiceDown); }},
		{"a service added to another device",
			[&] {
				serviceOn(probe("ssh"), kServiceUp);
				repoint(lastService(), other->id);
			}},
		{"the first service moved to the other device", [&] { repoint(service, other->id); }},
		{"and back", [&] { repoint(service, device->id); }},
		{"the last service removed", [&] { services->removeObj(lastService()); }},
		{"the first service removed", [&] { services->removeObj(service); }},
		{"a device drawn on two maps",
			[&] {
				drawOn(device, {mapB, mapA});
			}},
		{"a list naming one map twice",
			[&] {
				drawOn(other.get(), {mapA, mapA});
			}},
		{"a device taken off one map", [&] { drawOn(device, {mapB}); }},
		{"a drawn device removed", [&] { devices->removeObj(other.get()); }},
	};
	for (const auto& c : changes) {
		SCOPED_TRACE(c.change);
		c.make();
		RelatedIndex afreshOnDevice(deviceKey), afreshOnMap(mapsKey);
		for (uint32_t id : {device->id, other->id})
			EXPECT_EQ(list(onDevice.pointingAt(*services, id)), list(afreshOnDevice.pointingAt(*services, id)));
		for (uint32_t id : {mapA, mapB})
			EXPECT_EQ(list(onMap.pointingAt(*devices, id)), list(afreshOnMap.pointingAt(*devices, id)));
		EXPECT_EQ(onDevice.builds(), 1u);
		EXPECT_EQ(onMap.builds(), 1u);
	}
	EXPECT_EQ(onDevice.pointingAt(*services, device->id).size(), 3u);
	EXPECT_EQ(list(onMap.pointingAt(*devices, mapB)), std::vector<uint32_t>{device->id});
	EXPECT_TRUE(onMap.pointingAt(*devices, mapA).empty());
}

// Every variable of the Interface scope over SNMP interface rows, counters and
// rates included, for one row and for no row.
TEST_F(TemplateVarsTest, SnmpInterfaceVariablesShowTheRowsCountersAndRates)
{
	ref<SnmpInterface> row(new SnmpInterface);
	row->name = "ether1 (2)";
	row->ifIndex = 2;
	row->type = 6;
	row->mtu = 1500;
	row->speed = 100000000;
	row->physAddress = Bytes("\x00\x0c\x42\xab\xcd\xef", 6);
	row->adminStatus = 1;
	row->operStatus = 2;
	row->lastChange = 8640123;  // hundredths of a second
	uint32_t* counters[] = {&row->inOctets, &row->inUnicastPackets, &row->inNonUnicastPackets, &row->inDiscards,
		&row->inErrors, &row->inUnknownProtos, &row->outOctets, &row->outUnicastPackets, &row->outNonUnicastPackets,
		&row->outDiscards, &row->outErrors, &row->outQueueLen, &row->inUnicastPacketsRate,
		&row->inNonUnicastPacketsRate, &row->inDiscardsRate, &row->inErrorsRate, &row->inUnknownProtosRate,
		&row->outUnicastPacketsRate, &row->outNonUnicastPacketsRate, &row->outDiscardsRate, &row->outErrorsRate};
	for (uint32_t i = 0; i < std::size(counters); ++i)
		*counters[i] = 101 + i;  // each its own value, so that no two variables swap unseen
	row->mediaOid = {1, 3, 6, 1, 2, 1, 10, 6};
	row->inOctetsRate = 2500000;
	row->outOctetsRate = 1500;
	struct Case {
		const char* name;
		std::string shown;
	};
	const Case cases[] = {
		{"Name", "ether1 (2)"},
		{"Index", "2"},
		{"Type", "6"},
		{"Mtu", "1500"},
		{"Speed", "100 Mbps"},
		{"PhysAddress", "00:0C:42:AB:CD:EF"},
		{"AdminStatus", "1"},
		{"OperStatus", "2"},
		{"LastChange", "1d 00:00:01.23"},
		{"InOctets", "101"},
		{"InUnicastPackets", "102"},
		{"InNonUnicastPackets", "103"},
		{"InDiscards", "104"},
		{"InErrors", "105"},
		{"InUnknownProtos", "106"},
		{"OutOctets", "107"},
		{"OutUnicastPackets", "108"},
		{"OutNonUnicastPackets", "109"},
		{"OutDiscards", "110"},
		{"OutErrors", "111"},
		{"OutQueueLen", "112"},
		{"MediaOid", "1.3.6.1.2.1.10.6"},
		{"InBitRate", "2.5 Mbps"},
		{"InUnicastPacketsRate", "113"},
		{"InNonUnicastPacketsRate", "114"},
		{"InDiscardsRate", "115"},
		{"InErrorsRate", "116"},
		{"InUnknownProtosRate", "117"},
		{"OutBitRate", "1.5 kbps"},
		{"OutUnicastPacketsRate", "118"},
		{"OutNonUnicastPacketsRate", "119"},
		{"OutDiscardsRate", "120"},
		{"OutErrorsRate", "121"},
	};
	for (const Case& c : cases) {
		std::string placeholder = std::string("[Interface.") + c.name + "]";
		EXPECT_EQ(expandObjectVars(vars().snmpInterface, placeholder, row.get()), c.shown) << c.name;
		EXPECT_EQ(expandObjectVars(vars().snmpInterface, placeholder, nullptr), "?") << c.name;
	}
	// Every variable of the scope is in the table, in the scope's order.
	ASSERT_EQ(vars().snmpInterface.vars.size(), 2 + std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i)
		EXPECT_EQ(vars().snmpInterface.vars[2 + i]->name, std::string("Interface.") + cases[i].name);
}

// TimeUp and TimeDown follow the clock from the service's last change and
// the up and down time it had before, whatever status it is in.
TEST_F(TemplateVarsTest, ServiceTimeUpAndDownFollowTheClock)
{
	constexpr uint32_t kServiceUnknown = 0;
	const std::string text = "[Service.TimeUp]/[Service.TimeDown]";
	struct Case {
		uint32_t status;
		std::string now, minuteLater;
	};
	// Changed an hour ago; before that up for 60 s and down for 120 s in all.
	const Case cases[] = {
		{kServiceUp, "01:01:00/00:02:00", "01:02:00/00:02:00"},
		{kServiceDown, "00:01:00/01:02:00", "00:01:00/01:03:00"},
		{kServiceUnknown, "00:01:00/00:02:00", "00:01:00/00:02:00"},
	};
	for (const Case& c : cases) {
		service->status = c.status;
		service->timeSinceChanged = uint32_t(zt::wallSeconds()) - 3600;
		service->timePrevUp = 60;
		service->timePrevDown = 120;
		EXPECT_EQ(expandObjectVars(vars().service, text, service), c.now) << c.status;
		clock.advance(60000);
		EXPECT_EQ(expandObjectVars(vars().service, text, service), c.minuteLater) << c.status;
	}
	EXPECT_EQ(expandObjectVars(vars().service, text, nullptr), "?/?");
}

// The server's local time is the router's clock plus its last time zone
// offset, printed as UTC: the process's own zone plays no part.
TEST_F(TemplateVarsTest, TimeVariablesShowTheRoutersLocalTime)
{
	TimeZone zone("America/New_York");
	EXPECT_EQ(expandObjectVars(vars().device, "[TimeAndDate]", nullptr), "Jan/05/2026 13:04:05");
	EXPECT_EQ(expandObjectVars(vars().probe, "at [Time]", nullptr), "at 13:04:05");
	clock.advance(1500);
	EXPECT_EQ(expandObjectVars(vars().service, "[Time]", nullptr), "13:04:06");
}

TEST_F(TemplateVarsTest, DevicePropertyShowsVariablesButNeverThePassword)
{
	struct Case {
		const char* code;
		std::string shown;
	};
	const Case cases[] = {
		{"device_property(\"Password\")", kPasswordMask},
		{"device_property(\"Name\")", "core"},
		{"device_property(\"Foo\")", "[Device.Foo]"},
	};
	for (const Case& c : cases) {
		ref<CompiledExpr> compiled = functions->compileExpression(device->id, BADID, c.code);
		std::string shown = "none";
		ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { shown = v.toText(); });
		EXPECT_EQ(shown, c.shown) << c.code;
	}
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// Every drawn device's default label reads its services down: the index of
// a store of devices with a service each holds an entry for each service and
// each device. With a list of its own in each entry, some 190 bytes a
// service.
TEST_F(TemplateVarsTest, TheIndexOfRelatedObjectsTakesFewBytesAnObject)
{
	constexpr size_t kDevicesWithAService = 5000;
	AMsgMap* services = map(kServices);
	AMsgMap* devices = map(kDevices);
	for (size_t i = 0; i < kDevicesWithAService; ++i) {
		ref<Device> d(new Device);
		devices->add(d.get());
		ref<Service> s(new Service);
		s->deviceID = d->id;
		services->add(s.get());
	}
	const ObjectProperty& deviceKey = *typeInterface(TypeIndex::Service)->findProperty("deviceID");
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	{
		RelatedIndex onDevice(deviceKey);
		ASSERT_EQ(onDevice.pointingAt(*services, device->id).size(), 3u);
		const size_t perService = (heapFigures().inUse - before) / kDevicesWithAService;
		EXPECT_LE(perService, 144u);
	}
}
#endif

}  // namespace
}  // namespace rulestest
