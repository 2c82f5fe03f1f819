// Evaluations: shared by the users of one text for one device and link,
// listeners served once per run, answers that come later, rebinding when
// the function table changes, and the parse cache behind it all.
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

class Evaluations : public CalcFixture {};

TEST_F(Evaluations, ParseFailedIsDeliveredAtOnce)
{
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "1 +");
	int calls = 0;
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) {
		++calls;
		EXPECT_EQ(v.toText(), "parse failed");
	});
	EXPECT_EQ(calls, 1);
}

TEST_F(Evaluations, ListenersOfOneRunShareOneLaterAnswer)
{
	services.deferred = true;
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "concatenate(oid(\"x\"), \"!\")");
	std::vector<std::string> delivered;
	ListenerHandle first = compiled->evaluate([&](const CalcValue& v) { delivered.push_back("a" + v.toText()); });
	ListenerHandle second = compiled->evaluate([&](const CalcValue& v) { delivered.push_back("b" + v.toText()); });
	EXPECT_TRUE(delivered.empty());
	EXPECT_EQ(services.calls, 1);
	services.releaseAll();
	EXPECT_EQ(delivered, (std::vector<std::string>{"ax!", "bx!"}));
}

TEST_F(Evaluations, DroppedHandleIsNotCalled)
{
	services.deferred = true;
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "oid(\"x\")");
	int calls = 0;
	{
		ListenerHandle handle = compiled->evaluate([&](const CalcValue&) { ++calls; });
	}
	// The question went out and its answer comes: only nobody is told.
	ASSERT_EQ(services.pending.size(), 1u);
	services.releaseAll();
	EXPECT_EQ(calls, 0);
}

TEST_F(Evaluations, RebindJoinsTheRequestInFlight)
{
	services.deferred = true;
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "oid(\"x\")");
	std::vector<std::string> delivered;
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered.push_back(v.toText()); });
	// A change of the function table rebinds every evaluation: the waiting
	// listener gets a new run, which waits for the same question in flight;
	// the old run is not called back.
	language.defineFunction("f", "1");
	EXPECT_EQ(services.calls, 1);
	services.releaseAll();
	EXPECT_EQ(delivered, (std::vector<std::string>{"x"}));
}

TEST_F(Evaluations, AnswerAfterTheExpressionWentIsDropped)
{
	services.deferred = true;
	{
		ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "oid(\"x\") + 1");
		ListenerHandle handle = compiled->evaluate([](const CalcValue&) { FAIL(); });
	}
	ASSERT_EQ(services.pending.size(), 1u) << "the question went out before the expression went";
	services.releaseAll();
}

TEST_F(Evaluations, ListenerMayDropTheLastHolder)
{
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "2 * 3");
	CalcValue got;
	ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) {
		got = v;
		compiled = nullptr;
	});
	EXPECT_EQ(got.number, 6);
}

TEST_F(Evaluations, ParseCacheHoldsTextsWhileUsed)
{
	size_t before = language.cachedTexts();
	ref<ParsedExpr> first = language.parseCached("1 + 41");
	EXPECT_EQ(language.parseCached("1 + 41").get(), first.get());
	EXPECT_EQ(language.cachedTexts(), before + 1);
	first = nullptr;
	EXPECT_EQ(language.cachedTexts(), before);
}

TEST_F(Evaluations, ContextsPerDeviceAndLink)
{
	ref<RefObject> other(new RefObject);
	ref<CompiledExpr> a = language.compile(device.get(), link.get(), "1");
	ref<CompiledExpr> b = language.compile(other.get(), link.get(), "1");
	ref<CompiledExpr> c = language.compile(device.get(), nullptr, "1");
	EXPECT_NE(a->context(), b->context());
	EXPECT_NE(a->context(), c->context());
	EXPECT_EQ(language.liveContexts(), 3u);
	b = nullptr;
	c = nullptr;
	EXPECT_EQ(language.liveContexts(), 1u);
}

