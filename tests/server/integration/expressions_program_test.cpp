// The expression language in the running server, driven through ztc: the
// Functions map with its built-in functions and a user's own, a device
// element's tooltip whose template holds expressions, the bounds of values,
// and a function data source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/waiting.h"

namespace wardex::test {
namespace {

class Expressions : public RunningWardexFixture {
protected:
	ZtcResult add(const char* path, const std::string& fields)
	{
		return ztc({path, "--cmd", kAddCommand, "{" + fields + "}"});
	}
	std::vector<zt::message> all(const char* path)
	{
		ZtcResult r = ztc({path, "--cmd", "0xfe0004", "{" + u32Field(0xfe0004, 1000) + "}"});
		return r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
	}
	zt::message functionNamed(const std::string& name)
	{
		for (zt::message& item : all(kFunctions))
			if (item.get<std::string>(zt::OBJ_NAME) == name)
				return item;
		return {};
	}
};

constexpr uint32_t kBuiltin = 0x10cb20, kCode = 0x10cb21, kDescr = 0x10cb22, kError = 0x10cb26;

TEST_F(Expressions, BuiltinFunctionsAndTheirRules)
{
	EXPECT_EQ(wardex->log().find("testFunctions"), std::string::npos) << "an internal step, at debug level";
	size_t natives = 0, scripts = 0;
	for (const zt::message& item : all(kFunctions)) {
		EXPECT_TRUE(item.get<bool>(kBuiltin));
		bool script = !item.get<std::string>(kCode).empty();
		scripts += script;
		natives += !script && !item.get<std::string>(kDescr).empty();
	}
	EXPECT_EQ(natives, 32u);
	EXPECT_EQ(scripts, 20u);

	ZtcResult taken = add(kFunctions, strField(0xfe0010, "ping") + ", " + strField(0x10cb21, "1"));
	EXPECT_EQ(taken.status, 1);
	EXPECT_NE(taken.out.find("already have object with such name"), std::string::npos) << taken.out;
	uint32_t ping = functionNamed("ping").get<uint32_t>(zt::OBJ_ID);
	ZtcResult removed = ztc({kFunctions, "--cmd", "0xfe0006", "{" + u32Field(0xfe0001, ping) + "}"});
	EXPECT_EQ(removed.status, 1);
	EXPECT_NE(removed.out.find("cannot remove builtin"), std::string::npos) << removed.out;
}

TEST_F(Expressions, UserFunctionShowsItsParseError)
{
	struct Case {
		const char* name;
		const char* code;
		const char* error;
	} cases[] = {
		{"good", "1 + 1", ""},
		{"unknown", "nothere()", "undefined function nothere"},
		{"dangling", "1 +", ""},
		// It could never answer: user functions take no arguments to end it.
		{"itself", "itself() + 1", "recursive function itself"},
	};
	for (const Case& c : cases) {
		ASSERT_EQ(add(kFunctions, strField(0xfe0010, c.name) + ", " + strField(0x10cb21, c.code)).status, 0) << c.name;
		EXPECT_EQ(functionNamed(c.name).get<std::string>(kError), c.error) << c.name;
	}
}

TEST_F(Expressions, DeviceTooltipEvaluatesItsExpressions)
{
	const std::string tooltip =
		"[Device.Name]: [1+2^3] [2^3^2] [2*3+4^2] [2--3] [-2^2] [1 < 2 = 1] [string_size(\"abc\")] [round(2.5)] "
		"[round(-2.7)] [max(array(3, 9, 2))] [string_compare(\"abc\", \"abd\")] [if(1, \"]yes\", \"no\")] [twice()] "
		"[1 +] [Device.Password] [unclosed";
	ASSERT_EQ(add(kFunctions, strField(0xfe0010, "twice") + ", " + strField(0x10cb21, "2 * 21")).status, 0);
	ASSERT_EQ(ztc({kConfig, "--cmd", "0xfe000e", "{" + strField(0x100fce, tooltip) + "}"}).status, 0);
	// Devices cannot be added by clients yet: the element shows a device id
	// that names none, so the Device variables stay as written.
	constexpr uint32_t kNoDevice = 4000000000u;
	ZtcResult map = add(kNetMaps, strField(0xfe0010, "m"));
	ASSERT_EQ(map.status, 0) << map.out;
	ZtcResult element = add(kElements,
		u32Field(0x105dc0, map.reply.get<uint32_t>(zt::OBJ_ID)) + ", " + u32Field(0x105dc2, 0) + ", " +
			u32Field(0x105dc3, 0) + ", " + u32Field(0x105dc4, kNoDevice));
	ASSERT_EQ(element.status, 0) << element.out;

	ZtcResult shown = ztc(
		{kElements, "--cmd", "20", "{" + u32Field(0xfe0001, element.reply.get<uint32_t>(zt::OBJ_ID)) + "}"});
	ASSERT_EQ(shown.status, 0) << shown.out;
	EXPECT_EQ(shown.reply.get<std::string>(zt::OBJ_NAME),
		"[Device.Name]: 27 64 100 5 4 true 3 2 -3 9 -1 ]yes 42 [1 +] [Device.Password] [unclosed");
}

// The server's own engine evaluates a function source when it is added, so
// a user function it calls shows its value as the source's last value.
TEST_F(Expressions, FunctionDataSourceShowsItsValue)
{
	ASSERT_EQ(add(kFunctions, strField(0xfe0010, "five") + ", " + strField(0x10cb21, "2 + 3")).status, 0);
	ZtcResult source = add(kDataSources,
		strField(0xfe0010, "fives") + ", " + u32Field(0x10bf69, 2) + ", " + strField(0x10bf70, "five() * 2") + ", " +
			u32Field(0x10bf71, 60));
	ASSERT_EQ(source.status, 0) << source.out;
	const uint32_t id = source.reply.get<uint32_t>(zt::OBJ_ID);
	std::string last;
	EXPECT_TRUE(eventually([&] {
		for (const zt::message& item : all(kDataSources))
			if (item.get<uint32_t>(zt::OBJ_ID) == id)
				last = item.get<std::string>(0x10bf73);
		return last == "10";
	})) << last;
}

// The library of script functions is parsed at the first use of the
// language, not at start: whichever request of a fresh server uses it first
// finds every script there, and so do the requests after it.
class FirstUseOfTheLibrary : public Expressions, public ::testing::WithParamInterface<size_t> {
public:
	// A user function that calls scripts calling scripts: its parse error.
	std::string userFunctionError()
	{
		ZtcResult r = add(kFunctions, strField(0xfe0010, "mine") + ", " + strField(kCode, "device_performance()"));
		return r.status == 0 ? functionNamed("mine").get<std::string>(kError) : r.out;
	}
	// A device element's tooltip that calls a script: its shown text (a text
	// that does not parse is shown as written).
	std::string tooltipText()
	{
		if (ztc({kConfig, "--cmd", "0xfe000e", "{" + strField(0x100fce, "[string_size(snmp_uptime())]") + "}"})
				.status != 0)
			return "config refused";
		ZtcResult map = add(kNetMaps, strField(0xfe0010, "m"));
		ZtcResult element = add(kElements,
			u32Field(0x105dc0, map.reply.get<uint32_t>(zt::OBJ_ID)) + ", " + u32Field(0x105dc2, 0) + ", " +
				u32Field(0x105dc3, 0) + ", " + u32Field(0x105dc4, 4000000000u));
		ZtcResult shown = ztc(
			{kElements, "--cmd", "20", "{" + u32Field(0xfe0001, element.reply.get<uint32_t>(zt::OBJ_ID)) + "}"});
		return shown.reply.get<std::string>(zt::OBJ_NAME);
	}

