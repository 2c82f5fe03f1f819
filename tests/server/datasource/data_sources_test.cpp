// Data sources over a real chart manager on "wardex.db": applying a source
// (keep times, evaluation timer), samples and their last-value text, the gap
// a disabled source leaves, refusals, removal, one series per owner, and
// function sources over the real expression language.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/datasource/data_sources.h"
#include "server/datasource/function_sources.h"
#include "server/db/database.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/server/calc/calc_fixture.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

using zt::message;

constexpr uint32_t kDataSourcesNumber = 41;

// Stands in for the expression engine: each evaluation yields the next value.
class RecordingEvaluator : public SourceEvaluator {
public:
	void compile(DataSourceWork&) override { ++compiles; }
	void evaluate(DataSourceWork& source) override
	{
		// Counted even when values has run out; no sample is added then, so a test that leaves
		// values empty gets no rows from the timer.
		++evaluations;
		if (next < values.size())
			source.addValue(uint32_t(zt::wallSeconds()), values[next++]);
	}
	void drop(DataSourceWork&) override { ++drops; }

	int compiles = 0, evaluations = 0, drops = 0;
	std::vector<double> values;
	size_t next = 0;
};

// Builds a client's message from a default DataSource changed by fill. The id is removed so that
// an add gets one assigned and setSource can insert its own.
message fields(const std::function<void(DataSource&)>& fill, const std::string& name = "Load")
{
	ref<DataSource> object(new DataSource);
	object->name = name;
	fill(*object);
	message m;
	object->save(m, MASK_CLIENT);
	m.remove(zt::OBJ_ID);
	return m;
}

class DataSourcesTest : public maptest::MapTest {
protected:
	void SetUp() override
	{
		previous_ = zt::getRunner();
		zt::setRunner(&runner);
		database = std::make_unique<ServerDatabase>(&runner);
		ASSERT_TRUE(database->open(root.path()));
		database->startCommitTimer();
		charts = new ChartManager(*database, 0, &runner);
		sources = std::make_unique<SrvDataSources>(*charts, evaluator);
		sources->id = kDataSourcesNumber;
		sources->setServices(mapServices);
		// Only the ten-minute entry is configured, to 86400 s; the others stay at ChartKeepTimes'
		// own defaults.
		ChartKeepTimes defaults;
		defaults.seconds[kChart10Min] = 86400;
		sources->setDefaultKeepTimes(defaults);
	}
	void TearDown() override
	{
		// The map uses the chart manager, which uses the database, so they go in that order. Doing
		// it here also ends the map while a derived fixture's evaluator is alive, as derived
		// members are destroyed before these.
		sources.reset();
		charts = nullptr;
		database.reset();
		zt::setRunner(previous_);
	}

	uint32_t now() const { return uint32_t(zt::wallSeconds()); }
	message addSource(const message& m) { return sources->cmdAddObj(maptest::request(zt::CMD_ADDOBJ, m)); }
	DataSourceWork* added(const std::function<void(DataSource&)>& fill, const std::string& name = "Load")
	{
		// The pointer returned belongs to the map, so tests copy the id before chartRows or
		// closeStore destroys the map.
		message reply = addSource(fields(fill, name));
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return sources->work(reply.get<uint32_t>(zt::OBJ_ID));
	}
	message setSource(uint32_t id, message m)
	{
		m.insert(zt::OBJ_ID, id);
		return sources->cmdSetObj(maptest::request(zt::CMD_SETOBJ, m), id);
	}
	// "offset|value" rows of source in table, offsets from start; the
	// database is closed first so every write is on disk.
	std::string chartRows(const std::string& table, uint32_t source, uint32_t start)
	{
		// Ends the map and chart manager too, so this comes after a test's last use of either;
		// further rows are read straight from the file.
		closeStore();
		return storedRows(table, source, start);
	}
	void closeStore()
	{
		sources.reset();
		charts = nullptr;
		database->close();
	}
	std::string storedRows(const std::string& table, uint32_t source, uint32_t start)
	{
		// The key holds the source id in its upper 32 bits and the time in its lower 32, which
		// 4294967295 (0xffffffff) masks out. A value of source 3 at start + 10 reads back as
		// "10|value"; a NULL value prints as nothing, as in "-1|".
		return wardex::test::sqliteCli(root.path() + "/wardex.db",
			"SELECT (sourceIDandTime & 4294967295) - " + std::to_string(start) + ", value FROM " + table +
				" WHERE sourceIDandTime >> 32 = " + std::to_string(source) + " ORDER BY sourceIDandTime;");
	}

