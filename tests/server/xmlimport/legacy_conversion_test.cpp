// Legacy records of older exports: a round-robin series walked from its
// oldest sample into rows of each resolution with the source's factor, and a
// legacy data source turned into a current one with its function code.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/map_types.h"
#include "server/dbchart/chart_manager.h"
#include "server/xmlimport/legacy_conversion.h"

namespace {

constexpr uint64_t X = kLegacyMissingSample;
// Expected rows holding N are compared with EXPECT_DOUBLE_EQ, which fails for a NaN even against
// itself, so this must be a value equal to itself.
constexpr double N = kChartNoValue;

class LegacyConversionTest : public ::testing::Test {
protected:
	LegacyConversionTest() { registerLegacyTypes(common.registry()); }
	Common common;
};

TEST_F(LegacyConversionTest, SeriesRowsPerResolution)
{
	// The data is a ring and offset is the index of its newest sample, so the oldest is the one
	// after it, wrapping at the end. A rowLength of 0 asks for one row per sample.
	struct Case {
		const char* label;
		uint32_t interval, offset, rowLength;
		std::vector<uint64_t> data;
		std::vector<LegacyChartRow> rows;  // times relative to start
	};
	// start is a multiple of every row length; scale 1 (multiply) per second
	// of interval gives factor 1 / interval.
	const Case cases[] = {
		{"10 min rows average two samples", 300, 5, 600, {10, 20, 30, 40, 50, 60},
			{{0, 15.0 / 300}, {600, 35.0 / 300}, {1200, 55.0 / 300}}},
		{"walk starts after the newest sample", 300, 1, 600, {50, 60, 10, 20, 30, 40},
			{{0, 15.0 / 300}, {600, 35.0 / 300}, {1200, 55.0 / 300}}},
		{"raw: one row per sample, leading gaps left out", 30, 4, 0, {X, X, 7, X, 9},
			{{60, 7.0 / 30}, {90, N}, {120, 9.0 / 30}}},
		{"missing samples do not count in the average", 300, 3, 600, {10, X, X, 40},
			{{0, 10.0 / 300}, {600, 40.0 / 300}}},
		{"a trailing part row is not written", 7200, 2, 7200, {1, 2, 3},
			{{0, 1.0 / 7200}, {7200, 2.0 / 7200}, {14400, 3.0 / 7200}}},
		{"all missing", 30, 1, 0, {X, X}, {}},
		{"empty series", 30, 0, 0, {}, {}},
	};
	const uint32_t start = 1577872800;  // 1/1/2020 10:00:00, a multiple of 7200
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ref<LegacyDataSource> source(new LegacyDataSource);
		ref<LegacyRoundRobinData> series(new LegacyRoundRobinData);
		series->interval = c.interval;
		series->offset = c.offset;
		// The series' start set below is the time of index 0, not of the oldest sample. With six
		// samples 300 s apart and offset 1 it is 6 - 1 - 1 = 4 intervals, 1200 s, after the
		// oldest. An empty series is handled apart because its size minus one would wrap around.
		series->data = c.data;
		// The oldest sample falls on start: the newest (at offset) is n - 1
		// intervals later.
		series->start = start + c.interval * uint32_t(c.data.empty() ? 0 : c.data.size() - 1 - c.offset);
		std::vector<LegacyChartRow> rows = legacySeriesRows(*source, *series, c.rowLength);
		for (LegacyChartRow& r : rows)
			r.time -= start;
		// Has to stop the test on a mismatch, since the loop below indexes both lists by the same
		// number.
		ASSERT_EQ(rows.size(), c.rows.size());
		for (size_t i = 0; i < rows.size(); i++) {
			EXPECT_EQ(rows[i].time, c.rows[i].time) << i;
			EXPECT_DOUBLE_EQ(rows[i].value, c.rows[i].value) << i;
		}
	}
}

