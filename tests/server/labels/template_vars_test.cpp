// Template variables of each scope against objects in the server's maps: the
// renderings of the fields, related lists, the server's local time, the
// password mask (also through device_property) and the substitution itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/schema/device_types.h"
#include "base/schema/talmor_types.h"
#include "server/rules/function_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

constexpr uint32_t kAddr1 = 0x0100000a, kAddr2 = 0x0200000a;  // 10.0.0.1, 10.0.0.2 in network order
constexpr uint32_t kServiceDown = 2, kServiceUp = 1;          // ServiceStatusEnum
constexpr uint32_t kJan5th2026At110405 = 1767611045;          // UTC
constexpr uint32_t kTwoHours = 7200;

// The process's time zone for one test: the texts must not follow it.
class TimeZone {
public:
	explicit TimeZone(const char* zone)
	{
		if (const char* old = std::getenv("TZ"))
			previous_ = old, hadOne_ = true;
		setenv("TZ", zone, 1);
		tzset();
	}
	~TimeZone()
	{
		if (hadOne_)
			setenv("TZ", previous_.c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}

private:
	std::string previous_;
	bool hadOne_ = false;
};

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
	};
	for (const Case& c : cases)
		EXPECT_EQ(expandObjectVars(c.scope, c.text, c.object), c.shown) << c.text;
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
		ListenerHandle handle = compiled->evaluation->evaluate([&](const CalcValue& v) { shown = v.toText(); });
		EXPECT_EQ(shown, c.shown) << c.code;
	}
}

}  // namespace
}  // namespace rulestest