	wardex::test::TestRoot root;
	zt::LogCapture log;  // the database's own log, kept out of the test output
	zt::ThinRunner runner;
	std::unique_ptr<ServerDatabase> database;
	ref<ChartManager> charts;
	RecordingEvaluator engine;
	SourceEvaluator* evaluator = &engine;  // what the map is built with
	std::unique_ptr<SrvDataSources> sources;

private:
	zt::ThinRunner* previous_ = nullptr;
};

TEST_F(DataSourcesTest, AddingAppliesTheSourceByTypeAndState)
{
	struct Case {
		const char* label;
		uint32_t type;
		bool enabled;
		bool compiled, evaluating;
	};
	// Only an enabled function source is compiled; an enabled SNMP source is evaluated without
	// compiling, and a builtin one gets neither.
	const Case cases[] = {
		{"function", DataSourceWork::kFunction, true, true, true},
		{"snmp oid", DataSourceWork::kSnmpOid, true, false, true},
		{"builtin", DataSourceWork::kBuiltin, true, false, false},
		{"disabled function", DataSourceWork::kFunction, false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		DataSourceWork* source = added(
			[&](DataSource& d) {
				d.type = c.type;
				d.enabled = c.enabled;
				d.keepTimeRaw = 600;
			},
			c.label);
		ASSERT_NE(source, nullptr);
		// Every source is charted: own raw keep time, the configured rest.
		ASSERT_TRUE(charts->hasSource(source->id));
		const ChartKeepTimes* keep = charts->keepTimes(source->id);
		EXPECT_EQ(keep->seconds[kChartRaw], 600u);
		EXPECT_EQ(keep->seconds[kChart10Min], 86400u);
		EXPECT_EQ(keep->seconds[kChart1Day], ChartKeepTimes().seconds[kChart1Day]);
		EXPECT_EQ(source->isCompiled(), c.compiled);
		EXPECT_EQ(source->isEvaluating(), c.evaluating);
	}
	EXPECT_EQ(engine.compiles, 1);
}

TEST_F(DataSourcesTest, AFunctionSourceIsEvaluatedAtOnceThenEveryIntervalAndKeepsItsLastValue)
{
	// One value per step. kChartNoValue leaves an empty text but still moves lastValueTime to that
	// step's second.
	engine.values = {4, 0.5, 1e-7, kChartNoValue, 2500000};
	const uint32_t start = now();
	DataSourceWork* source = added([](DataSource& d) { d.functionInterval = 10; });
	const uint32_t id = source->id;
	const char* texts[] = {"4", "0.5", "1E-07", "", "2.5E+06"};
	// The first pass checks before the clock moves, so it sees the evaluation made by the add
	// itself; each 10000 ms advance then fires the 10 s timer once.
	for (const char* text : texts) {
		EXPECT_EQ(source->lastValue, text);
		EXPECT_EQ(source->lastValueTime, now());
		clock.advance(10000);
	}
	// One evaluation at the add plus five timer steps. The sixth finds values used up, so there is
	// no row at 50; the no-value step at 30 shows only as the NULL row at 39, a second before the
	// value at 40.
	EXPECT_EQ(engine.evaluations, 6);
	// The gap breaks the line: a NULL row just before the value after it.
	EXPECT_EQ(chartRows("chart_values_raw", id, start), "-1|\n0|4\n10|0.5\n20|1.0e-07\n39|\n40|2500000\n");
}

TEST_F(DataSourcesTest, DisablingWritesAGapAndStopsTheSource)
{
	// The engine has no values here and the clock stands still, so the rows come from the addValue
	// calls and carry the times passed in.
	const uint32_t start = now();
	DataSourceWork* source = added([](DataSource& d) { d.functionInterval = 10; });
	const uint32_t id = source->id;
	source->addValue(start + 1, 7);

	ASSERT_FALSE(zt::isError(setSource(id, fields([](DataSource& d) { d.enabled = false; }))));
	EXPECT_FALSE(source->isEvaluating());
	EXPECT_FALSE(source->isCompiled());
	EXPECT_EQ(engine.drops, 1);
	// Samples of a disabled source are ignored.
	source->addValue(start + 3, 9);
	// The 9 offered at start + 3 must leave no trace: text and time remain those of the 7, and the
	// table has no row at 3.
	EXPECT_EQ(source->lastValue, "7");
	EXPECT_EQ(source->lastValueTime, start + 1);

	// An empty fill sends a default source, which is enabled, so this switches it on again. The
	// value at 5 then brings the NULL row at 4.
	ASSERT_FALSE(zt::isError(setSource(id, fields([](DataSource&) {}))));
	EXPECT_TRUE(source->isEvaluating());
	source->addValue(start + 5, 8);
	// Without the gap the line would run straight from 7 to 8.
	EXPECT_EQ(chartRows("chart_values_raw", id, start), "0|\n1|7\n4|\n5|8\n");
}

TEST_F(DataSourcesTest, AZeroIntervalIsRefusedAndLeavesTheSourceRunning)
{
	auto zero = [](DataSource& d) { d.functionInterval = 0; };
	EXPECT_EQ(zt::getErrorText(addSource(fields(zero))), "error");
	EXPECT_EQ(sources->size(), 0u);

	DataSourceWork* source = added([](DataSource& d) { d.functionInterval = 10; });
	// A refused change must not be half applied: the old interval of 10 and the running timer both
	// stay.
	EXPECT_EQ(zt::getErrorText(setSource(source->id, fields(zero))), "error");
	EXPECT_EQ(source->functionInterval, 10u);
	EXPECT_TRUE(source->isEvaluating());
}

TEST_F(DataSourcesTest, RemovingAFunctionSourceForgetsItsValues)
{
	const uint32_t start = now();
	DataSourceWork* kept = added([](DataSource&) {}, "Kept");
	DataSourceWork* gone = added([](DataSource&) {}, "Gone");
	// Copied now, because gone must not be used after its removal, nor kept after chartRows closes
	// the map.
	const uint32_t keptId = kept->id, goneId = gone->id;
	kept->addValue(start + 1, 1);
	gone->addValue(start + 1, 2);

	message m;
	m.insert(zt::OBJ_ID, goneId);
	ASSERT_FALSE(zt::isError(sources->cmdRemoveObj(maptest::request(zt::CMD_REMOVEOBJ, m), goneId)));
	EXPECT_FALSE(charts->hasSource(goneId));
	EXPECT_EQ(engine.drops, 1);
	EXPECT_EQ(chartRows("chart_values_raw", goneId, start), "");
	// Two rows remain for the kept source: the gap row at start and its value at start + 1.
	EXPECT_EQ(
		wardex::test::sqliteCli(root.path() + "/wardex.db",
			"SELECT count(*) FROM chart_values_raw WHERE sourceIDandTime >> 32 = " + std::to_string(keptId) + ";"),
		"2\n");
}

TEST_F(DataSourcesTest, EachOwnerWritesItsOwnSeries)
{
	EXPECT_EQ(sources->getSource(BADID, 500), nullptr);
	EXPECT_EQ(sources->getSource(9999, 500), nullptr);

	DataSourceWork* shared = added(
		[](DataSource& d) {
			d.type = DataSourceWork::kBuiltin;
			d.unit = "s";
		},
		"ping @ core");
	const uint32_t sharedId = shared->id;
	EXPECT_EQ(shared->ownerID, BADID);

	// The first owner to ask takes the source.
	EXPECT_EQ(sources->getSource(sharedId, 500), shared);
	EXPECT_EQ(shared->ownerID, 500u);

	// A second owner gets a copy, so two owners never write into one series. It takes over name,
	// unit and type but has its own id, owner and chart entry.
	DataSourceWork* clone = sources->getSource(sharedId, 501);
	EXPECT_EQ(log.lines(zt::LogLevel::Warning),
		std::vector<std::string>{
			"cloning data source, because of multiple owners " + std::to_string(sharedId) + " 500 501 ping @ core"});
	ASSERT_NE(clone, nullptr);
	EXPECT_NE(clone->id, sharedId);
	EXPECT_EQ(clone->name, "ping @ core");
	EXPECT_EQ(clone->unit, "s");
	EXPECT_EQ(clone->type, DataSourceWork::kBuiltin);
	EXPECT_EQ(clone->ownerID, 501u);
	EXPECT_TRUE(charts->hasSource(clone->id));
	EXPECT_EQ(sources->work(clone->id), clone);

	// Each keeps its own afterwards.
	EXPECT_EQ(sources->getSource(sharedId, 500), shared);
	// Owner 501 now has to ask with the clone's id; asking with the matching owner returns the
	// same object and copies nothing.
	EXPECT_EQ(sources->getSource(clone->id, 501), clone);
	EXPECT_EQ(shared->ownerID, 500u);
}

TEST_F(DataSourcesTest, ANewSourceIsABuiltinOneAppliedAtOnce)
{
	// No client message is involved: the call itself sets type and owner, enters the source in the
	// charts and stores its row.
	DataSourceWork* source = sources->newSource("eth0 @ edge tx", "bit/s", 700);
	ASSERT_NE(source, nullptr);
	EXPECT_NE(source->id, BADID);
	EXPECT_EQ(source->type, DataSourceWork::kBuiltin);
	EXPECT_EQ(source->ownerID, 700u);
	EXPECT_TRUE(charts->hasSource(source->id));
	EXPECT_FALSE(source->isEvaluating());
	EXPECT_TRUE(rows.has(source->id));
}

TEST_F(DataSourcesTest, NameAndUnitAreStoredOnlyWhenTheyChange)
{
	DataSourceWork* source = sources->newSource("http @ web", "s", 800);
	// Taken after newSource, so the store made by creating the source is not counted.
	const size_t stores = rows.storeCount();
	struct Case {
		const char* name;
		const char* unit;
		bool changed;
	};
	// Each case starts from what the one before left: the second changes only the name, the third
	// only the unit, and the fourth repeats the third, which makes two stores in all.
	const Case cases[] = {
		{"http @ web", "s", false},
		{"http @ www", "s", true},
		{"http @ www", "ms", true},
		{"http @ www", "ms", false},
	};
	size_t expected = stores;
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.name) + " " + c.unit);
		EXPECT_EQ(source->setNameAndUnit(c.name, c.unit), c.changed);
		expected += c.changed ? 1 : 0;
		EXPECT_EQ(rows.storeCount(), expected);
		EXPECT_EQ(source->name, c.name);
		EXPECT_EQ(source->unit, c.unit);
	}
}

