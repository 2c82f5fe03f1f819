// Legacy round-robin series to chart rows, and legacy data sources to current ones.
#include "server/xmlimport/legacy_conversion.h"

#include <arpa/inet.h>

#include <cstdio>

#include "base/schema/map_types.h"
#include "server/dbchart/chart_manager.h"

// Old monitoring records take two separate paths here. For stored values, legacySeriesRows unrolls
// a ring of samples, averages those present for each row and multiplies by legacyFactor. For
// definitions, convertLegacySource copies the common fields and writes an SNMP query as expression
// text, which wrappedCode then extends. The legacy scale is thus applied in two places, as a
// number and as text, so a change to its meaning touches both.
const LegacyPeriod kLegacyPeriods[4] = {
	{"raw", 30, 0},
	{"10min", 300, 600},
	{"2hour", 7200, 7200},
	{"1day", 86400, 86400},
};

namespace {

constexpr uint32_t kBuiltin = 0, kSnmpOid = 1, kFunction = 2;  // data source types

double scaleOf(const LegacyDataSource& source) { return double(source.scale) / LegacyDataSource::kScaleOne; }

// A text put inside a string literal of the expression language, where a
// backslash takes the next character literally.
std::string quoted(const std::string& text)
{
	std::string out = "\"";
	for (char c : text) {
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	return out + "\"";
}

std::string oidText(const std::vector<uint32_t>& oid)
{
	std::string text;
	for (uint32_t part : oid)
		text += (text.empty() ? "" : ".") + std::to_string(part);
	return text;
}

std::string addressText(uint32_t networkOrder)
{
	char buf[INET_ADDRSTRLEN];
	in_addr a{};
	a.s_addr = networkOrder;
	return inet_ntop(AF_INET, &a, buf, sizeof buf) ? buf : "0.0.0.0";
}

// The legacy scale, delta and average applied to a function's code.
std::string wrappedCode(const LegacyDataSource& legacy, std::string code)
{
	if (legacy.scale != LegacyDataSource::kScaleOne &&
		(legacy.scaleType == LegacyDataSource::kMultiply || legacy.scaleType == LegacyDataSource::kDivide)) {
		char number[40];
		std::snprintf(number, sizeof number, "%G", scaleOf(legacy));
		code += (legacy.scaleType == LegacyDataSource::kMultiply ? " * " : " / ") + std::string(number);
	}
	// The scale goes innermost, then the difference, then the rate: an oid_raw(...) source with
	// scale 2500, kMultiply, kDelta and kPerMinute becomes rate(diff32(oid_raw(...) * 2.5), 60).
	if (legacy.dataType == LegacyDataSource::kDelta)
		code = "diff32(" + code + ")";
	static const char* const kRateSeconds[] = {nullptr, "", ", 60", ", 60 * 60", ", 60 * 60 * 24"};
	// The range check keeps kNoAverage away from the table's null entry, which must not be
	// appended to a string.
	if (legacy.average >= LegacyDataSource::kPerSecond && legacy.average <= LegacyDataSource::kPerDay)
		code = "rate(" + code + kRateSeconds[legacy.average] + ")";
	return code;
}

}  // namespace

double legacyFactor(const LegacyDataSource& source, const LegacyRoundRobinData& series)
{
	double m = 1;
	if (source.scaleType == LegacyDataSource::kMultiply)
		m = scaleOf(source);
	else if (source.scaleType == LegacyDataSource::kDivide && source.scale != 0)
		m = 1 / scaleOf(source);
	// A multiplier of 0 would flatten the series to zero, so it counts as 1 here.
	if (m == 0)
		m = 1;
	double factor = series.interval ? m / series.interval : m;
	if (source.type == kBuiltin && (source.unit == "s" || source.unit == "ms"))
		factor /= 1000;
	return factor;
}

std::vector<LegacyChartRow> legacySeriesRows(const LegacyDataSource& source, const LegacyRoundRobinData& series,
	uint32_t rowLength)
{
	std::vector<LegacyChartRow> rows;
	size_t n = series.data.size();
	if (n == 0)
		return rows;
	double factor = legacyFactor(source, series);
	// The oldest sample follows the newest one (at offset) in the ring.
	size_t index = (size_t(series.offset) + 1) % n;
	// start is the time of slot 0, and slots past offset belong to the previous lap. With n 5,
	// offset 2 and interval 300, the walk begins at slot 3 with start - 600 and reaches slot 2 at
	// start + 600.
	int64_t t = int64_t(series.start) + int64_t(series.interval) * (int64_t(series.offset) + 1 - int64_t(n));
	double sum = 0;
	uint32_t count = 0;
	uint64_t covered = 0;  // seconds
	bool anyValue = false;
	for (size_t i = 0; i < n; i++, index = (index + 1) % n, t += series.interval) {
		uint64_t sample = series.data[index];
		if (sample != kLegacyMissingSample) {
			sum += double(sample);
			count++;
		}
		covered += series.interval;
		// A row closes once its samples cover rowLength: two samples of 300 for 600, or each
		// sample when rowLength is 0. Samples left over at the end give no row.
		if (covered < rowLength)
			continue;
		uint32_t time = uint32_t(t);
		if (rowLength)
			time = time / rowLength * rowLength;
		double value = count ? sum / count * factor : kChartNoValue;
		anyValue = anyValue || count != 0;
		// Once a value has appeared, later empty rows are kept with kChartNoValue.
		if (anyValue)
			rows.push_back({time, value});
		sum = 0;
		count = 0;
		covered = 0;
	}
	return rows;
}

void convertLegacySource(const LegacyDataSource& legacy, const std::string* profileName, DataSource& target)
{
	target.id = legacy.id;
	target.name = legacy.name;
	target.type = legacy.type;
	target.unit = legacy.unit;
	// legacyFactor divides the samples of such a source by 1000, so the unit has to change with
	// them.
	if (legacy.type == kBuiltin && target.unit == "ms")
		target.unit = "s";
	if (legacy.type == kSnmpOid) {
		target.type = kFunction;
		std::string code = "oid_raw(" + quoted(oidText(legacy.snmpOid)) + ", 5, 300, " +
			quoted(addressText(legacy.snmpAddress));
		if (profileName)
			code += ", " + quoted(*profileName);
		target.functionCode = code + ")";
		target.functionInterval = legacy.snmpInterval;
	} else if (legacy.type == kFunction) {
		target.functionDevice = legacy.functionDevice;
		target.functionCode = legacy.functionCode;
		target.functionInterval = legacy.snmpInterval;
	}
	if (target.type == kFunction)
		target.functionCode = wrappedCode(legacy, target.functionCode);
}
