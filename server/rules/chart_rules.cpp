// A removed chart's lines.
#include "server/rules/chart_rules.h"

#include <vector>

#include "common/maps/neighbour_maps.h"

zt::message SrvCharts::onRemove(Chart* chart, Chart*)
{
	AMsgMap* lines = neighbourMap(this, TypeIndex::ChartLine);
	// Matches are gathered first because the walk steps on from the line it holds, which must
	// still be in the map; the refs keep each line alive until afterRemove.
	std::vector<ref<BaseObject>> leaving;
	for (BaseObject* line = lines ? lines->next(nullptr) : nullptr; line; line = lines->next(line))
		if (static_cast<ChartLine*>(line)->chartID == chart->id)
			leaving.emplace_back(line);
	for (ref<BaseObject>& line : leaving) {
		lines->removeObj(line.get());
		lines->afterRemove(line.get());
	}
	return accept();
}
