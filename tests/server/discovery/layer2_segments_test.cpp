// Bridges hung into a tree by the MACs their ports learnt, and the segments
// their ports carve.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/discovery/layer2_segments.h"

namespace {

std::string mac(int n) { return std::string("\x02\x00\x00\x00\x00", 5) + char(n); }

MacSet macs(std::initializer_list<int> ns)
{
	MacSet out;
	for (int n : ns)
		out.insert(mac(n));
	return out;
}

bool traced(const Layer2Segments& s, const std::string& line)
{
	return std::find(s.trace.begin(), s.trace.end(), line) != s.trace.end();
}

constexpr uint32_t kBridgeA = 0x0200007f, kBridgeB = 0x0300007f;

TEST(Layer2Segments, OneBridgeWithThreePortsGivesFourSegments)
{
	BridgeTable a{kBridgeA, {{1, macs({3})}, {2, macs({4})}, {3, macs({5, 99})}}};
	Layer2Segments s = segmentBridges({a}, macs({3, 4, 5, 6}));
	ASSERT_EQ(s.segments.size(), 4u);
	EXPECT_TRUE(s.segments[0].macs.empty()) << "every learnt MAC is behind a port";
	EXPECT_EQ(s.segments[1].macs, macs({3}));
	EXPECT_EQ(s.segments[2].macs, macs({4}));
	EXPECT_EQ(s.segments[3].macs, macs({5})) << "unknown MACs are left out";
	using Entries = std::vector<std::pair<uint32_t, uint32_t>>;
	EXPECT_EQ(s.entriesOf(kBridgeA), (Entries{{1, 1}, {2, 2}, {3, 3}}));
	EXPECT_TRUE(s.entriesOf(kBridgeB).empty());
	EXPECT_EQ(s.segmentOf(mac(4)), 2);
	EXPECT_EQ(s.segmentOf(mac(6)), -1);
}

TEST(Layer2Segments, BridgeBelowASegmentSplitsItFurther)
{
	// A sees 3 and 4 on port 1, 5 on port 2; B sees 3 on port 7 and the rest
	// (4, 5) through its back port 8.
	BridgeTable a{kBridgeA, {{1, macs({3, 4})}, {2, macs({5})}}};
	BridgeTable b{kBridgeB, {{7, macs({3})}, {8, macs({4, 5})}}};
	Layer2Segments s = segmentBridges({a, b}, macs({3, 4, 5}));
	ASSERT_EQ(s.segments.size(), 4u);
	EXPECT_EQ(s.segments[1].macs, macs({4}));
	EXPECT_EQ(s.segments[2].macs, macs({3}));
	EXPECT_EQ(s.segments[3].macs, macs({5}));
	using Entries = std::vector<std::pair<uint32_t, uint32_t>>;
	EXPECT_EQ(s.entriesOf(kBridgeB), (Entries{{1, 8}, {2, 7}}));
}

TEST(Layer2Segments, BridgeWithTwoBackPortsIsSkipped)
{
	BridgeTable a{kBridgeA, {{1, macs({3, 4})}, {2, macs({5, 6})}}};
	// Both ports of B see MACs from outside segment 1 (3, 4).
	BridgeTable b{kBridgeB, {{1, macs({3, 5})}, {2, macs({4, 6})}}};
	Layer2Segments s = segmentBridges({a, b}, macs({3, 4, 5, 6}));
	EXPECT_TRUE(traced(s, "too many backports, skip"));
	ASSERT_GE(s.segments.size(), 3u);
	EXPECT_EQ(s.segments[1].macs, macs({3, 4}));
	EXPECT_EQ(s.segments[2].macs, macs({5, 6}));
	// Hung at the root at last, B carves only what no port of A separated: nothing.
	for (size_t i = 3; i < s.segments.size(); i++)
		EXPECT_TRUE(s.segments[i].macs.empty()) << i;
}

TEST(Layer2Segments, NoBridgesLeaveOneRootSegment)
{
	Layer2Segments s = segmentBridges({}, macs({3}));
	ASSERT_EQ(s.segments.size(), 1u);
	EXPECT_EQ(s.segmentOf(mac(3)), -1);
}

}  // namespace
