/*
 * Stores the samples of registered sources and condenses them over time. A sample enters through
 * add, becomes a row of chart_values_raw in writeRow and is handed to the raw row hook. The timer
 * calls checkUpdate, which averages newly ended periods, finest table first since each average
 * reads the next finer table, then deletes old rows and arms the timer again. The constructor
 * registers the statements once; later calls queue them by number on the open write transaction.
 */
#include "server/dbchart/chart_manager.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "base/object/check.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"

namespace {

struct PeriodSpec {
	const char* table;
	uint32_t handler;
	uint32_t length;
};

// Finest first, like the period indexes, because the constructor averages each table from the
// entry before it. A 2-hour row covers twelve 10-minute rows, a day twelve 2-hour rows.
const PeriodSpec kPeriods[kChartPeriodCount] = {
	{"chart_values_raw", 69, 0},
	{"chart_values_10min", 70, 600},
	{"chart_values_2hour", 71, 7200},
	{"chart_values_1day", 72, 86400},
};

}  // namespace

// Zero means not set: with the built-in defaults, own values 0, 0, 600000, 0 give 7200, 172800,
// 600000, 315360000.
ChartKeepTimes ChartKeepTimes::resolve(const ChartKeepTimes& defaults, uint32_t raw, uint32_t tenMin, uint32_t twoHour,
	uint32_t oneDay)
{
	ChartKeepTimes keep = defaults;
	const uint32_t own[kChartPeriodCount] = {raw, tenMin, twoHour, oneDay};
	for (uint32_t i = 0; i < kChartPeriodCount; ++i)
		if (own[i])
			keep.seconds[i] = own[i];
	return keep;
}

ChartManager::ChartManager(ServerDatabase& database, uint32_t lastMaintenance, zt::ThinRunner* runner)
	: database_(database), lastMaintenance_(lastMaintenance), timer_([this] { checkUpdate(); }, runner)
{
	DB* db = database_.configDb();
	WDX_ASSERT(db != nullptr);
	for (uint32_t i = 0; i < kChartPeriodCount; ++i) {
		ChartPeriodInfo& p = periods_[i];
		p.table = kPeriods[i].table;
		p.handler = kPeriods[i].handler;
		p.length = kPeriods[i].length;
		// The next period's length; the last one repeats its own.
		p.cleanupInterval = i + 1 < kChartPeriodCount ? kPeriods[i + 1].length : kPeriods[i].length;
		const std::string& t = p.table;
		if (i > 0) {
			const std::string from = kPeriods[i - 1].table;
			// AVG skips NULL rows, so gaps do not distort the average; a source with no values in
			// the window still gets a row, holding NULL. OR REPLACE lets a period be averaged
			// again.
			p.averageStatement = db->registerStatement("INSERT OR REPLACE INTO " + t +
				" VALUES(?1, (SELECT AVG(value) FROM " + from +
				" WHERE sourceIDandTime >= ?1 AND sourceIDandTime < ?2));");
		}
		// The reference is the source's newest row, not the current time: a
		// source that stopped reporting keeps its last stretch of values.
		p.cleanupStatement = db->registerStatement("DELETE FROM " + t +
			" WHERE sourceIDandTime >= ?1 AND sourceIDandTime <= (?1 + (SELECT sourceIDandTime & 4294967295 FROM " + t +
			" WHERE sourceIDandTime <= (?1 | 4294967295) ORDER BY sourceIDandTime DESC LIMIT 1) - ?2);");
		// The time fills the low 32 bits of the key, so a source's rows lie side by side and
		// adding 4294967295 reaches its last possible second.
		p.deleteSourceStatement = db->registerStatement(
			"DELETE FROM " + t + " WHERE sourceIDandTime >= ?1 AND sourceIDandTime <= (?1 + 4294967295);");
	}
	rawInsert_ = db->registerStatement("INSERT OR REPLACE INTO chart_values_raw VALUES(?1, ?2);");
	timer_.start(std::chrono::milliseconds(kChartMaintenancePeriodMs));
}

