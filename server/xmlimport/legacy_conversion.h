// What the legacy records of an older export become: the chart rows of a
// round-robin series at one resolution, and a current "Data Source" (a legacy
// SNMP source turns into a function source calling oid_raw).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/xmlimport/legacy_types.h"

class DataSource;

// One chart row: time in seconds since 1970; value kChartNoValue for none.
struct LegacyChartRow {
	uint32_t time;
	double value;
	bool operator==(const LegacyChartRow&) const = default;
};

// One resolution of the chart tables and the legacy series that feed it.
struct LegacyPeriod {
	const char* table;        // chart_values_<table>
	uint32_t legacyInterval;  // seconds between the legacy series' samples
	uint32_t rowLength;       // seconds one row covers; 0: one row per sample
};
extern const LegacyPeriod kLegacyPeriods[4];

// The multiplier of series' averaged samples: the source's scale (or its
// inverse), per second of the series' interval, and per 1000 more for a
// builtin source in "s" or "ms".
double legacyFactor(const LegacyDataSource& source, const LegacyRoundRobinData& series);

// The rows of series for rows of rowLength seconds: samples are walked from
// the oldest (after offset) to the newest and averaged per row; rows before
// the first one with a value are left out. An empty series gives none.
std::vector<LegacyChartRow> legacySeriesRows(const LegacyDataSource& source, const LegacyRoundRobinData& series,
	uint32_t rowLength);

// Sets target's id, name, type, unit and function fields from legacy.
// profileName: the name of the source's SNMP profile, null when it has none.
void convertLegacySource(const LegacyDataSource& legacy, const std::string* profileName, DataSource& target);
