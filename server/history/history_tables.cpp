// Building, registering and feeding the server's history tables.
#include "server/history/history_tables.h"

#include "platform/courier/keys.h"

namespace {

// Table names of the periods, in ChartPeriod order.
const char* const kChartTables[kChartPeriodCount] = {"chart_values_raw", "chart_values_10min", "chart_values_2hour",
	"chart_values_1day"};

}  // namespace

HistoryTables::HistoryTables(ServerDatabase& database) : outages_(std::make_unique<OutagesHistory>(database))
{
	// The index p picks both the table and its name, so the order of kChartTables decides which
	// period a table serves.
	for (uint32_t p = 0; p < kChartPeriodCount; ++p)
		charts_[p] = std::make_unique<ChartValuesTable>(database, kChartTables[p]);
}

HistoryTables::~HistoryTables()
{
	// Both hooks capture this, so they are emptied before the tables they call are destroyed.
	// Without an earlier attachCharts() there is nothing to unhook.
	if (manager_) {
		manager_->setRawRowHook({});
		manager_->setTableChangedHook({});
	}
}

void HistoryTables::registerOn(zt::Looper& looper)
{
	looper.addHandler(HANDLER_OUTAGES, outages_.get());
	for (uint32_t p = 0; p < kChartPeriodCount; ++p)
		looper.addHandler(chartHandler(p), charts_[p].get());
}

void HistoryTables::prepareQueries()
{
	outages_->prepareQueries();
	// A table that already has "bySourceID" is skipped, so a repeated call does not prepare its
	// queries twice.
	for (auto& table : charts_)
		if (!table->hasQuery("bySourceID"))
			table->prepareQueries();
}

void HistoryTables::attachCharts(ChartManager& charts)
{
	manager_ = &charts;
	charts.setRawRowHook([this](const ChartValueRow& row) { charts_[kChartRaw]->notifyRow(zt::CMD_ADDOBJ, row); });
	charts.setTableChangedHook([this](uint32_t period) {
		// A period past the last table is ignored rather than used as an index.
		if (period < kChartPeriodCount)
			charts_[period]->markChanged();
	});
}
