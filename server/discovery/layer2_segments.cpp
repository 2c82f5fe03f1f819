// The bridge tree walk that splits a network into layer-2 segments.
#include "server/discovery/layer2_segments.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "base/convert/address_convertors.h"

namespace {

// Hangs bridges into a tree by the MACs their ports share and cuts the network into disjoint
// segments. segmentBridges narrows each port to the known MACs, puts them all in a root segment
// and starts Walk::iterate there with the bridge of the largest total. Each port that leads away
// from the root moves its MACs from the segment above into a new child, and the bridges not yet
// visited are tried below that child. The segments are then numbered in order of creation and
// moved into the result, where entriesOf and segmentOf search them.
MacSet intersection(const MacSet& a, const MacSet& b)
{
	MacSet out;
	std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
	return out;
}

MacSet difference(const MacSet& a, const MacSet& b)
{
	MacSet out;
	std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
	return out;
}

MacSet unionOf(const MacSet& a, const MacSet& b)
{
	MacSet out = a;
	out.insert(b.begin(), b.end());
	return out;
}

struct WalkBridge {
	const BridgeTable* table;
	size_t total = 0;
	bool visited = false;
};

struct Walk {
	std::vector<WalkBridge> bridges;  // largest total first
	// Held by pointer, because iterate keeps references to segments while deeper calls append to
	// this vector and may reallocate it.
	std::vector<std::unique_ptr<Segment>> segments;
	std::vector<std::string>& trace;

	// Fits bridge below segment: exactly one port (its back port) sees MACs
	// of available, and some port sees MACs of the segment; each other port
	// carves a child segment, below which the other bridges are tried.
	void iterate(const MacSet& available, Segment& segment, WalkBridge& bridge)
	{
		// Taken before the loop below shrinks segment.macs. Less a child's MACs, it is what a
		// bridge below that child must see through its back port.
		MacSet reach = unionOf(available, segment.macs);
		trace.push_back("bridgeIterate " + ipToText(bridge.table->address));
		const BridgePortMacs* back = nullptr;
		if (!available.empty()) {
			for (const BridgePortMacs& port : bridge.table->ports) {
				if (intersection(available, port.macs).empty())
					continue;
				if (back) {
					trace.push_back("too many backports, skip");
					return;
				}
				back = &port;
			}
			if (!back)
				return;
			bool seesSegment = std::any_of(bridge.table->ports.begin(), bridge.table->ports.end(),
				[&](const BridgePortMacs& port) { return !intersection(port.macs, segment.macs).empty(); });
			if (!seesSegment) {
				trace.push_back("have nothing from available");
				return;
			}
			segment.ports.emplace_back(bridge.table->address, back->port);
		}
		// Set before the recursion, so the bridge is not tried below its own ports. The returns
		// above leave it false, and the bridge can still be fitted elsewhere.
		bridge.visited = true;
		for (const BridgePortMacs& port : bridge.table->ports) {
			if (&port == back)
				continue;
			auto child = std::make_unique<Segment>();
			child->macs = intersection(segment.macs, port.macs);
			child->ports.emplace_back(bridge.table->address, port.port);
			// What the child takes leaves the segment, so a MAC seen on two ports goes to the
			// first. With segment {a,b,c} and ports {a,b} and {b}, the children get {a,b} and
			// nothing, and {c} stays.
			segment.macs = difference(segment.macs, child->macs);
			Segment& below = *child;
			segments.push_back(std::move(child));
			for (WalkBridge& other : bridges)
				if (!other.visited)
					iterate(difference(reach, below.macs), below, other);
		}
	}
};

}  // namespace

Layer2Segments segmentBridges(std::vector<BridgeTable> bridges, const MacSet& known)
{
	Layer2Segments result;
	Walk walk{{}, {}, result.trace};
	for (BridgeTable& bridge : bridges) {
		WalkBridge entry{&bridge};
		for (BridgePortMacs& port : bridge.ports) {
			port.macs = intersection(port.macs, known);
			entry.total += port.macs.size();
		}
		walk.bridges.push_back(entry);
	}
	std::stable_sort(walk.bridges.begin(), walk.bridges.end(),
		[](const WalkBridge& a, const WalkBridge& b) { return a.total > b.total; });
	auto root = std::make_unique<Segment>();
	for (const BridgeTable& bridge : bridges)
		for (const BridgePortMacs& port : bridge.ports)
			root->macs.insert(port.macs.begin(), port.macs.end());
	Segment& rootSegment = *root;
	walk.segments.push_back(std::move(root));
	result.trace.push_back("all macs: " + std::to_string(rootSegment.macs.size()));
	// The empty available set means no back port, so each port carves a child out of what the root
	// still holds.
	for (WalkBridge& bridge : walk.bridges)
		if (!bridge.visited)
			walk.iterate({}, rootSegment, bridge);
	uint32_t number = 0;
	for (std::unique_ptr<Segment>& segment : walk.segments) {
		segment->number = number++;
		result.segments.push_back(std::move(*segment));
	}
	result.trace.push_back("number of segments: " + std::to_string(result.segments.size()));
	return result;
}

std::vector<std::pair<uint32_t, uint32_t>> Layer2Segments::entriesOf(uint32_t bridgeAddress) const
{
	std::vector<std::pair<uint32_t, uint32_t>> out;
	for (const Segment& segment : segments)
		for (const auto& [address, port] : segment.ports)
			if (address == bridgeAddress)
				out.emplace_back(segment.number, port);
	return out;
}

int Layer2Segments::segmentOf(const std::string& mac) const
{
	for (const Segment& segment : segments)
		if (segment.macs.count(mac))
			return int(segment.number);
	return -1;
}
