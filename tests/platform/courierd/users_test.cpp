// The users file and the bits each connection gets.
#include <unistd.h>

#include "platform/courierd/users.h"
#include "tests/platform/courierd/broker_harness.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

// Each table row checks both results of parseUsers: the map it returns and how often it runs the
// callback. A bad line must be left out of the map and also reported, while blank lines and
// comments are left out without a report.
TEST(UsersFile, ParsesNameBitsLines)
{
	struct Case {
		const char* name;
		const char* text;
		std::map<std::string, UserGrant> users;
		int skipped;
	};
	// A grant is written as bits, then served numbers. The numbers come out sorted and without
	// repeats, so "104,103,104" reads as {103, 104}. 4294967295 is the largest 32-bit value, which
	// makes erin's 4294967296 one too many; of the eight lines in that row only heidi's is kept,
	// hence 7 skipped.
	const Case cases[] = {
		{"decimal and hex", "alice 192\nbob 0xC0\n", {{"alice", {192, {}}}, {"bob", {0xc0, {}}}}, 0},
		{"comments, blanks, tabs and CRLF", "# who may do what\n\n  alice\t0x40  # reader\r\n\t\n",
			{{"alice", {0x40, {}}}}, 0},
		{"no newline at the end", "alice 7", {{"alice", {7, {}}}}, 0},
		{"the largest value", "alice 0xffffffff\nbob 4294967295",
			{{"alice", {0xffffffff, {}}}, {"bob", {0xffffffff, {}}}}, 0},
		{"malformed lines are skipped",
			"alice\nbob 12 34\ncarol 0x\ndave -1\nerin 4294967296\nfrank 12a\ngrace 0x1g\nheidi 0x80\n",
			{{"heidi", {0x80, {}}}}, 7},
		{"the last line of a name wins", "alice 1\nalice 2\n", {{"alice", {2, {}}}}, 0},
		{"served numbers, sorted and once each", "alice 0 serves 104,103,104\nbob 0x40 serves 65535\n",
			{{"alice", {0, {103, 104}}}, {"bob", {0x40, {65535}}}}, 0},
		{"malformed serves lists are skipped",
			"a 1 serves\nb 1 serves 0\nc 1 serves 65536\nd 1 serve 103\ne 1 serves 103,\n"
			"f 1 serves 10a\ng 1 serves 103 104\nh 1 serves ,103\ni 1 serves -5\nj 1 serves 0x67\n"
			"k x serves 103\nl 1 serves 103\n",
			{{"l", {1, {103}}}}, 11},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		int skipped = 0;
		auto users = parseUsers(c.text, [&](const std::string&) { skipped++; });
		EXPECT_EQ(users, c.users);
		EXPECT_EQ(skipped, c.skipped);
	}
}

TEST(UsersFile, NoFileMeansRootAndTheBrokersUserOnly)
{
	TestRoot root;
	std::string none = root("/etc/courier/users");
	struct Case {
		uid_t uid;
		uid_t brokerUid;
		uint32_t bits;
		bool servesAny;
	};
	// Uid 0 and the broker's own uid get every bit and may serve; 1001 is neither, so it gets no
	// bits and may not serve even 103.
	const Case cases[] = {
		{0, 1000, 0xffffffff, true},
		{1000, 1000, 0xffffffff, true},
		{1001, 1000, 0, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.uid);
		Identity id = identify(c.uid, c.brokerUid, none, {});
		EXPECT_EQ(id.bits, c.bits);
		EXPECT_EQ(id.mayServe(103), c.servesAny);
	}
	// A file, even one that lists nobody, ends the default bits; root and the
	// broker's user still serve what they like.
	ASSERT_TRUE(root.writeFile("/etc/courier/users", "# nobody\n"));
	Identity rootId = identify(0, 1000, none, {});
	EXPECT_EQ(rootId.bits, 0u);
	EXPECT_TRUE(rootId.mayServe(103));
	// 65535 is the highest number a serves list accepts, so the broker's user is tried at the top
	// of the range.
	EXPECT_TRUE(identify(1000, 1000, none, {}).mayServe(65535));
}