ChartManager::~ChartManager() { timer_.stop(); }

namespace {

// Finds the first entry whose id is not below sourceId: the source itself when known, else the
// place where an insert keeps sources_ sorted. The binary search depends on that order.
template <class Sources>
auto sourcePlace(Sources& sources, uint32_t sourceId)
{
	return std::lower_bound(sources.begin(), sources.end(), sourceId,
		[](const auto& source, uint32_t id) { return source.id < id; });
}

}  // namespace

const ChartManager::Source* ChartManager::findSource(uint32_t sourceId) const
{
	auto it = sourcePlace(sources_, sourceId);
	return it != sources_.end() && it->id == sourceId ? &*it : nullptr;
}

ChartManager::Source* ChartManager::findSource(uint32_t sourceId)
{
	return const_cast<Source*>(std::as_const(*this).findSource(sourceId));
}

void ChartManager::registerSource(uint32_t sourceId, const ChartKeepTimes& keep)
{
	// A known source keeps its gap flag. Sources load in ascending id order,
	// so the usual place is the end.
	auto it = sources_.empty() || sources_.back().id < sourceId ? sources_.end() : sourcePlace(sources_, sourceId);
	if (it != sources_.end() && it->id == sourceId)
		it->keep = keep;
	else
		sources_.insert(it, Source{sourceId, keep});
}

const ChartKeepTimes* ChartManager::keepTimes(uint32_t sourceId) const
{
	const Source* source = findSource(sourceId);
	return source ? &source->keep : nullptr;
}

void ChartManager::removeSource(uint32_t sourceId)
{
	// Forgotten before the rows are deleted, so a sample that arrives later is dropped by add.
	auto it = sourcePlace(sources_, sourceId);
	if (it != sources_.end() && it->id == sourceId)
		sources_.erase(it);
	DBTransaction* t = database_.writeTransaction();
	if (!t)
		return;
	for (uint32_t i = 0; i < kChartPeriodCount; ++i) {
		DBTransaction::addStatement(t->params, static_cast<uint8_t>(periods_[i].deleteSourceStatement),
			dbprog::kNoOutput);
		DBTransaction::bindInt64(t->params, 1, static_cast<int64_t>(ChartValueRow::keyOf(sourceId, 0)));
		// Whoever shows the source's rows reloads once the delete is committed.
		tableChanged(i);
	}
}

void ChartManager::setLastMaintenanceTime(uint32_t seconds) { lastMaintenance_ = seconds; }

bool ChartManager::add(uint32_t sourceId, uint32_t time, double value)
{
	Source* found = findSource(sourceId);
	if (!found) {
		// A probe result or an evaluation can still be under way when its
		// source is removed; that is no reason to stop the server.
		log("value for unknown source " + std::to_string(sourceId) + " dropped");
		return false;
	}
	Source& source = *found;
	if (value == kChartNoValue) {
		source.gap = true;
		return true;
	}
	// Several gaps in a row leave one mark: a sample 5 at time 1000 after them writes NULL at 999,
	// then 5 at 1000.
	if (source.gap) {
		source.gap = false;
		writeRow(sourceId, time - 1, kChartNoValue);
	}
	writeRow(sourceId, time, value);
	return true;
}

void ChartManager::writeRow(uint32_t sourceId, uint32_t time, double value)
{
	row_.key = ChartValueRow::keyOf(sourceId, time);
	row_.value = value;
	if (DBTransaction* t = database_.writeTransaction()) {
		DBTransaction::addStatement(t->params, static_cast<uint8_t>(rawInsert_), dbprog::kNoOutput);
		DBTransaction::bindObject(t->params, row_);
	}
	if (rawRowHook_)
		rawRowHook_(row_);
}

