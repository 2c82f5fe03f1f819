// The Charts map of the server: a chart takes its lines along when it goes.
#pragma once

#include "common/maps/chart_maps.h"

class SrvCharts : public Charts {
public:
	// Every Chart Line of the chart leaves the Chart Lines map first.
	zt::message onRemove(Chart* chart, Chart* successor) override;
};
