// The courierd program as the other programs meet it, started through the
// test fixture, and the fixture itself.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>

#include "platform/courier/keys.h"
#include "tests/platform/courierd/broker_harness.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/log_files.h"
#include "tests/support/waiting.h"

namespace wardex::test {
namespace {

using Path = std::vector<uint32_t>;

// Runs the broker binary as a child process and checks what other programs can observe of it: its
// socket file, exit status, log text and replies. Most tests lean on the broker that the fixture
// starts and reach it through socketPath() and connectClient(), adding a further Process where
// other arguments or another ending are wanted. The CourierdStart tests go without the fixture
// because they must prepare the root before a broker runs. Starting and stopping are asynchronous,
// so the tests poll or wait with a time limit before they look at the outcome.
class CourierdProgram : public BusFixture {};

TEST_F(CourierdProgram, ListensForEveryoneAndSaysWhere)
{
	struct stat st {};
	ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
	EXPECT_TRUE(S_ISSOCK(st.st_mode));
	// The mask drops the file type bits. Connecting to a Unix socket needs write permission on its
	// file, so 0666 lets every user in.
	EXPECT_EQ(st.st_mode & 0777, 0666u);
	EXPECT_THAT(broker().log(), ::testing::HasSubstr("courierd: listening on " + socketPath() + "\n"));
}

TEST_F(CourierdProgram, EndsCleanlyOnSigtermAndSigint)
{
	for (int signo : {SIGTERM, SIGINT}) {
		SCOPED_TRACE(signo);
		// It gets a socket path of its own because the fixture's broker holds the default one.
		Process second(COURIERD_BIN, {"--socket", root()("/run/second.sock")});
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// A successful connect shows that the broker has got as far as listening. A signal sent
		// before that could meet a process that is still starting up and end it with another
		// status.
		while (!BusPeer::connect(root()("/run/second.sock")) && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		ASSERT_TRUE(second.running()) << second.log();
		::kill(second.pid(), signo);
		ASSERT_TRUE(second.wait(std::chrono::seconds(5)));
		EXPECT_EQ(second.exitStatus(), 0);
		// access() must fail here: a broker that ends on a signal takes its socket file with it.
		EXPECT_NE(::access(root()("/run/second.sock").c_str(), F_OK), 0) << "socket file left behind";
	}
}

TEST_F(CourierdProgram, ASecondBrokerOnTheSameSocketGivesWay)
{
	// Without --socket the program takes the root's default path, where the fixture's broker
	// already listens.
	Process second(COURIERD_BIN, {});
	ASSERT_TRUE(second.wait(std::chrono::seconds(10)));
	EXPECT_EQ(second.exitStatus(), 1);
	EXPECT_THAT(second.log(), ::testing::HasSubstr("another broker listens"));
	// The loser must not have removed or replaced the socket file on its way out, so a new client
	// still has to reach the first broker and get an answer.
	auto client = connectClient();
	ASSERT_TRUE(client);
	auto reply = client->call({zt::BUS_BROKER}, zt::CMD_KEEPALIVE);
	ASSERT_TRUE(reply) << client->error();
}

TEST_F(CourierdProgram, RefusesAnUnknownArgumentOrABadBound)
{
	// In order: a misspelt option, a missing value, a zero bound, a number with a unit behind it,
	// a negative number, and twenty nines, which exceed the largest 64-bit value (about 1.8e19).
	const std::vector<std::string> cases[] = {
		{"--sockets"},
		{"--max-connections"},
		{"--max-connections", "0"},
		{"--hello-timeout", "5s"},
		{"--max-buffered", "-1"},
		{"--max-buffered", "99999999999999999999"},
	};
	for (const auto& args : cases) {
		SCOPED_TRACE(::testing::PrintToString(args));
		Process wrong(COURIERD_BIN, args);
		ASSERT_TRUE(wrong.wait(std::chrono::seconds(10)));
		// Status 2 stands for a bad command line; a broker that cannot have its socket path ends
		// with 1 instead.
		EXPECT_EQ(wrong.exitStatus(), 2);
		EXPECT_THAT(wrong.log(), ::testing::HasSubstr("usage"));
	}
}

TEST_F(CourierdProgram, TheBoundsComeFromTheCommandLine)
{
	std::string path = root()("/run/bounded.sock");
	// A hello deadline long enough for the first peer to greet in time on a busy machine.
	Process bounded(COURIERD_BIN,
		{"--socket", path, "--max-connections", "2", "--hello-timeout", "3", "--max-buffered", "1"});
	// This probe connects as the test's own user, so it takes none of the two places that "nobody"
	// has.
	ASSERT_TRUE(eventually([&] { return BusPeer::connect(path) != nullptr; })) << bounded.log();
	// The child connects one after the other and hands the descriptors over in that order, so
	// peers[2] is the one beyond the bound of 2.
	auto peers = courierd::testing::connectAsNobody(path, 3);
	ASSERT_EQ(peers.size(), 3u);

	// The refusal comes unasked: this peer has sent no hello.
	auto tooMany = peers[2]->receive();
	ASSERT_TRUE(tooMany) << peers[2]->error();
	EXPECT_THAT(tooMany->get<std::string>(zt::SYS_ERROR_TEXT), ::testing::HasSubstr("this user has 2 open"));

	auto answer = peers[0]->hello();
	ASSERT_TRUE(answer && !answer->has(zt::SYS_ERROR)) << peers[0]->error();
	// The prefix announces 2 MiB (2097152 bytes) but only 1228800 follow. The frame stays
	// incomplete, so the broker has to hold its bytes, and they exceed the 1 MiB that
	// --max-buffered 1 allows.
	std::string partFrame = courierd::testing::lengthPrefix(2u << 20) + std::string(1200u << 10, 'x');
	// The broker may drop the peer before the last of these bytes are sent,
	// so the send itself can fail; the drop is what counts.
	(void)peers[0]->sendBytes(partFrame);
	EXPECT_TRUE(peers[0]->waitClosed());

	// This peer has stayed silent since it connected, so the 3 seconds of --hello-timeout run out
	// on it.
	auto late = peers[1]->receive();
	ASSERT_TRUE(late) << peers[1]->error();
	EXPECT_THAT(late->get<std::string>(zt::SYS_ERROR_TEXT), ::testing::HasSubstr("no hello within 3000 ms"));
	EXPECT_THAT(bounded.log(), ::testing::HasSubstr("holds more than 1048576 bytes"));
}

TEST_F(CourierdProgram, StartProgramWaitsUntilItsNumberIsServed)
{
	Process* peer = startProgram(SERVED_PEER_BIN, {"150", "151"}, 151);
	ASSERT_NE(peer, nullptr);
	auto served = servedNumbers();
	ASSERT_TRUE(served);
	EXPECT_EQ(*served, (Path{150, 151}));

	auto client = connectClient(zt::PERM_READ);
	ASSERT_TRUE(client);
	zt::message body;
	body.insert(zt::OBJ_NAME, "echo me");
	auto reply = client->call({151, 4}, zt::CMD_GETOBJ, body);
	ASSERT_TRUE(reply) << client->error();
	EXPECT_EQ(reply->get<std::string>(zt::OBJ_NAME), "echo me");
	// The request went to 151, yet the answer comes from 150, the peer's first number: the echo
	// leaves out the system fields and so does not say which number was asked.
	EXPECT_EQ(reply->get<Path>(zt::SYS_SOURCE), Path{150});
	EXPECT_EQ(reply->get<Path>(zt::SYS_TO), Path{});

	// The program's departure frees its numbers.
	EXPECT_EQ(peer->stop(), 128 + SIGTERM);
	auto notice = client->receive();
	ASSERT_TRUE(notice) << client->error();
	// The notice names the connection by its first number only, though 151 is freed as well.
	// Reading it before asking for the served numbers makes sure that the broker has dealt with
	// the departure.
	EXPECT_EQ(notice->get<Path>(zt::BUS_DEPARTED), Path{150});
	served = servedNumbers();
	ASSERT_TRUE(served);
	EXPECT_EQ(*served, Path{});
}

// No fixture: the broker is started by hand on a root with a stale socket.
TEST(CourierdStart, ReplacesAStaleSocketFile)
{
	TestRoot root;
	std::string path = root.socketPath();
	// bind() creates no folders, so a file is written first to have the run folder there.
	ASSERT_TRUE(root.writeFile("/run/.keep", ""));
	{
		int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un addr{};
		addr.sun_family = AF_UNIX;
		// The copy fits because TestRoot keeps its socket path below the 108 bytes of sun_path.
		std::strcpy(addr.sun_path, path.c_str());
		ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
		::close(fd);  // the file stays, nobody listens
	}
	Process broker(COURIERD_BIN, {});
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	std::unique_ptr<BusPeer> peer;
	// The loop also stops once the broker has ended, so a broker that gives up fails the test at
	// once, with its log.
	while (!(peer = BusPeer::connect(path)) && broker.running() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_TRUE(peer) << broker.log();
	EXPECT_TRUE(peer->hello());
}

// No fixture: --socket names a path where something else is. Only a socket
// nobody listens on is taken away; anything else stays as it was.
TEST(CourierdStart, RefusesAPathHoldingAnythingButASocketAndKeepsIt)
{
	TestRoot root;
	ASSERT_TRUE(root.writeFile("/run/plain", "operator's notes"));
	// This is the target of the link below; a broker that followed the link would touch it.
	ASSERT_TRUE(root.writeFile("/outside", "kept"));
	ASSERT_EQ(::mkfifo(root("/run/fifo").c_str(), 0644), 0);
	std::filesystem::create_symlink(root("/outside"), root("/run/link"));
	std::filesystem::create_directory(root("/run/folder"));
	for (const char* name : {"plain", "fifo", "link", "folder"}) {
		SCOPED_TRACE(name);
		std::string path = root(std::string("/run/") + name);
		struct stat before {};
		// lstat() looks at the link itself, where stat() would report its target.
		ASSERT_EQ(::lstat(path.c_str(), &before), 0);
		Process broker(COURIERD_BIN, {"--socket", path});
		ASSERT_TRUE(broker.wait(std::chrono::seconds(10))) << "listening on " << path;
		EXPECT_EQ(broker.exitStatus(), 1);
		EXPECT_THAT(broker.log(), ::testing::HasSubstr("something other than a socket is there (left as it is)"));
		struct stat after {};
		ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "removed";
		// An unchanged inode and mode show that the entry was neither replaced nor given other
		// permissions.
		EXPECT_EQ(after.st_ino, before.st_ino);
		EXPECT_EQ(after.st_mode, before.st_mode);
	}
	// Emptying a file changes neither inode nor mode, so the contents are compared too.
	EXPECT_EQ(fileText(root("/run/plain")), "operator's notes");
	EXPECT_EQ(fileText(root("/outside")), "kept");
}

}  // namespace
}  // namespace wardex::test
