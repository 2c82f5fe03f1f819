// The built-in library: 32 natives with descriptions, 20 scripts that all
// parse once the library is complete, whatever use of the language comes
// first, the parser self-test, and user definitions that keep their names.
#include <unistd.h>

#include <functional>
#include <set>

#include "platform/courier/lstream.h"
#include "server/calc/builtins.h"
#include "server/calc/function_calc.h"
#include "server/calc/function_probe.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

class Builtins : public CalcFixture {};

TEST_F(Builtins, NativesWithDescriptions)
{
	std::mt19937 random;
	auto natives = nativeFunctions(random);
	ASSERT_EQ(natives.size(), 32u);
	EXPECT_EQ(natives.front().name, "concatenate");
	EXPECT_EQ(natives.back().name, "ping");
	std::set<std::string> names;
	for (const NativeFunction& native : natives) {
		EXPECT_FALSE(native.description.empty()) << native.name;
		EXPECT_TRUE(native.calc) << native.name;
		EXPECT_TRUE(language.hasFunction(native.name)) << native.name;
		names.insert(native.name);
	}
	EXPECT_EQ(names.size(), 32u);
}

TEST_F(Builtins, AllTwentyScriptsParse)
{
	const auto& scripts = scriptFunctions();
	ASSERT_EQ(scripts.size(), 20u);
	for (const ScriptFunction& script : scripts) {
		ref<ParsedExpr> parsed = language.parseCached(script.code);
		EXPECT_TRUE(parsed->root) << script.name << ": " << parsed->error;
		EXPECT_TRUE(language.hasFunction(script.name));
	}
}

TEST_F(Builtins, ScriptsComputeTheirTexts)
{
	services.readings = {};
	EXPECT_EQ(valueText("snmp_uptime()"), "Uptime: 1.3.6.1.2.1.1.3.0\r\n");
	EXPECT_EQ(valueText("tal_info()"),
		"Talmor: [Device.TalVersion] ([Device.TalArchitecture]) "
		"[Device.TalPackagesCommaList]\r\n");
	// The SSID read, then the rate read.
	services.readings = {1, 2000};
	EXPECT_EQ(valueText("snmp_wireless_link_rx_rate()"), " (2 kbps)");
}

// True when every function the tree calls, and every function their code
// calls in turn, has code: a call anywhere below would not answer "parse
// failed". why names the first function without code.
bool callsComplete(const ParseNode* node, std::set<const ParseNode*>& seen, std::string& why)
{
	if (!node || !seen.insert(node).second)
		return true;
	if (auto* function = dynamic_cast<const FunctionCalc*>(node->calc.get())) {
		if (!function->code()) {
			why = node->text;
			return false;
		}
		if (!callsComplete(function->code(), seen, why))
			return false;
	}
	for (const ref<ParseNode>& child : node->children)
		if (!callsComplete(child.get(), seen, why))
			return false;
	return true;
}

struct FirstUse {
	const char* name;
	std::function<void(CalcLanguage&, RefObject* device)> use;
};

// The library is parsed when the language is first used: whichever use
// that is, it finds every script, and every script calls complete code.
TEST_F(Builtins, ScriptsAreCompleteForWhicheverUseComesFirst)
{
	const FirstUse uses[] = {
		{"a calculation", [](CalcLanguage& l, RefObject* d) { l.compile(d, nullptr, "device_performance()"); }},
		{"a parse of a typed expression", [](CalcLanguage& l, RefObject*) { l.parseCached("hdd_usage() > 90"); }},
		{"a user function", [](CalcLanguage& l, RefObject*) { l.defineFunction("mine", "cpu_mem_disk()"); }},
		{"a name look-up", [](CalcLanguage& l, RefObject*) { l.hasFunction("mem_size"); }},
		{"the grammar", [](CalcLanguage& l, RefObject*) { l.grammar(); }},
		{"a native added", [](CalcLanguage& l, RefObject*) { l.addNative("extra", new FunctionCalc(nullptr)); }},
		{"a function removed", [](CalcLanguage& l, RefObject*) { l.undefineFunction("nothere"); }},
		{"a function probe",
			[](CalcLanguage& l, RefObject* d) {
				evaluateFunctionProbe(l, nullptr, d, {"cpu_usage_available()", "\"\"", "cpu_usage()"},
					[](const std::string&, bool, double) {});
			}},
	};
	for (const FirstUse& first : uses) {
		SCOPED_TRACE(first.name);
		CalcLanguage fresh{&services};
		zt::LogCapture quiet;
		fresh.createBuiltins();
		first.use(fresh, device.get());
		for (const ScriptFunction& script : scriptFunctions()) {
			ASSERT_TRUE(fresh.hasFunction(script.name)) << script.name;
			EXPECT_EQ(fresh.functionError(script.name), "") << script.name;
			ref<ParsedExpr> call = fresh.parseCached(std::string(script.name) + "()");
			std::set<const ParseNode*> seen;
			std::string why;
			EXPECT_TRUE(callsComplete(call->root.get(), seen, why)) << script.name << " reaches " << why;
		}
		ref<CompiledExpr> compiled = fresh.compile(device.get(), link.get(), "device_performance()");
		EXPECT_EQ(next(*compiled).toText(), "cpu: 45% \r\n");
	}
}

// Two servers in one process each own a language: draws in one leave the
// other's sequence where it was.
TEST_F(Builtins, EachLanguageDrawsFromItsOwnRandomSource)
{
	CalcLanguage other{&services};
	::testing::internal::CaptureStdout();
	other.createBuiltins();
	::testing::internal::GetCapturedStdout();
	language.seedRandom(17);
	other.seedRandom(17);
	CalcValue first = value("rand()");
	CalcValue second = value("rand()");
	EXPECT_NE(first.number, second.number);
	ref<CompiledExpr> compiled = other.compile(device.get(), link.get(), "rand()");
	EXPECT_EQ(next(*compiled).number, first.number);
}

TEST(SelfTest, WritesItsLineAndPassesOnTheLibrary)
{
	CalcServices services;
	CalcLanguage language(&services);
	zt::LogCapture log;
	language.createBuiltins();
	EXPECT_EQ(log.lines(zt::LogLevel::Debug), std::vector<std::string>{"testFunctions"});
	EXPECT_TRUE(log.lines(zt::LogLevel::Info).empty()) << "an internal step is no news at the default level";
}

TEST(SelfTestDeathTest, StopsWhenTheLibraryLacksAFunction)
{
	ExprGrammar withoutFunctions;
	// The report goes to standard output; the death test reads standard error.
	EXPECT_DEATH(
		{
			dup2(2, 1);
			testFunctions(withoutFunctions);
		},
		"ASSERT e failed in void test::testFunctions\\(Functions\\*\\) at test/function:15");
}

TEST(Builtins_, UserDefinitionKeepsTheName)
{
	CalcServices services;
	CalcLanguage language(&services);
	language.defineFunction("cpu_usage", "42");
	::testing::internal::CaptureStdout();
	language.createBuiltins();
	::testing::internal::GetCapturedStdout();
	ref<CompiledExpr> compiled = language.compile(nullptr, nullptr, "cpu_usage()");
	CalcValue got;
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { got = v; });
	EXPECT_EQ(got.number, 42);
}

TEST_F(Builtins, RandomIsRepeatableWithAFixedSeed)
{
	language.seedRandom(17);
	CalcValue first = value("rand()");
	language.seedRandom(17);
	CalcValue again = value("rand()");
	EXPECT_EQ(first.number, again.number);
	EXPECT_GE(first.number, 0);
	EXPECT_LE(first.number, 1);
}

}  // namespace
}  // namespace calctest
