// Debug lines through the host's stream, and the object-watch tracker.
#include <gtest/gtest.h>

#include "webtoolkit/core/bitset.h"
#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/obj_watch.h"
#include "webtoolkit/core/panes.h"

namespace ovk {
namespace {

// Keeps the lines in memory. The switch is a plain field so that a test can turn the stream on and
// off between two lines.
struct RecordedDebugLines : DebugStream {
	bool isOn() const override { return on; }
	void writeLine(const std::string& line) override { lines.push_back(line); }
	std::vector<std::string> lines;
	bool on = true;
};

// Installs the stream before each test and takes it out before the fixture is destroyed, so that
// no later debug line reaches a stream that is gone.
class DebugTest : public ::testing::Test {
protected:
	void SetUp() override { setDebugStream(&stream); }
	void TearDown() override { setDebugStream(nullptr); }
	RecordedDebugLines stream;
};

TEST_F(DebugTest, LinesOnlyWhileTheStreamIsOnAskedAtEachLine)
{
	stream.on = false;
	Reference<ContentPane> off = new ContentPane();
	EXPECT_EQ(stream.lines.size(), 0u);
	stream.on = true;
	Reference<ContentPane> on = new ContentPane();
	EXPECT_EQ(stream.lines, std::vector<std::string>({"ContentPane::ContentPane()"}));
	setDebugStream(nullptr);
	Reference<ContentPane> none = new ContentPane();
	EXPECT_EQ(stream.lines.size(), 1u) << "no stream, no line";
}

TEST_F(DebugTest, BitSetDebugLines)
{
	BitSet bits;
	bits.setBit(3, true);
	bits.setBit(41, true);
	bits.debug();
	// Besides both marks and bit 0, the output asks for bit 101, which lies beyond the two words
	// needed for bit 41 and must read as 0.
	EXPECT_EQ(stream.lines,
		std::vector<std::string>({"BitSet::getMaxIndex() = 41", "BitSet::getMinIndex() = 3", "BitSet::isEmpty() = 0",
			"BitSet::isSet(0) = 0", "BitSet::isSet(3) = 1", "BitSet::isSet(41) = 1", "BitSet::isSet(101) = 0"}));
}

TEST_F(DebugTest, TrackerCountsOncePerAddress)
{
	ObjWatch watch;
	int a = 0, b = 0;
	watch.reg(&a, "A");
	// The address is already known, so the second name is ignored: the count stays at 1 and no
	// line is written.
	watch.reg(&a, "again");
	EXPECT_EQ(watch.liveCount(), 1);
	EXPECT_EQ(stream.lines.size(), 1u);
	// Only the start of the line is compared, since the address after the bracket differs from run
	// to run.
	EXPECT_EQ(stream.lines[0].rfind("\t\t\tCREATED OBJECT A [", 0), 0u);
	// This address was never registered, so the count must not drop.
	watch.delobj(&b);
	EXPECT_EQ(watch.liveCount(), 1);
	watch.delobj(&a);
	EXPECT_EQ(watch.liveCount(), 0);
	EXPECT_NE(stream.lines.back().find("] left 0"), std::string::npos);
	watch.regref(&b, "R");
	EXPECT_EQ(watch.getref(&b).rfind("R [", 0), 0u);
	EXPECT_EQ(watch.get(&b).find('['), std::string::npos) << "an unrecorded address alone";
	// Repeated calls must return the same inspector.
	EXPECT_EQ(getInspector(), getInspector());
	Reference<ContentPane> pane = new ContentPane();
	EXPECT_FALSE(validRefDebugObj(pane.get()));
	EXPECT_FALSE(validRefDebugObj(nullptr));
}

}  // namespace
}  // namespace ovk
