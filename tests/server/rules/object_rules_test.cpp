// Smaller rules of the server's maps: the names a client may give a File,
// a removed chart's lines, a removed note's place in its object's index.
#include <gtest/gtest.h>

#include "server/rules/file_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

// Only whether fileNameRefusal returns a value is compared, not its text. An empty part or a part
// of two dots is refused wherever it stands between backslashes, while ..name passes because its
// dots only begin a longer part.
TEST(FileNameTest, NamesThatWouldLeadOutOfTheFilesFolderAreRefused)
{
	struct Case {
		std::string name;
		bool refused;
	};
	// The name with a zero byte is built with its length, 3; from the bare literal the string
	// would end after the a.
	const Case cases[] = {
		{"report.txt", false},
		{"dir\\report.txt", false},  // a backslash separates folders inside a name
		{"a\\b\\c.mib", false},
		{"..name", false},
		{"", true},
		{".", true},
		{"..", true},
		{"a/b", true},
		{"/etc", true},
		{std::string("a\0b", 3), true},
		{"..\\x", true},
		{"a\\..\\x", true},
		{"\\x", true},
		{"x\\", true},
		{"a\\\\b", true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(fileNameRefusal(c.name).has_value(), c.refused) << c.name;
}

// Here only the slash separates parts. a/../b is refused although it would resolve to b inside the
// folder: a part of two dots is refused by itself, not by where the path ends up.
TEST(FileNameTest, APathStaysInsideWhenNoPartClimbsOut)
{
	const std::pair<std::string, bool> cases[] = {
		{"a/b.txt", true},
		{"a\\b.txt", true},
		{"a/../b", false},
		{"..\\..\\etc", true},  // "\" is an ordinary character: one entry of files/
		{"a/..\\..\\x", true},
		{"", false},
		{"a//b", false},
		{"./a", false},
	};
	for (const auto& [path, inside] : cases)
		EXPECT_EQ(staysInsideFiles(path), inside) << path;
}

class ObjectRulesTest : public RulesTest {
protected:
	void SetUp() override
	{
		::testing::internal::CaptureStdout();  // the parser's self-test line
		start();
		::testing::internal::GetCapturedStdout();
	}
	message remove(uint32_t number, uint32_t id)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		return call(number, zt::CMD_REMOVEOBJ, m);
	}
};

TEST_F(ObjectRulesTest, RenamingAFileOutOfTheFilesFolderIsRefused)
{
	ref<File> file(new File);
	file->name = "notes.txt";
	const uint32_t id = map(kFiles)->add(file.get());
	for (const char* name : {"..\\..\\passwd", "../passwd", ".."}) {
		message set;
		set.insert(zt::OBJ_ID, id);
		set.insert(zt::OBJ_NAME, std::string(name));
		message reply = call(kFiles, zt::CMD_SETOBJ, set);
		EXPECT_NE(zt::getErrorText(reply).find(kBadFileNameText), std::string::npos) << name;
		EXPECT_EQ(map(kFiles)->find(id)->name, "notes.txt") << name;
	}
}

TEST_F(ObjectRulesTest, RemovingAChartRemovesItsLines)
{
	ref<Chart> chart(new Chart);
	chart->name = "traffic";
	const uint32_t chartId = map(kCharts)->add(chart.get());
	ref<Chart> other(new Chart);
	other->name = "load";
	const uint32_t otherId = map(kCharts)->add(other.get());
	std::vector<uint32_t> lines;
	// Two lines go to the chart to be removed and one to the other, so lines[0] and lines[1] must
	// go and lines[2] must stay.
	for (uint32_t owner : {chartId, chartId, otherId}) {
		ref<ChartLine> line(new ChartLine);
		line->chartID = owner;
		lines.push_back(map(kChartLines)->add(line.get()));
	}
	ASSERT_EQ(zt::getError(remove(kCharts, chartId)), 0u);
	EXPECT_EQ(map(kChartLines)->find(lines[0]), nullptr);
	EXPECT_EQ(map(kChartLines)->find(lines[1]), nullptr);
	EXPECT_NE(map(kChartLines)->find(lines[2]), nullptr) << "another chart's line";
}

TEST_F(ObjectRulesTest, ARemovedNoteLeavesItsObjectsIndex)
{
	auto* notes = dynamic_cast<Notes*>(map(kNotes));
	ASSERT_NE(notes, nullptr);
	std::vector<uint32_t> ids;
	for (const char* text : {"first", "second"}) {
		ref<Note> note(new Note);
		note->objID = 4242;
		note->name = text;
		message fields;
		// save fills the request from the note's own fields; the id is taken out again, and the
		// one the map gave is read from the reply.
		note->save(fields, MASK_CLIENT);
		fields.remove(zt::OBJ_ID);
		ids.push_back(call(kNotes, zt::CMD_ADDOBJ, fields).get<uint32_t>(zt::OBJ_ID));
	}
	// Removed one at a time: the index must still list the second note after the first removal,
	// and give an empty list after the last.
	ASSERT_EQ(zt::getError(remove(kNotes, ids[0])), 0u);
	EXPECT_EQ(notes->notesOf(4242), std::vector<uint32_t>{ids[1]});
	ASSERT_EQ(zt::getError(remove(kNotes, ids[1])), 0u);
	EXPECT_TRUE(notes->notesOf(4242).empty());
}

}  // namespace
}  // namespace rulestest
