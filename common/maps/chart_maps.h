// The Data Sources, Charts and Chart Lines maps.
#pragma once

#include "base/schema/map_types.h"
#include "common/maps/map_table.h"

using Charts = RuledMap<Chart>;
using ChartLines = RuledMap<ChartLine>;

// A source evaluated every 0 seconds would never let the loop rest: refused
// on add and on set ("error"), then the row's decision.
class DataSources : public RuledMap<DataSource> {
public:
	zt::message onAdd(DataSource* source, DataSource* successor) override;
	zt::message onSet(DataSource* savedCopy, DataSource* source, DataSource* successor) override;
};
