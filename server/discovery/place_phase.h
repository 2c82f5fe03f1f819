// PlacePhase: the found devices put on the run's map, the last phase of a
// run. Each device is joined to the Networks of its interfaces (found,
// widened or made) by links mastered on those interfaces, and every subnet
// behind it is handed to hop discovery; a device without an address table
// joins the Network of its segment or one that holds its address. A device
// that found no Network gets one that holds it when the run ends.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/refobject.h"
#include "server/discovery/discover_node.h"
#include "server/discovery/run_map_edits.h"
#include "server/discovery/segment_phase.h"

class DiscoverInfoWork;

class PlacePhase {
public:
	explicit PlacePhase(DiscoverInfoWork& run);

	// Every found node, without segments.
	void placeAll();
	// The hosts in their segments' Networks; the bridges linked to the Networks of their ports.
	void place(const SegmentPlan& plan);
	// A run made by hop discovery: its first device linked to the router whose tunnel led there.
	void linkRouter();
	// The run ends: a node that found no Network is linked to one that holds it now.
	void end();

private:
	// Joins the node's device to the networks of its interfaces (given: the one of its segment).
	void placeNode(DiscoverNode& node, Network* given);

	DiscoverInfoWork& run_;
	RunMapEdits edits_;
	std::vector<ref<DiscoverNode>> withoutNetwork_;
};
