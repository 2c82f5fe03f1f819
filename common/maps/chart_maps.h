// The Data Sources, Charts and Chart Lines maps.
#pragma once

#include "base/schema/map_types.h"
#include "common/maps/map_table.h"

using Charts = RuledMap<Chart>;
using ChartLines = RuledMap<ChartLine>;
using DataSources = RuledMap<DataSource>;
