// Data sources over a real chart manager on "wardex.db": applying a source
// (keep times, evaluation timer), samples and their last-value text, the gap
// a disabled source leaves, refusals, removal, and one series per owner.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/datasource/data_sources.h"
#include "server/db/database.h"
#include "tests/common/amsgmap_fixtures.h"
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
		++evaluations;
		if (next < values.size())
			source.addValue(uint32_t(zt::wallSeconds()), values[next++]);
	}
	void drop(DataSourceWork&) override { ++drops; }

	int compiles = 0, evaluations = 0, drops = 0;
	std::vector<double> values;
	size_t next = 0;
};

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
		sources = std::make_unique<SrvDataSources>(*charts, &engine);
		sources->id = kDataSourcesNumber;
		sources->setServices(mapServices);
		ChartKeepTimes defaults;
		defaults.seconds[kChart10Min] = 86400;
		sources->setDefaultKeepTimes(defaults);
	}
	void TearDown() override
	{
		sources.reset();
		charts = nullptr;
		database.reset();
		zt::setRunner(previous_);
	}

	uint32_t now() const { return uint32_t(zt::wallSeconds()); }
	message addSource(const message& m) { return sources->cmdAddObj(maptest::request(zt::CMD_ADDOBJ, m)); }
	DataSourceWork* added(const std::function<void(DataSource&)>& fill, const std::string& name = "Load")
	{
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
		sources.reset();
		charts = nullptr;
		database->close();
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

TEST_F(DataSourcesTest, AFunctionSourceIsEvaluatedEveryIntervalAndKeepsItsLastValue)
{
	engine.values = {4, 0.5, 1e-7, kChartNoValue, 2500000};
	const uint32_t start = now();
	DataSourceWork* source = added([](DataSource& d) { d.functionInterval = 10; });
	const uint32_t id = source->id;
	const char* texts[] = {"4", "0.5", "1E-07", "", "2.5E+06"};
	for (const char* text : texts) {
		clock.advance(10000);
		EXPECT_EQ(source->lastValue, text);
		EXPECT_EQ(source->lastValueTime, now());
	}
	EXPECT_EQ(engine.evaluations, 5);
	// The gap breaks the line: a NULL row just before the value after it.
	EXPECT_EQ(chartRows("chart_values_raw", id, start), "9|\n10|4\n20|0.5\n30|1.0e-07\n49|\n50|2500000\n");
}

TEST_F(DataSourcesTest, DisablingWritesAGapAndStopsTheSource)
{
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
	EXPECT_EQ(source->lastValue, "7");
	EXPECT_EQ(source->lastValueTime, start + 1);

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
	EXPECT_EQ(zt::getErrorText(setSource(source->id, fields(zero))), "error");
	EXPECT_EQ(source->functionInterval, 10u);
	EXPECT_TRUE(source->isEvaluating());
}

TEST_F(DataSourcesTest, RemovingAFunctionSourceForgetsItsValues)
{
	const uint32_t start = now();
	DataSourceWork* kept = added([](DataSource&) {}, "Kept");
	DataSourceWork* gone = added([](DataSource&) {}, "Gone");
	const uint32_t keptId = kept->id, goneId = gone->id;
	kept->addValue(start + 1, 1);
	gone->addValue(start + 1, 2);

	message m;
	m.insert(zt::OBJ_ID, goneId);
	ASSERT_FALSE(zt::isError(sources->cmdRemoveObj(maptest::request(zt::CMD_REMOVEOBJ, m), goneId)));
	EXPECT_FALSE(charts->hasSource(goneId));
	EXPECT_EQ(engine.drops, 1);
	EXPECT_EQ(chartRows("chart_values_raw", goneId, start), "");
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
	EXPECT_EQ(sources->getSource(clone->id, 501), clone);
	EXPECT_EQ(shared->ownerID, 500u);
}

TEST_F(DataSourcesTest, ANewSourceIsABuiltinOneAppliedAtOnce)
{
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
	const size_t stores = rows.storeCount();
	struct Case {
		const char* name;
		const char* unit;
		bool changed;
	};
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

}  // namespace