// With length 600, now 1300 gives 700 and then 600: the period 600 to 1199 is over, the one from
// 1200 still runs.
uint32_t ChartManager::lastCompletedPeriod(uint32_t now, uint32_t length)
{
	uint32_t start = now - length;
	return start - start % length;
}

std::string ChartManager::formatTime(uint32_t seconds)
{
	time_t t = static_cast<time_t>(seconds);
	struct tm parts;
	gmtime_r(&t, &parts);
	char text[64];
	// The result is the length without the terminator, or 0 when the text does not fit, which
	// gives an empty string.
	size_t n = strftime(text, sizeof(text), "%b/%d/%Y %H:%M:%S", &parts);
	return std::string(text, n);
}

void ChartManager::checkUpdate()
{
	const uint32_t last = lastMaintenance_;
	const uint32_t now = static_cast<uint32_t>(zt::wallSeconds());
	lastMaintenance_ = now;
	if (storeMaintenanceTime_)
		storeMaintenanceTime_(now);

	for (uint32_t i = 0; i < kChartPeriodCount; ++i) {
		const uint32_t length = periods_[i].length;
		if (!length)
			continue;
		// With length 600, last 1300 and now 3100 give c 600 and d 2400: points 1200 and 2400 are
		// averaged, 1800 is not.
		const uint32_t d = lastCompletedPeriod(now, length);
		const uint32_t c = lastCompletedPeriod(last, length);
		if (d == c)
			continue;
		// Before the first run there is no last period: c is then no time at all.
		log("check update " + (last ? formatTime(c) : std::string("never")) + " " + formatTime(d) + " " +
			std::to_string(length));
		// Only the point after the previous run and the latest one: a server
		// that was down does not rebuild every period it missed.
		if (last != 0 && c + length != d)
			average(i, c + length);
		average(i, d);
		tableChanged(i);
	}

	for (uint32_t i = 0; i < kChartPeriodCount; ++i) {
		const ChartPeriodInfo& p = periods_[i];
		const uint32_t e = p.cleanupInterval;
		// Cleans only when a multiple of the interval was passed since the last run: with 600,
		// going from 1300 to 1420 stays within 1200 and is skipped, going from 1780 to 1900
		// crosses 1800.
		if (now - now % e == last - last % e)
			continue;
		if (DBTransaction* t = database_.writeTransaction()) {
			for (const Source& source : sources_) {
				DBTransaction::addStatement(t->params, static_cast<uint8_t>(p.cleanupStatement), dbprog::kNoOutput);
				DBTransaction::bindInt64(t->params, 1, static_cast<int64_t>(ChartValueRow::keyOf(source.id, 0)));
				DBTransaction::bindInt64(t->params, 2, source.keep.seconds[i]);
			}
		}
		tableChanged(i);
	}
	timer_.start(std::chrono::milliseconds(kChartMaintenancePeriodMs));
}

void ChartManager::average(uint32_t periodIndex, uint32_t point)
{
	const ChartPeriodInfo& p = periods_[periodIndex];
	log("aggregate " + p.table + " update point: " + formatTime(point) + "-" + formatTime(point + p.length));
	DBTransaction* t = database_.writeTransaction();
	if (!t)
		return;
	for (const Source& source : sources_) {
		// The window is half open: point 1200 in the 10-minute table averages rows 1200 to 1799
		// into the row keyed 1200, so neighbouring windows share no row.
		const uint64_t from = ChartValueRow::keyOf(source.id, 0) + point;
		DBTransaction::addStatement(t->params, static_cast<uint8_t>(p.averageStatement), dbprog::kNoOutput);
		DBTransaction::bindInt64(t->params, 1, static_cast<int64_t>(from));
		DBTransaction::bindInt64(t->params, 2, static_cast<int64_t>(from + p.length));
	}
}

void ChartManager::tableChanged(uint32_t periodIndex)
{
	if (tableChangedHook_)
		tableChangedHook_(periodIndex);
}

void ChartManager::log(const std::string& text) { zt::logDebug({}, "ChartManager: " + text); }