// --- function sources over the real expression language ---

class FunctionSourcesTest : public DataSourcesTest {
protected:
	FunctionSourcesTest()
	{
		::testing::internal::CaptureStdout();  // the parser's self-test line
		language.createBuiltins();
		::testing::internal::GetCapturedStdout();
		// SetUp runs after this constructor and builds the map with *evaluator, so the map gets
		// functions instead of the recording engine.
		evaluator = &functions;
	}

	DataSourceWork* functionSource(const std::string& code)
	{
		return added(
			[&](DataSource& d) {
				d.type = DataSourceWork::kFunction;
				d.functionDevice = kDevice;
				d.functionCode = code;
				d.functionInterval = 10;
			},
			code);
	}

	// Just an id for the compile callback to note; the expression is compiled against the bare
	// device object below.
	static constexpr uint32_t kDevice = 10500;
	calctest::FakeServices services;
	CalcLanguage language{&services};
	ref<RefObject> device{new RefObject};
	std::vector<uint32_t> compiledFor;  // the device ids asked for
	// Declared last because its callback uses language, device and compiledFor: members are
	// destroyed in reverse order, so those outlive it.
	FunctionSources functions{[this](uint32_t deviceId, const std::string& code) {
		compiledFor.push_back(deviceId);
		return language.compile(device.get(), nullptr, code);
	}};
};

