// The users file and the bits each connection gets.
#include <unistd.h>

#include "platform/courierd/users.h"
#include "tests/platform/courierd/broker_harness.h"

namespace courierd::testing {
namespace {

using wardex::test::TestRoot;

TEST(UsersFile, ParsesNameBitsLines)
{
	struct Case {
		const char* name;
		const char* text;
		std::map<std::string, uint32_t> users;
		int skipped;
	};
	const Case cases[] = {
		{"decimal and hex", "alice 192\nbob 0xC0\n", {{"alice", 192}, {"bob", 0xc0}}, 0},
		{"comments, blanks, tabs and CRLF", "# who may do what\n\n  alice\t0x40  # reader\r\n\t\n", {{"alice", 0x40}}, 0},
		{"no newline at the end", "alice 7", {{"alice", 7}}, 0},
		{"the largest value", "alice 0xffffffff\nbob 4294967295", {{"alice", 0xffffffff}, {"bob", 0xffffffff}}, 0},
		{"malformed lines are skipped",
			"alice\nbob 12 34\ncarol 0x\ndave -1\nerin 4294967296\nfrank 12a\ngrace 0x1g\nheidi 0x80\n",
			{{"heidi", 0x80}}, 7},
		{"the last line of a name wins", "alice 1\nalice 2\n", {{"alice", 2}}, 0},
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
	};
	const Case cases[] = {
		{0, 1000, 0xffffffff},
		{1000, 1000, 0xffffffff},
		{1001, 1000, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.uid);
		EXPECT_EQ(identify(c.uid, c.brokerUid, none, {}).bits, c.bits);
	}
	// A file, even one that lists nobody, ends the default.
	ASSERT_TRUE(root.writeFile("/etc/courier/users", "# nobody\n"));
	EXPECT_EQ(identify(0, 0, none, {}).bits, 0u);
}

TEST(UsersFile, AnUnknownUidIsNamedByNumber)
{
	// Far above any account a test machine has.
	EXPECT_EQ(userName(3999999999u), "3999999999");
}

// The same broker serves every case: the file is read anew at each connection.
TEST(BrokerIdentity, BitsComeFromTheUsersFileAndWantBitsOnlyLowerThem)
{
	const std::string me = userName(::geteuid());
	struct Case {
		const char* name;
		std::optional<std::string> file;  // nullopt: no users file
		std::optional<uint32_t> wantBits;
		uint32_t bits;
	};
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
		peer.reset();
		ASSERT_TRUE(receiver->receive());  // its departure
	}
	EXPECT_THAT(broker.log(), ::testing::Contains(::testing::HasSubstr("users file line 1")));
}

}  // namespace
}  // namespace courierd::testing