TEST_F(LegacyConversionTest, FactorOfTheSource)
{
	struct Case {
		const char* label;
		uint32_t type, scaleType, scale;
		const char* unit;
		double factor;  // for an interval of 10 s
	};
	// Scale is in thousandths, and the result is divided by the interval: 8000 gives 8 / 10 = 0.8,
	// and dividing by 4000 gives 1 / 4 / 10 = 0.025. A builtin source (type 0) is divided by a
	// further 1000 whichever unit it names, so 1 / 10 becomes 0.0001.
	const Case cases[] = {
		{"multiply", 1, 0, 8000, "bps", 0.8},
		{"divide", 1, 1, 4000, "", 0.025},
		{"scale zero counts as one", 1, 0, 0, "", 0.1},
		{"divide by zero counts as one", 1, 1, 0, "", 0.1},
		{"other scale type", 1, 7, 5000, "", 0.1},
		{"builtin in ms", 0, 0, 1000, "ms", 0.0001},
		{"builtin in s", 0, 0, 1000, "s", 0.0001},
		{"function in ms keeps its unit", 2, 0, 1000, "ms", 0.1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ref<LegacyDataSource> source(new LegacyDataSource);
		source->type = c.type;
		source->scaleType = c.scaleType;
		source->scale = c.scale;
		source->unit = c.unit;
		ref<LegacyRoundRobinData> series(new LegacyRoundRobinData);
		// Only the interval matters to the factor, so the series stays without samples.
		series->interval = 10;
		EXPECT_DOUBLE_EQ(legacyFactor(*source, *series), c.factor);
	}
}

TEST_F(LegacyConversionTest, DataSourceFromLegacy)
{
	struct Case {
		const char* label;
		uint32_t type, dataType, average, scaleType, scale;
		const char* profile;  // null: none
		uint32_t newType;
		std::string code;
	};
	// Left without its closing parenthesis so that a case can either close it or add the profile
	// argument first.
	const std::string oid = "oid_raw(\"1.3.6.1.2.1.1.3.0\", 5, 300, \"127.0.0.1\"";
	// The code is built from the inside out: the source, then diff32 for dataType 1, then the
	// scale, then rate around it all. An average of 1 gives rate without a period, and 2, 3 and 4
	// add a minute, an hour and a day. A scale of 1000 is a factor of one and is left out, while
	// 1500 with scaleType 1 becomes "/ 1.5". Quotes and backslashes in a profile name are escaped,
	// as it lands inside a quoted string.
	const Case cases[] = {
		{"snmp, plain", 1, 0, 0, 0, 1000, nullptr, 2, oid + ")"},
		{"snmp with profile", 1, 0, 0, 0, 1000, "public", 2, oid + ", \"public\")"},
		{"profile name quoted", 1, 0, 0, 0, 1000, "a\"b\\c", 2, oid + ", \"a\\\"b\\\\c\")"},
		{"delta per minute", 1, 1, 2, 0, 1000, nullptr, 2, "rate(diff32(" + oid + ")), 60)"},
		{"scaled, per second", 1, 0, 1, 0, 8000, nullptr, 2, "rate(" + oid + ") * 8)"},
		{"divided, per hour", 1, 0, 3, 1, 1500, nullptr, 2, "rate(" + oid + ") / 1.5, 60 * 60)"},
		{"per day", 1, 0, 4, 0, 1000, nullptr, 2, "rate(" + oid + "), 60 * 60 * 24)"},
		{"function", 2, 1, 0, 0, 1000, nullptr, 2, "diff32(cpu())"},
		{"builtin keeps no code", 0, 1, 2, 0, 5000, nullptr, 0, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		ref<LegacyDataSource> legacy(new LegacyDataSource);
		legacy->id = 10100;
		legacy->name = "src";
		legacy->type = c.type;
		legacy->dataType = c.dataType;
		legacy->average = c.average;
		legacy->scaleType = c.scaleType;
		legacy->scale = c.scale;
		// Every case fills both the SNMP and the function fields, so the checks show that the type
		// alone picks which of them are used.
		legacy->snmpOid = {1, 3, 6, 1, 2, 1, 1, 3, 0};
		legacy->snmpAddress = htonl(0x7f000001);
		legacy->snmpInterval = 45;
		legacy->functionDevice = 10010;
		legacy->functionCode = "cpu()";
		ref<DataSource> source(new DataSource);
		std::string profile = c.profile ? c.profile : "";
		convertLegacySource(*legacy, c.profile ? &profile : nullptr, *source);
		EXPECT_EQ(source->id, 10100u);
		EXPECT_EQ(source->name, "src");
		EXPECT_EQ(source->type, c.newType);
		EXPECT_EQ(source->functionCode, c.code);
		// The 45 comes from snmpInterval, for the function case as well. For a builtin source the
		// interval is left unchecked.
		if (c.newType == 2) {
			EXPECT_EQ(source->functionInterval, 45u);
		}
		// Only a function source keeps its device; for the others the field must hold BADID,
		// although the legacy record names 10010.
		EXPECT_EQ(source->functionDevice, c.type == 2 ? 10010u : BADID);
	}
}

TEST_F(LegacyConversionTest, BuiltinMillisecondsBecomeSeconds)
{
	struct Case {
		uint32_t type;
		const char* unit;
		const char* newUnit;
	};
	// Only type 0 changes its unit, in step with legacyFactor, which divides the samples of that
	// type alone by 1000. Changing one without the other would put the stored values off by that
	// factor.
	const Case cases[] = {{0, "ms", "s"}, {0, "s", "s"}, {2, "ms", "ms"}, {1, "ms", "ms"}};
	for (const Case& c : cases) {
		ref<LegacyDataSource> legacy(new LegacyDataSource);
		legacy->type = c.type;
		legacy->unit = c.unit;
		ref<DataSource> source(new DataSource);
		convertLegacySource(*legacy, nullptr, *source);
		EXPECT_EQ(source->unit, c.newUnit) << c.type << " " << c.unit;
	}
}

}  // namespace
