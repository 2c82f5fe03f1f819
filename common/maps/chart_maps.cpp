// The interval check of the Data Sources map.
#include "common/maps/chart_maps.h"

#include "platform/courier/errors.h"

namespace {

constexpr const char* kIntervalText = "error";  // a zero functionInterval

}  // namespace

zt::message DataSources::onAdd(DataSource* source, DataSource* successor)
{
	if (source->functionInterval == 0)
		return zt::failedMsg(kIntervalText);
	return RuledMap::onAdd(source, successor);
}

zt::message DataSources::onSet(DataSource* savedCopy, DataSource* source, DataSource* successor)
{
	if (source->functionInterval == 0)
		return zt::failedMsg(kIntervalText);
	return RuledMap::onSet(savedCopy, source, successor);
}