TEST(UsersFile, OthersServeOnlyTheirListedNumbers)
{
	TestRoot root;
	// The line grants no bits, so the right to serve must come from the list alone, and 150 stands
	// before 103, so the order in the file must not matter.
	ASSERT_TRUE(root.writeFile("/etc/courier/users", userName(1001) + " 0 serves 150,103\n"));
	Identity id = identify(1001, 1000, root("/etc/courier/users"), {});
	for (uint32_t n : {103u, 150u})
		EXPECT_TRUE(id.mayServe(n)) << n;
	// 104 and 149 lie between the two listed numbers, so a list read as a range would fail here.
	for (uint32_t n : {1u, 104u, 149u, 151u, 65535u})
		EXPECT_FALSE(id.mayServe(n)) << n;
	EXPECT_FALSE(identify(1002, 1000, root("/etc/courier/users"), {}).mayServe(103));
}

// The number is above 2147483647, so it would also come out negative if the uid passed through a
// signed 32-bit type.
TEST(UsersFile, AnUnknownUidIsNamedByNumber)
{
	// Far above any account a test machine has.
	EXPECT_EQ(userName(3999999999u), "3999999999");
}

// The same broker serves every case: the file is read anew at each connection.
TEST(BrokerIdentity, BitsComeFromTheUsersFileAndWantBitsOnlyLowerThem)
{
	// The peers below connect from this process, so the answers must carry this name, and lines
	// built from it decide their bits.
	const std::string me = userName(::geteuid());
	struct Case {
		const char* name;
		std::optional<std::string> file;  // nullopt: no users file
		std::optional<uint32_t> wantBits;
		uint32_t bits;
	};
	// The expected bits are the granted ones masked by the wanted ones: 0xc0 with 0xffff stays
	// 0xc0, and 0xc0 with 0x300 gives 0. In the last row the bare name on line three is malformed
	// and must not undo the grant on line two.
	const Case cases[] = {
		{"no file", std::nullopt, std::nullopt, 0xffffffff},
		{"no file, fewer wanted", std::nullopt, 0x40, 0x40},
		{"listed in hex", me + " 0xc0\n", std::nullopt, 0xc0},
		{"listed in decimal", "# readers\n" + me + " 64\n", std::nullopt, 64},
		{"fewer wanted", me + " 0xc0\n", 0x40, 0x40},
		{"more wanted than held", me + " 0xc0\n", 0xffff, 0xc0},
		{"other bits wanted", me + " 0xc0\n", 0x300, 0},
		{"not listed", "someone-else 0xffffffff\n", std::nullopt, 0},
		{"malformed lines around", "garbage\n" + me + " 0x80\n" + me + "\n", std::nullopt, 0x80},
	};
	TestRoot root;
	BrokerThread broker(root);
	ASSERT_EQ(broker.error(), "");
	// One receiver serves 103 through all the rows, so each row has to drain whatever its peer
	// caused before the next one starts.
	auto receiver = greeted(broker, {103});
	ASSERT_TRUE(receiver);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		::unlink(root("/etc/courier/users").c_str());
		if (c.file) {
			ASSERT_TRUE(root.writeFile("/etc/courier/users", *c.file));
		}
		auto peer = BusPeer::connect(broker.socketPath());
		ASSERT_TRUE(peer);
		auto answer = peer->hello({}, c.wantBits);
		ASSERT_TRUE(answer) << peer->error();
		EXPECT_EQ(answer->get<std::string>(zt::SYS_USER), me);
		EXPECT_EQ(answer->get<uint32_t>(zt::SYS_PERMISSIONS), c.bits);
		// And the same bits are stamped on what it sends.
		ASSERT_TRUE(peer->send(to({103}, zt::CMD_GETOBJ)));
		auto got = receiver->receive();
		ASSERT_TRUE(got) << receiver->error();
		EXPECT_EQ(got->get<uint32_t>(zt::SYS_PERMISSIONS), c.bits);
		// Closing the peer sends the receiver a departure notice; left unread, it would be taken
		// for the next row's message.
		peer.reset();
		ASSERT_TRUE(receiver->receive());  // its departure
	}
	// Only the last row has a malformed first line, "garbage", so the log entry comes from there
	// and shows that lines are counted from 1.
	EXPECT_THAT(broker.log(), ::testing::Contains(::testing::HasSubstr("users file line 1")));
}

}  // namespace
}  // namespace courierd::testing
