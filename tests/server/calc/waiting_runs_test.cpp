// Runs that wait for services: while an answer is out, an evaluation keeps
// the answers that came, not the states of its expression, and the run that
// starts again once they came gives what an answer at once would have given,
// asking no service twice.
#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/calc/paused_run.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

class WaitingRuns : public CalcFixture {
protected:
	// The value of text for a device whose services answer at once, and the
	// services it asked.
	std::string answeredAtOnce(const std::string& text, int& asked)
	{
		ref<RefObject> other(new RefObject);
		ref<CompiledExpr> compiled = language.compile(other.get(), link.get(), text);
		services.calls = 0;
		std::string value = next(*compiled).toText();
		asked = services.calls;
		return value;
	}
};

TEST_F(WaitingRuns, AWaitingRunHoldsNoStatesAndEndsAsAnAnswerAtOnce)
{
	struct Case {
		const char* text;
		int calls;  // the services asked; -1: as many as answering at once asks
	};
	const Case cases[] = {
		{"oid(\"1.3.6.1.2.1.1.5.0\")", -1},
		{"concatenate(oid(\"a\"), \"|\", oid(\"b\"), \"|\", oid(\"a\"))", -1},
		// A read whose OID is the answer of another, asked once that came.
		// Neither is kept: the run takes both from what it waited for, where
		// answering at once asks the first again for the second call.
		{"concatenate(oid(\"x\", 0), \"|\", oid(concatenate(oid(\"x\", 0), \".1\"), 0))", 2},
		{"if(string_size(oid(\"x\")) > 0, oid(\"y\"), \"none\")", -1},
		{"cpu_usage()", -1},
		{"mem_usage()", -1},
		{"device_performance()", -1},
	};
	for (const Case& c : cases) {
		const char* text = c.text;
		SCOPED_TRACE(text);
		int askedAtOnce = 0;
		const std::string expected = answeredAtOnce(text, askedAtOnce);
		services.deferred = true;
		services.calls = 0;
		const size_t statesBefore = CalcState::liveStates();
		ref<RefObject> waiting(new RefObject);
		ref<CompiledExpr> compiled = language.compile(waiting.get(), link.get(), text);
		std::vector<std::string> delivered;
		ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered.push_back(v.toText()); });
		// Answers come in waves: a read that needs another's answer is asked
		// once that came.
		while (!services.pending.empty()) {
			EXPECT_EQ(CalcState::liveStates(), statesBefore) << "states held while answers are out";
			EXPECT_GT(PausedRun::livePaused(), 0u);
			EXPECT_TRUE(delivered.empty());
			services.releaseAll();
		}
		EXPECT_EQ(delivered, std::vector<std::string>{expected});
		EXPECT_EQ(services.calls, c.calls < 0 ? askedAtOnce : c.calls) << "each question once";
		EXPECT_EQ(PausedRun::livePaused(), 0u);
		EXPECT_EQ(CalcState::liveStates(), statesBefore);
		services.deferred = false;
	}
}

// The states of a function's code are built once: its evaluations in other
// contexts, each waiting for its answers and then running again, run in the
// same states, whose values they do not see. Each device's value is what
// answering at once gives it, its SNMP answering or silent.
TEST_F(WaitingRuns, FunctionsRunInTheStatesOfTheirLastEvaluation)
{
	constexpr size_t kDevices = 5;
	struct Case {
		const char* text;
		bool silent;
		uint64_t labelStates;  // the text's own nodes, built for each of its two runs
	};
	const Case cases[] = {
		{"device_performance()", false, 2},
		{"device_performance()", true, 2},
		{"concatenate(mem_usage(), \"|\", hdd_usage())", false, 8},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.text) + (c.silent ? " silent" : " answering"));
		services.snmpSilent = c.silent;
		int asked = 0;
		const std::string expected = answeredAtOnce(c.text, asked);
		services.deferred = true;
		std::vector<ref<RefObject>> devices = newDevices(kDevices);
		for (size_t i = 0; i < kDevices; ++i) {
			const uint64_t builtBefore = CalcState::statesBuilt();
			ref<CompiledExpr> compiled = language.compile(devices[i].get(), nullptr, c.text);
			std::vector<std::string> delivered;
			ListenerHandle handle = compiled->evaluate([&](const CalcValue& v) { delivered.push_back(v.toText()); });
			while (!services.pending.empty())
				services.releaseAll();
			EXPECT_EQ(delivered, std::vector<std::string>{expected}) << "device " << i;
			if (i > 0) {
				EXPECT_EQ(CalcState::statesBuilt() - builtBefore, c.labelStates) << "device " << i;
			}
		}
		services.deferred = false;
	}
	services.snmpSilent = false;
}

