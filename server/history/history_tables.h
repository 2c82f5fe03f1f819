// The server's five history tables in one place: outages (handler 18) and the
// chart values of the four periods (handlers 69 to 72), built with the server
// object, their queries prepared once the database is open, the chart tables
// fed by the chart manager once it exists.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/courier/looper.h"
#include "server/dbchart/chart_manager.h"
#include "server/history/history_table.h"
#include "server/history/outages_history.h"

constexpr uint32_t HANDLER_CHART_RAW = 69;
constexpr uint32_t HANDLER_CHART_10MIN = 70;
constexpr uint32_t HANDLER_CHART_2HOUR = 71;
constexpr uint32_t HANDLER_CHART_1DAY = 72;

class HistoryTables {
public:
	// database may still be closed.
	explicit HistoryTables(ServerDatabase& database);
	~HistoryTables();  // unhooks the chart manager
	HistoryTables(const HistoryTables&) = delete;
	HistoryTables& operator=(const HistoryTables&) = delete;

	// Registers the outages at HANDLER_OUTAGES and the chart tables at 69-72.
	// (A server that registers the outages among its maps takes outages() and
	// chart() one by one instead.)
	void registerOn(zt::Looper& looper);
	// Database open: the outages' statements and queries first, then the
	// chart tables' queries.
	void prepareQueries();
	// Raw rows the manager writes go to the raw table's subscribers; its
	// averaging and clean-up make the period's subscribers reload.
	void attachCharts(ChartManager& charts);

	OutagesHistory& outages() { return *outages_; }
	// The table of a ChartPeriod (kChartRaw ...).
	ChartValuesTable& chart(uint32_t period) { return *charts_[period]; }
	static uint32_t chartHandler(uint32_t period) { return HANDLER_CHART_RAW + period; }

private:
	std::unique_ptr<OutagesHistory> outages_;
	std::unique_ptr<ChartValuesTable> charts_[kChartPeriodCount];
	ref<ChartManager> manager_;
};