// Each step records the value's number: a text the number it starts with, a
// code that does not parse ("parse failed") 0, a rate 0 at its first step.
// (A series starts with the chart manager's gap row a second before.)
TEST_F(FunctionSourcesTest, EachStepRecordsTheExpressionsNumberAsAChartRow)
{
	// Used by the rate case alone, one reading per step. Its expected rows are the later readings
	// divided by the 10 s step, 300 / 10 = 30 and 600 / 10 = 60, not the differences between
	// readings.
	services.readings = {100, 300, 600};
	struct Case {
		const char* code;
		const char* rows;
	};
	const Case cases[] = {
		{"2 + 2", "-1|\n0|4\n10|4\n20|4\n"},
		{"\"12 apples\"", "-1|\n0|12\n10|12\n20|12\n"},
		{"1 +", "-1|\n0|0\n10|0\n20|0\n"},
		{"rate(oid(\"1.3.6.1.2.1.2.2.1.10.1\"))", "-1|\n0|0\n10|30\n20|60\n"},
	};
	const uint32_t start = now();
	std::vector<uint32_t> ids;
	for (const Case& c : cases)
		ids.push_back(functionSource(c.code)->id);
	clock.advance(10000);
	clock.advance(10000);
	EXPECT_EQ(sources->work(ids[3])->lastValue, "60");
	// One compile per source, each with its functionDevice; the later steps reuse the compiled
	// code.
	EXPECT_EQ(compiledFor, std::vector<uint32_t>(std::size(cases), kDevice));

	// Closed once for all four series and then read with storedRows, as chartRows would close
	// again on every pass.
	closeStore();
	for (size_t i = 0; i < ids.size(); i++)
		EXPECT_EQ(storedRows("chart_values_raw", ids[i], start), cases[i].rows) << cases[i].code;
}

