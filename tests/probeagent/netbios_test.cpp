// The NETBIOS node-status query on the wire and the reader of its answers.
#include <gtest/gtest.h>

#include <optional>

#include "probeagent/netbios.h"
#include "tests/probeagent/netbios_replies.h"

namespace {

using namespace probeagent;
using namespace wardex::test;

// Compares the query with bytes written out by hand, then feeds the parser datagrams built by
// Reply. A well-formed Reply must give an answer with the expected names; one with a single field
// spoiled must give no answer and a problem text, empty where the drop is silent.
TEST(NetbiosQueryTest, IsTheFiftyByteNodeStatusRequest)
{
	// 12 header bytes, 34 of name and 4 of type and class make the 50. The explicit lengths are
	// needed because a zero byte would otherwise end the literal.
	std::string expected = std::string("\x20\xa8\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) + wildcardName() +
		std::string("\x00\x21\x00\x01", 4);
	std::string query = netbiosQuery(0x20a8);
	EXPECT_EQ(query.size(), kNetbiosQueryBytes);
	EXPECT_EQ(query, expected);
	EXPECT_EQ(netbiosQuery(0xfde8).substr(0, 2), "\xfd\xe8") << "the id is big-endian";
}

TEST(NetbiosReplyTest, ReadsTheFirstUniqueAndGroupNames)
{
	struct Case {
		const char* what;
		std::vector<Entry> entries;
		std::string unique, group;
	};
	const std::string suffix0(1, '\0');
	// Each name is 15 characters padded with blanks, plus the suffix byte. A zero or blank suffix
	// goes together with the padding, but 0x03 stays and keeps the blanks before it.
	const Case cases[] = {
		{"a workstation",
			{unique("FILESERVER01   " + suffix0), group("WORKGROUP      " + suffix0), unique("FILESERVER01   \x20")},
			"FILESERVER01", "WORKGROUP"},
		{"suffix 0x20 is a blank", {unique("FILESERVER01   \x20")}, "FILESERVER01", ""},
		{"suffix 0x03 stays", {unique("FILESERVER01   \x03")}, "FILESERVER01   \x03", ""},
		{"a name of 0x01 gives way to the next",
			{group("\x01\x02__MSBROWSE__\x02\x01"), group("LAN            " + suffix0)}, "", "LAN"},
		{"first of each kind wins", {unique("A              " + suffix0), unique("B              " + suffix0)}, "A",
			""},
		{"no entries", {}, "", ""},
	};
	for (const Case& c : cases) {
		Reply r;
		r.entries = c.entries;
		NetbiosParse p = parseNetbiosReply(r.bytes());
		ASSERT_TRUE(p.answer) << c.what << ": " << p.problem;
		EXPECT_EQ(p.answer->transactionId, 0x1234) << c.what;
		EXPECT_EQ(p.answer->uniqueName, c.unique) << c.what;
		EXPECT_EQ(p.answer->groupName, c.group) << c.what;
	}
}

TEST(NetbiosReplyTest, DropsMalformedAnswersWithTheirLogLine)
{
	// Starts from a valid one-entry reply, so the one change made is the only cause of the
	// refusal.
	auto with = [](auto change) {
		Reply r;
		r.entries = {unique("HOST           \x20")};
		change(r);
		return r.bytes();
	};
	struct Case {
		const char* what;
		std::string datagram;
		const char* problem;  // "" for a silent drop
	};
	// The sizes sit just short of a boundary. Header and name take 12 + 34 = 46 bytes, so 45 cuts
	// the name; type, class, time to live and length bring it to 56, so 55 cuts the length field.
	// One entry needs 1 + 18 = 19 bytes of data, so 1 + 17 lacks its last flag byte, and a count
	// of 2 would need 37.
	const Case cases[] = {
		{"11 bytes", std::string(11, '\0'), "NETBIOS: too small"},
		{"a query, not a response", with([](Reply& r) { r.flags = 0x04; }), "NETBIOS: not a response"},
		{"opcode 5", with([](Reply& r) { r.flags = 0x80 | (5 << 3); }), "NETBIOS: not a name query"},
		{"result code 3", with([](Reply& r) { r.result = 3; }), "NETBIOS: error 3"},
		{"questions in an answer", with([](Reply& r) { r.questions = 1; }), ""},
		{"no answer record", with([](Reply& r) { r.answers = 0; }), "NETBIOS: no answer"},
		{"cut before the type", std::string(with([](Reply&) {})).substr(0, 45), ""},
		{"another name", with([](Reply& r) { r.name[2] = 'L'; }), "NETBIOS: bad name"},
		{"cut inside the header of the data", std::string(with([](Reply&) {})).substr(0, 55), ""},
		{"type NB", with([](Reply& r) { r.type = 0x20; }), "NETBIOS: bad type"},
		{"class 2", with([](Reply& r) { r.klass = 2; }), "NETBIOS: bad class"},
		{"data length 0", with([](Reply& r) { r.dataLength = 0; }), ""},
		{"data longer than the datagram", with([](Reply& r) { r.cut = 1; }), ""},
		{"an entry without its flags", with([](Reply& r) { r.dataLength = 1 + 17; }), ""},
		{"a count beyond the data", with([](Reply& r) { r.count = 2; }), ""},
	};
	for (const Case& c : cases) {
		NetbiosParse p = parseNetbiosReply(c.datagram);
		EXPECT_FALSE(p.answer) << c.what;
		EXPECT_EQ(p.problem, c.problem) << c.what;
	}
}

TEST(NetbiosReplyTest, ADataLengthOfOneWithNoEntriesIsAnEmptyAnswer)
{
	Reply r;
	// The count byte alone is the smallest valid data; a length of 0, without even that, is
	// refused in the cases above.
	r.dataLength = 1;
	r.count = 0;
	NetbiosParse p = parseNetbiosReply(r.bytes());
	ASSERT_TRUE(p.answer) << p.problem;
	EXPECT_EQ(p.answer->uniqueName, "");
	EXPECT_EQ(p.answer->groupName, "");
}

}  // namespace