// A tree with a counter memory stays whole while it waits: its memory
// belongs to the node.
TEST_F(WaitingRuns, ACounterKeepsItsTreeWhileItWaits)
{
	services.deferred = true;
	services.readings = {100, 250};
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "diff32(oid(\"1.3.6.1.2.1.2.2.1.10.1\"))");
	std::vector<std::string> delivered;
	ListenerHandle first = compiled->evaluate([&](const CalcValue& v) { delivered.push_back(v.toText()); });
	EXPECT_TRUE(compiled->holdsTree());
	EXPECT_FALSE(compiled->paused());
	services.releaseAll();
	afterAnswerTime();
	ListenerHandle second = compiled->evaluate([&](const CalcValue& v) { delivered.push_back(v.toText()); });
	services.releaseAll();
	ASSERT_EQ(delivered.size(), 2u);
	EXPECT_EQ(delivered[1], "150");
}

// A run that waits delivers to every listener that came meanwhile, and a
// listener that left is not called.
TEST_F(WaitingRuns, ListenersThatComeWhileARunWaitsShareIt)
{
	services.deferred = true;
	ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), "concatenate(cpu_usage(), \"%\")");
	std::vector<std::string> delivered;
	ListenerHandle first = compiled->evaluate([&](const CalcValue& v) { delivered.push_back("a" + v.toText()); });
	EXPECT_TRUE(compiled->paused());
	ListenerHandle leaving = compiled->evaluate([&](const CalcValue& v) { delivered.push_back("b" + v.toText()); });
	ListenerHandle second = compiled->evaluate([&](const CalcValue& v) { delivered.push_back("c" + v.toText()); });
	leaving = {};
	const int asked = services.calls;
	services.releaseAll();
	EXPECT_EQ(services.calls, asked);
	EXPECT_EQ(delivered, (std::vector<std::string>{"a45%", "c45%"}));
	EXPECT_FALSE(compiled->paused());
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// A store's silent devices all wait for their first round's reads at once
// (and again whenever their failures run out): what each device's default
// label holds meanwhile is what the server's heap must have room for.
TEST_F(WaitingRuns, ADeviceWhoseLabelWaitsHoldsAFewKilobytes)
{
	services.neverAnswers = true;
	constexpr size_t kDevices = 200;
	std::vector<ref<RefObject>> devices = newDevices(kDevices);
	std::vector<ref<CompiledExpr>> labels;
	std::vector<ListenerHandle> waiting;
	labels.push_back(language.compile(devices.front().get(), nullptr, "device_performance()"));  // the scripts parsed
	waiting.reserve(kDevices);
	waiting.push_back(labels.back()->evaluate([](const CalcValue&) {}));
	labels.reserve(kDevices);
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	const size_t before = heapFigures().inUse;
	const int askedBefore = services.calls;
	for (size_t i = 1; i < kDevices; ++i) {
		labels.push_back(language.compile(devices[i].get(), nullptr, "device_performance()"));
		waiting.push_back(labels.back()->evaluate([](const CalcValue&) {}));
	}
	const size_t perDevice = (heapFigures().inUse - before) / (kDevices - 1);
	EXPECT_EQ(services.calls - askedBefore, askedBefore * int(kDevices - 1)) << "each device waits for its reads";
	EXPECT_LE(perDevice, 14336u);
}
#endif

}  // namespace
}  // namespace calctest