	struct Use {
		const char* name;
		std::string (FirstUseOfTheLibrary::*run)();
		const char* shows;  // with the library complete
	};
	static constexpr Use kUses[] = {
		{"user_function", &FirstUseOfTheLibrary::userFunctionError, ""},
		// No device: no uptime, an empty text.
		{"tooltip", &FirstUseOfTheLibrary::tooltipText, "0"},
	};
};

TEST_P(FirstUseOfTheLibrary, FindsEveryScript)
{
	const size_t first = GetParam();
	EXPECT_EQ((this->*kUses[first].run)(), kUses[first].shows) << kUses[first].name << ", first";
	for (size_t i = 0; i < std::size(kUses); i++) {
		if (i != first) {
			EXPECT_EQ((this->*kUses[i].run)(), kUses[i].shows) << kUses[i].name << ", after";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Uses, FirstUseOfTheLibrary,
	::testing::Range(size_t(0), std::size(FirstUseOfTheLibrary::kUses)),
	[](const ::testing::TestParamInfo<size_t>& info) {
		return std::string(FirstUseOfTheLibrary::kUses[info.param].name);
	});

// The peak resident memory of a process in KiB (VmHWM); 0 when unknown.
uint64_t peakResidentKiB(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("VmHWM:", 0) == 0)
			return std::strtoull(line.c_str() + 6, nullptr, 10);
	return 0;
}

// User functions that each join ten calls of the one before (t) or put
// twenty of them in an array (a): without bounds t6 alone is 128 MB of text
// and a5 3.2 million elements, built several times over. The values stop at their bounds, the text that
// names the bound goes on as any text, and the server's memory stays small.
TEST_F(Expressions, ValuesThatMultiplyStopAtTheirBounds)
{
	auto define = [&](const std::string& name, const std::string& code) {
		ZtcResult r = add(kFunctions, strField(0xfe0010, name) + ", " + strField(kCode, code));
		ASSERT_EQ(r.status, 0) << name << ": " << r.out;
	};
	define("t0", "\"" + std::string(128, 'x') + "\"");
	define("a0", "1");
	for (int i = 1; i <= 6; i++) {
		std::string t = "concatenate(", a = "array(", inner = std::to_string(i - 1) + "()";
		for (int j = 0; j < 20; j++) {
			if (j < 10)
				t += (j ? ", t" : "t") + inner;
			a += (j ? ", a" : "a") + inner;
		}
		define("t" + std::to_string(i), t + ")");
		if (i <= 5)
			define("a" + std::to_string(i), a + ")");
	}
	ASSERT_EQ(ztc({kConfig, "--cmd", "0xfe000e",
					  "{" +
						  strField(0x100fce,
							  "[string_size(t3())] [t4()] [string_size(t5())] [string_size(t6())] [array_size(a3())] "
							  "[a4()] [array_size(a5())]") +
						  "}"})
				  .status,
		0);
	ZtcResult map = add(kNetMaps, strField(0xfe0010, "m"));
	ASSERT_EQ(map.status, 0) << map.out;
	ZtcResult element = add(kElements,
		u32Field(0x105dc0, map.reply.get<uint32_t>(zt::OBJ_ID)) + ", " + u32Field(0x105dc2, 0) + ", " +
			u32Field(0x105dc3, 0) + ", " + u32Field(0x105dc4, 4000000000u));
	ASSERT_EQ(element.status, 0) << element.out;
	ZtcResult shown = ztc(
		{kElements, "--cmd", "20", "{" + u32Field(0xfe0001, element.reply.get<uint32_t>(zt::OBJ_ID)) + "}"});
	ASSERT_EQ(shown.status, 0) << shown.out;
	EXPECT_EQ(shown.reply.get<std::string>(zt::OBJ_NAME), "128000 text too long 130 1300 20 array too long 20");
	EXPECT_LT(peakResidentKiB(wardex->pid()), 200u * 1024) << "KiB at the peak";
}

}  // namespace
}  // namespace wardex::test
