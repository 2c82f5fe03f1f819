// The Data Sources, Charts and Chart Lines maps. Applying a source to the
// chart manager comes with the data sources; here are the built-in sources
// and the unique chart names.
#include "common/maps/map_classes.h"

#include "platform/courier/errors.h"

namespace {

constexpr uint32_t kBuiltinSource = 0;  // DataSourceTypeEnum "builtin"
constexpr const char* kIntervalText = "error";  // a zero functionInterval

}  // namespace

DataSources::DataSources() { notifyMask = kDeltaNotifyMask; }

// The data sources' add rule (interval check, applying the source) comes
// later; until then stored sources are kept as they are.
zt::message DataSources::doAddFromStore(DataSource*) { return accept(); }

// A source evaluated every 0 seconds would never let the loop rest; refused
// on set as on add, or a change could bring in what an add cannot. Applying
// the source to the chart manager is the server's (server/datasource).
zt::message DataSources::doAdd(DataSource* source, DataSource* successor)
{
	if (source->functionInterval == 0)
		return zt::failedMsg(kIntervalText);
	return ServerMap::doAdd(source, successor);
}

zt::message DataSources::doSet(DataSource* savedCopy, DataSource* source, DataSource* successor)
{
	if (source->functionInterval == 0)
		return zt::failedMsg(kIntervalText);
	return ServerMap::doSet(savedCopy, source, successor);
}

zt::message DataSources::doRemove(DataSource* source, DataSource*)
{
	if (source->type == kBuiltinSource)
		return zt::failedMsg(kBuiltinText);
	return accept();
}

// Data sources: stop the evaluation and forget the values.
void DataSources::afterRemove(DataSource*) {}

zt::message Charts::doAdd(Chart* chart, Chart*) { return refuseDuplicateName(*this, chart->name, chart->id); }

zt::message Charts::doSet(Chart*, Chart* chart, Chart*) { return refuseDuplicateName(*this, chart->name, chart->id); }

// Server core rule (the chart's lines go with it): refused until it lands.
zt::message Charts::doRemove(Chart* chart, Chart* successor) { return ServerMap::doRemove(chart, successor); }

ChartLines::ChartLines() { ordered = true; }