TEST_F(Evaluations, ContextWithoutLinkOrDevice)
{
	ref<CompiledExpr> compiled = language.compile(nullptr, nullptr,
		"concatenate(link_index(), device_property(\"Name\"))");
	EXPECT_EQ(next(*compiled).toText(), "0");
}

TEST_F(Evaluations, TwoCallsOfAScriptJoinItsRunInTheContext)
{
	services.deferred = true;
	services.readings = {100, 150};
	language.defineFunction("counted", "diff32(oid(\"c\"))");
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "concatenate(counted(), counted())");
	std::string delivered;
	for (const char* expected : {"00", "5050"}) {
		ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered = v.toText(); });
		EXPECT_EQ(services.pending.size(), 1u);
		services.releaseAll();
		EXPECT_EQ(delivered, expected);
		afterAnswerTime();
	}
}

TEST_F(Evaluations, UserFunctionsFollowTheirDefinitions)
{
	ref<CompiledExpr> caller = language.compile(device.get(), link.get(), "f() * 10");
	EXPECT_EQ(caller->parsed->error, "undefined function f");
	EXPECT_EQ(next(*caller).toText(), "parse failed");

	language.defineFunction("f", "1 + 1");
	EXPECT_EQ(next(*caller).number, 20);
	language.defineFunction("f", "3");
	EXPECT_EQ(next(*caller).number, 30);

	ref<ParsedExpr> dangling = language.defineFunction("f", "1 +");
	EXPECT_EQ(dangling->error, "");
	EXPECT_EQ(next(*caller).number, 0);  // "parse failed" read as a number
	EXPECT_EQ(valueText("f()"), "parse failed");
	EXPECT_EQ(language.defineFunction("g", "nothere()")->error, "undefined function nothere");
	EXPECT_EQ(valueText("f(1)"), "error: too many parameters (1 > 0) for f");

	language.undefineFunction("f");
	EXPECT_EQ(caller->parsed->error, "undefined function f");
	EXPECT_EQ(next(*caller).toText(), "parse failed");
}

// A caller's code parsed before its callee's (texts are parsed again in
// their byte order) still calls the callee's new definition: every edit
// reaches the functions that call the edited one, at any depth.
TEST_F(Evaluations, CallersTakeTheNewDefinitionWhateverTheOrderOfTheirCodes)
{
	language.defineFunction("z", "1");
	language.defineFunction("b", "z()");
	language.defineFunction("a", "b()");
	ref<CompiledExpr> caller = language.compile(device.get(), link.get(), "a()");
	EXPECT_EQ(next(*caller).toText(), "1");
	struct Case {
		const char* what;
		std::function<void()> edit;
		const char* shown;
	};
	const Case cases[] = {
		{"code changed", [&] { language.defineFunction("z", "2"); }, "2"},
		{"removed", [&] { language.undefineFunction("z"); }, "parse failed"},
		{"added again", [&] { language.defineFunction("z", "3"); }, "3"},
	};
	for (const Case& c : cases) {
		c.edit();
		afterAnswerTime();
		EXPECT_EQ(next(*caller).toText(), c.shown) << c.what;
		EXPECT_EQ(valueText("a()"), c.shown) << c.what;
	}
}

// A function that reaches itself could never answer (no arguments end the
// calls): its calls answer "parse failed" and its error says why.
TEST_F(Evaluations, AFunctionThatCallsItselfAnswersParseFailed)
{
	language.defineFunction("f", "f() + 1");
	EXPECT_EQ(language.functionError("f"), "recursive function f");
	EXPECT_EQ(valueText("f()"), "parse failed");
	language.defineFunction("g", "h()");
	EXPECT_EQ(language.functionError("g"), "undefined function h");
	language.defineFunction("h", "g() * 2");
	EXPECT_EQ(language.functionError("g"), "recursive function g");
	EXPECT_EQ(language.functionError("h"), "recursive function h");
	EXPECT_EQ(valueText("h()"), "parse failed");
	language.defineFunction("h", "4");
	EXPECT_EQ(language.functionError("g"), "");
	EXPECT_EQ(valueText("g()"), "4");
}

}  // namespace
}  // namespace calctest
