// ChartManager: stores the samples of the data sources in chart_values_raw
// and, every 120 seconds, averages them into the 10-minute, 2-hour and 1-day
// tables (each from the next finer one) and drops values past each source's
// keep time. Every write goes into the database's open write transaction.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "server/db/db_objects.h"

// The largest double: no value (stored as NULL, breaks the chart line).
constexpr double kChartNoValue = DBL_MAX;
constexpr uint32_t kChartMaintenancePeriodMs = 120000;
constexpr uint32_t kChartPeriodCount = 4;

// Period indexes; the order is the averaging order (finest first).
enum ChartPeriod : uint32_t { kChartRaw = 0, kChart10Min = 1, kChart2Hour = 2, kChart1Day = 3 };

// Keep times in seconds, one per period in period order.
struct ChartKeepTimes {
	uint32_t seconds[kChartPeriodCount] = {7200, 172800, 2592000, 315360000};

	// A source's own keep times where they are non-zero, else the defaults.
	static ChartKeepTimes resolve(const ChartKeepTimes& defaults, uint32_t raw, uint32_t tenMin, uint32_t twoHour,
		uint32_t oneDay);
	bool operator==(const ChartKeepTimes&) const = default;
};

// One of the four tables.
struct ChartPeriodInfo {
	std::string table;
	uint32_t handler = 0;           // the looper handler its history table serves
	uint32_t length = 0;            // seconds averaged into one row; 0 = raw
	uint32_t cleanupInterval = 0;   // seconds between clean-ups
	uint32_t averageStatement = 0;  // config connection; periods 1-3 only
	uint32_t cleanupStatement = 0;
	uint32_t deleteSourceStatement = 0;
};

class ChartManager : public RefObject {
public:
	// Called for every raw row written (history subscribers get it as an
	// added object); the row is reused, copy what is kept.
	using RawRowHook = std::function<void(const ChartValueRow& row)>;
	// Called when a table's contents changed in bulk (averaging, clean-up),
	// so its history table can tell its subscribers.
	using TableChangedHook = std::function<void(uint32_t period)>;
	// Stores the configuration's lastChartMaintenanceTime.
	using StoreMaintenanceTime = std::function<void(uint32_t seconds)>;

	// Registers the statements on database's config connection (it must be
	// open) and arms the maintenance timer. lastMaintenance is the stored
	// lastChartMaintenanceTime (0 = never; see setLastMaintenanceTime).
	// runner nullptr: the process runner.
	ChartManager(ServerDatabase& database, uint32_t lastMaintenance, zt::ThinRunner* runner = nullptr);
	~ChartManager() override;
	ChartManager(const ChartManager&) = delete;
	ChartManager& operator=(const ChartManager&) = delete;

	void setRawRowHook(RawRowHook hook) { rawRowHook_ = std::move(hook); }
	void setTableChangedHook(TableChangedHook hook) { tableChangedHook_ = std::move(hook); }
	void setStoreMaintenanceTime(StoreMaintenanceTime fn) { storeMaintenanceTime_ = std::move(fn); }

	// A data source was added, changed, created or applied. A source new to
	// the manager starts with a gap, so its first value breaks the line.
	void registerSource(uint32_t sourceId, const ChartKeepTimes& keep);
	// A data source was removed: forget it, delete its rows of all tables and
	// report each table changed.
	void removeSource(uint32_t sourceId);
	// Room for count sources in all, before a whole store registers its own.
	void reserveSources(size_t count) { sources_.reserve(count); }
	bool hasSource(uint32_t sourceId) const { return findSource(sourceId) != nullptr; }
	// The keep times of a registered source, nullptr when unknown; valid
	// until the next source is registered or removed.
	const ChartKeepTimes* keepTimes(uint32_t sourceId) const;

	// A sample (main thread). kChartNoValue marks a gap and writes nothing;
	// the next real value first writes a NULL row at time - 1. A sample of a
	// source the manager does not know (removed while a probe was running) is
	// logged and dropped: false.
	bool add(uint32_t sourceId, uint32_t time, double value);

	// The maintenance timer's body: averaging, clean-up, re-arm.
	void checkUpdate();
	uint32_t lastMaintenanceTime() const { return lastMaintenance_; }
	// The stored lastChartMaintenanceTime, once the configuration has loaded
	// (the manager is built before it): the next run then averages the period
	// after that time as well, so a restart skips none.
	void setLastMaintenanceTime(uint32_t seconds);

	const ChartPeriodInfo& period(uint32_t index) const { return periods_[index]; }
	uint32_t rawInsertStatement() const { return rawInsert_; }

	// Start of the latest period of length seconds that has completely passed
	// at now (32-bit unsigned arithmetic, as stored times are).
	static uint32_t lastCompletedPeriod(uint32_t now, uint32_t length);
	// "%b/%d/%Y %H:%M:%S" in UTC.
	static std::string formatTime(uint32_t seconds);

private:
	struct Source {
		uint32_t id = 0;
		ChartKeepTimes keep;
		bool gap = true;
	};
	const Source* findSource(uint32_t sourceId) const;
	Source* findSource(uint32_t sourceId);

	void writeRow(uint32_t sourceId, uint32_t time, double value);
	void average(uint32_t periodIndex, uint32_t point);
	void tableChanged(uint32_t periodIndex);
	void log(const std::string& text);

	ServerDatabase& database_;
	// By id: one entry for each data source (a service has one), kept flat
	// so that a large store costs no table node per source.
	std::vector<Source> sources_;
	ChartPeriodInfo periods_[kChartPeriodCount];
	uint32_t rawInsert_ = 0;
	uint32_t lastMaintenance_;
	ChartValueRow row_;  // reused for every row
	RawRowHook rawRowHook_;
	TableChangedHook tableChangedHook_;
	StoreMaintenanceTime storeMaintenanceTime_;
	zt::Timer timer_;
};