// A step that comes while the previous evaluation still waits for its
// answer joins it: one request, one value.
TEST_F(FunctionSourcesTest, ASlowEvaluationIsJoinedNotStartedAgain)
{
	// Answers are held until releaseAll, so the steps at 0, 10 and 20 all meet the same pending
	// request.
	services.deferred = true;
	services.readings = {42, 43};
	const uint32_t start = now();
	DataSourceWork* source = functionSource("oid(\"1.3.6.1.2.1.1.3.0\")");
	const uint32_t id = source->id;
	clock.advance(10000);
	clock.advance(10000);
	EXPECT_EQ(services.calls, 1);
	EXPECT_EQ(source->lastValue, "");

	// The sample carries the time its answer arrives, start + 20, not that of the step that asked,
	// so the gap row stands at 19. The second reading, 43, stays unused.
	services.releaseAll();
	EXPECT_EQ(source->lastValue, "42");
	EXPECT_EQ(chartRows("chart_values_raw", id, start), "19|\n20|42\n");
}

// Changing or removing a source lets go of its compiled code.
TEST_F(FunctionSourcesTest, ARemovedOrDisabledSourceDropsItsExpression)
{
	DataSourceWork* kept = functionSource("1 + 1");
	DataSourceWork* disabled = functionSource("2 + 2");
	DataSourceWork* removed = functionSource("3 + 3");
	EXPECT_EQ(functions.compiledSources(), 3u);

	ASSERT_FALSE(zt::isError(setSource(disabled->id, fields([](DataSource& d) { d.enabled = false; }))));
	message m;
	m.insert(zt::OBJ_ID, removed->id);
	ASSERT_FALSE(zt::isError(sources->cmdRemoveObj(maptest::request(zt::CMD_REMOVEOBJ, m), removed->id)));
	EXPECT_EQ(functions.compiledSources(), 1u);
	EXPECT_TRUE(kept->isCompiled());
	// Destroying the map must release the last expression too; functions belongs to the fixture
	// and can still be asked.
	sources.reset();
	EXPECT_EQ(functions.compiledSources(), 0u);
}

}  // namespace
