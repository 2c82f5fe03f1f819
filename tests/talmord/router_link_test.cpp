// Management connections end to end: the host's connection service [2] opens
// TCP links to stand-in routers (each with a bus of its own), relays messages
// both ways in the bus's frames, gates them behind the router's login, and
// lets the far end answer only to paths that wrote to it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/courier/errors.h"
#include "platform/courier/frame.h"
#include "platform/talmord/connection_service.h"
#include "platform/talmord/file_store.h"
#include "platform/talmord/interfaces_handler.h"
#include "platform/talmord/management_port.h"
#include "platform/talmord/router_config.h"
#include "platform/talmord/router_objects.h"
#include "platform/talmord/router_services.h"
#include "platform/talmord/system_service.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/support/log_files.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"
#include "tests/talmord/stand_in_router.h"

namespace {

using namespace wardex::test;
using talmord::kConnectionService;
using zt::message;
using Path = std::vector<uint32_t>;

constexpr auto kNoAnswerWait = std::chrono::milliseconds(1500);

// The port is 32 bits wide so that a test can ask for 70000. The password is a marker that the
// login test later searches talmord's log for; the router's real password travels in loginRequest.
message openRequest(zt::IPv4 address, uint32_t port = talmord::kManagementPort)
{
	message m;
	m.insert(talmord::kConnAddress, address.toBe32());
	m.insert(talmord::kConnPort, port);
	m.insert(talmord::kConnSecure, false);
	m.insert(talmord::kConnUser, "admin");
	m.insert(talmord::kConnPassword, "not-for-logs");
	return m;
}

// Goes through an open connection to {13, 4} at the far router, which judges it. It is separate
// from the user and password in openRequest, which go to the connection service.
message loginRequest(const std::string& user, const std::string& password)
{
	message m;
	m.insert(talmord::kLoginUser, user);
	m.insert(talmord::kLoginKind, uint32_t(1));
	m.insert(talmord::kLoginPassword, password);
	return m;
}

// Lengthens a path that already leads through one or more routers, as in joined(viaA, {24, 2}).
Path joined(Path head, const Path& tail)
{
	head.insert(head.end(), tail.begin(), tail.end());
	return head;
}

// Puts the connection service and the connection's id in front of a path: through(5, {20, 0}) is
// {2, 5, 20, 0}. The service takes these two off again, so the far end sees {20, 0}. Nested use
// leads through several routers.
Path through(uint32_t connection, Path path)
{
	path.insert(path.begin(), {kConnectionService, connection});
	return path;
}

// Runs one talmord as the host and one client. Connections belong to the bus connection that
// opened them, so tests that need a second opener connect another client.
class RouterLinkTest : public BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		talmord = startProgram(TALMORD_BIN, talmordArgs(), 20);
		ASSERT_NE(talmord, nullptr);
		client = connectClient();
		ASSERT_NE(client, nullptr);
	}

	// Called from SetUp, when the object is fully built, so a derived fixture's override takes
	// effect.
	virtual std::vector<std::string> talmordArgs() const { return {}; }

	// Router n has the password "pw" followed by n, which the tests write out as pw1 or pw2. Gives
	// nullptr when the router does not start, so callers check before use.
	std::unique_ptr<StandInRouter> makeRouter(uint32_t n, const std::string& settings = "")
	{
		auto router = std::make_unique<StandInRouter>(n, "pw" + std::to_string(n), settings);
		return router->start() ? std::move(router) : nullptr;
	}

	// Opens a connection to router through path (the host's [2], or a
	// router's further along); its id, or 0 with a test failure.
	uint32_t open(BusPeer& peer, const Path& service, zt::IPv4 address)
	{
		auto reply = peer.call(service, talmord::kConnCmdOpen, openRequest(address));
		if (!reply || zt::isError(*reply)) {
			// ADD_FAILURE, because ASSERT macros only work in functions that return void. The
			// caller has to check for 0 itself.
			ADD_FAILURE() << "open failed: " << (reply ? zt::getErrorText(*reply) : peer.error());
			return 0;
		}
		EXPECT_FALSE(reply->get<bool>(talmord::kConnLoggedIn));
		return reply->get<uint32_t>(zt::OBJ_ID);
	}

	// Logs in with the router's own user and password. A failure is recorded, but the id is
	// returned all the same, so the test goes on and its later calls fail too.
	uint32_t openAndLogIn(StandInRouter& router)
	{
		uint32_t id = open(*client, {kConnectionService}, router.address());
		auto login = client->call(through(id, {13, 4}), talmord::kCmdLogin,
			loginRequest(router.user(), router.password()));
		EXPECT_TRUE(login && !zt::isError(*login)) << (login ? zt::getErrorText(*login) : "no reply");
		return id;
	}

	// Points at the process startProgram returned and is not deleted here; tests use it to read
	// the host's log and memory.
	Process* talmord = nullptr;
	std::unique_ptr<BusPeer> client;
};

TEST_F(RouterLinkTest, NothingButTheLoginPassesUntilTheRouterAccepts)
{
	auto router = makeRouter(1);
	ASSERT_NE(router, nullptr);
	uint32_t id = open(*client, {kConnectionService}, router->address());
	ASSERT_NE(id, 0u);

	// Asked before any login: the refusal has to come as a reply with a reason, not as silence.
	auto early = client->call(through(id, {20, 0}), zt::CMD_GETALL);
	ASSERT_TRUE(early);
	EXPECT_EQ(zt::getError(*early), zt::ERR_NOT_PERMITTED);
	EXPECT_EQ(zt::getErrorText(*early), talmord::kNotLoggedIn);

	auto wrong = client->call(through(id, {13, 4}), talmord::kCmdLogin, loginRequest("admin", "wrong"));
	ASSERT_TRUE(wrong);
	// A refused login leaves the connection open; the right password is tried next over the same
	// id.
	EXPECT_EQ(zt::getErrorText(*wrong), talmord::kLoginRefused);

	auto right = client->call(through(id, {13, 4}), talmord::kCmdLogin, loginRequest("admin", "pw1"));
	ASSERT_TRUE(right);
	EXPECT_FALSE(zt::isError(*right)) << zt::getErrorText(*right);

	auto rows = client->call(through(id, {20, 0}), zt::CMD_GETALL);
	ASSERT_TRUE(rows);
	auto items = rows->get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_FALSE(items.empty()) << rows->dump2();
	// The octet counter has to cross the link as a 64-bit field, with its type kept and not only
	// its value.
	EXPECT_EQ(items.front().kind(talmord::kIfInOctets), zt::FieldKind::U64);

	auto alive = client->call(through(id, {20}), zt::CMD_KEEPALIVE);
	ASSERT_TRUE(alive);
	EXPECT_FALSE(zt::isError(*alive));
	// The router's password reaches its login and no log.
	EXPECT_EQ(talmord->log().find("not-for-logs"), std::string::npos);
	// Logging in with pw1 succeeded above, so the router did receive this password; its log must
	// not show it.
	EXPECT_EQ(router->log().find("pw1"), std::string::npos);
}

TEST_F(RouterLinkTest, IdentityAndPackagesComeFromTheRoutersOwnConfiguration)
{
	// Packages are served at one of two paths, depending on the configuration. Each case asks
	// both: one must list the packages, the other must have no handler.
	const struct {
		std::string settings;
		Path packages;
		Path missing;
	} cases[] = {
		{"version 7.1\nboard RB-test\narch mipsle\npackage talmor-mipsle\npackage wireless 3\n", {24, 23}, {21}},
		{"version 7.1\nboard RB-test\narch mipsle\npackages-at 21\npackage talmor-mipsle\npackage wireless 3\n", {21},
			{24, 23}},
	};
	// Counts up so that each case's router gets a number, and with it a password, of its own.
	uint32_t n = 1;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.settings);
		auto router = makeRouter(n++, c.settings);
		ASSERT_NE(router, nullptr);
		uint32_t id = openAndLogIn(*router);

		auto identity = client->call(through(id, {24, 2}), zt::CMD_GET);
		ASSERT_TRUE(identity);
		EXPECT_EQ(identity->get<std::string>(talmord::kResVersion), "7.1");
		EXPECT_EQ(identity->get<std::string>(talmord::kResBoard), "RB-test");
		EXPECT_EQ(identity->get<std::string>(talmord::kResArch), "mipsle");

		auto packages = client->call(through(id, c.packages), zt::CMD_GETALL);
		ASSERT_TRUE(packages);
		auto items = packages->get<std::vector<message>>(zt::OBJ_ITEMS);
		ASSERT_EQ(items.size(), 2u) << packages->dump2();
		EXPECT_EQ(items[0].get<std::string>(talmord::kPackageName), "talmor-mipsle");
		EXPECT_EQ(items[1].get<uint32_t>(talmord::kPackageBundle), 3u);

		auto missing = client->call(through(id, c.missing), zt::CMD_GETALL);
		ASSERT_TRUE(missing);
		EXPECT_EQ(zt::getError(*missing), zt::ERR_NO_HANDLER);
	}
}

TEST_F(RouterLinkTest, OpenFailsWithAReasonAndGoesNowhereOutsideTheAllowList)
{
	// A loopback port nobody listens on: bind one, and close it again.
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	// The port stays 0 here, so bind takes any free one. Once the socket is closed a connection to
	// that port is refused, which the second case below relies on.
	sockaddr_in at{};
	at.sin_family = AF_INET;
	at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof at;
	ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), len), 0);
	ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len), 0);
	::close(fd);

	// Three different reasons: an address outside the allow list, named in the text; a port where
	// nobody listens; and a number above 65535.
	const struct {
		message request;
		std::string text;
	} cases[] = {
		{openRequest(*zt::IPv4::parse("10.1.2.3")), "10.1.2.3"},
		{openRequest(*zt::IPv4::parse("127.0.0.1"), ntohs(at.sin_port)), "refused"},
		{openRequest(*zt::IPv4::parse("127.0.0.1"), 70000), "bad port"},
	};
	for (const auto& c : cases) {
		auto reply = client->call({kConnectionService}, talmord::kConnCmdOpen, c.request);
		ASSERT_TRUE(reply);
		EXPECT_TRUE(zt::isError(*reply));
		EXPECT_NE(zt::getErrorText(*reply).find(c.text), std::string::npos) << zt::getErrorText(*reply);
	}
}

TEST_F(RouterLinkTest, AConnectionServesOnlyTheConnectionThatOpenedIt)
{
	auto router = makeRouter(1);
	ASSERT_NE(router, nullptr);
	uint32_t id = openAndLogIn(*router);
	auto other = connectClient();
	ASSERT_NE(other, nullptr);

	// The other client uses a valid id, so only the difference in opener can cause the refusal.
	auto use = other->call(through(id, {24, 2}), zt::CMD_GET);
	ASSERT_TRUE(use);
	EXPECT_EQ(zt::getError(*use), zt::ERR_NOT_PERMITTED);
	message close;
	close.insert(zt::OBJ_ID, id);
	auto closing = other->call({kConnectionService}, talmord::kConnCmdClose, close);
	ASSERT_TRUE(closing);
	// Closing says "not found" where use says "not permitted": to another client the id does not
	// exist.
	EXPECT_EQ(zt::getError(*closing), zt::ERR_NOT_FOUND);

	// The refused close must not have touched the connection, so its opener can still use it.
	auto mine = client->call(through(id, {24, 2}), zt::CMD_GET);
	ASSERT_TRUE(mine);
	EXPECT_FALSE(zt::isError(*mine));
}

TEST_F(RouterLinkTest, ARouterOpensOnwardToTheNext)
{
	auto a = makeRouter(1, "version 7.1\n");
	auto b = makeRouter(2, "version 7.2\n");
	ASSERT_TRUE(a && b);
	uint32_t toA = openAndLogIn(*a);
	// The open request travels over the first link, so router a's own connection service makes the
	// second one. toB is therefore an id on a and means nothing to the host.
	uint32_t toB = open(*client, through(toA, {kConnectionService}), b->address());
	ASSERT_NE(toB, 0u);
	// Reads as {2, toA, 2, toB}: each router on the way takes its own pair off the front. The
	// login at a does not count at b, which wants its own.
	Path viaA = through(toA, {kConnectionService, toB});
	auto login = client->call(joined(viaA, {13, 4}), talmord::kCmdLogin, loginRequest("admin", "pw2"));
	ASSERT_TRUE(login);
	ASSERT_FALSE(zt::isError(*login)) << zt::getErrorText(*login);

	auto identity = client->call(joined(viaA, {24, 2}), zt::CMD_GET);
	ASSERT_TRUE(identity);
	// Router a is set to 7.1, so 7.2 shows that the answer came from b.
	EXPECT_EQ(identity->get<std::string>(talmord::kResVersion), "7.2");
}

TEST_F(RouterLinkTest, ARouterNotifiesTheSubscriberThroughTheLink)
{
	auto router = makeRouter(1, "object queue-1\nobject queue-2\n");
	ASSERT_NE(router, nullptr);
	uint32_t id = openAndLogIn(*router);
	auto subscribed = client->call(through(id, {talmord::kGenericService, talmord::kObjectList}), zt::CMD_SUBSCRIBE);
	ASSERT_TRUE(subscribed);
	ASSERT_FALSE(zt::isError(*subscribed));

	message change;
	change.insert(zt::OBJ_ID, uint32_t(2));
	change.insert(zt::OBJ_NAME, "renamed");
	auto set = client->call(through(id, {talmord::kGenericService, talmord::kObjectList}), zt::CMD_SETOBJ, change);
	ASSERT_TRUE(set);
	ASSERT_FALSE(zt::isError(*set));
	std::optional<message> notification;
	// Passes over whatever else arrives on the connection. It ends without a notification when
	// receive gives nothing, which the next assertion reports.
	while ((notification = client->receive()) && notification->get<uint32_t>(zt::SYS_COMMAND) != zt::CMD_NOTIFY) {
	}
	ASSERT_TRUE(notification);
	auto items = notification->get<std::vector<message>>(zt::OBJ_ITEMS);
	// Two objects are configured, but the notification carries just the one that changed.
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<std::string>(zt::OBJ_NAME), "renamed");
	// The source starts with the connection service, so the subscriber sees the notification
	// coming from the link and not from a service on its own bus.
	EXPECT_EQ(notification->get<Path>(zt::SYS_SOURCE).front(), kConnectionService);
}

TEST_F(RouterLinkTest, FilesGoUpInChunksAndAnUnfinishedOneLeavesNothing)
{
	auto router = makeRouter(1);
	ASSERT_NE(router, nullptr);
	uint32_t id = openAndLogIn(*router);
	// Uploads take three steps at this path: open with a name gives an id, writes carry that id,
	// and the write marked last completes the file. A close before that drops it.
	Path store = through(id, {talmord::kFileService, talmord::kFileStore});
	auto openFile = [&](const std::string& name) {
		message m;
		m.insert(talmord::kFileName, name);
		return client->call(store, talmord::kFileCmdOpen, m);
	};
	auto chunk = [&](uint32_t file, const std::string& bytes, bool last) {
		message m;
		m.insert(zt::OBJ_ID, file);
		m.insert(talmord::kFileBytes, zt::Raw{bytes});
		if (last)
			m.insert(talmord::kFileLast, true);
		return client->call(store, talmord::kFileCmdWrite, m);
	};

	// Names that would leave the folder, name a subfolder, or be empty are refused. So is a
	// leading dot, which partial files use: fifo.npk is written as .fifo.npk.part.
	for (const std::string bad : {"../escape", "a/b", "", ".hidden"}) {
		auto refused = openFile(bad);
		ASSERT_TRUE(refused);
		EXPECT_EQ(zt::getError(*refused), zt::ERR_BAD_ARGUMENT) << bad;
	}

	auto whole = openFile("pkg.npk");
	ASSERT_TRUE(whole && !zt::isError(*whole));
	uint32_t file = whole->get<uint32_t>(zt::OBJ_ID);
	// 4096 bytes here and 4 in "tail" make the 4100 that the file and the listing must show.
	ASSERT_TRUE(chunk(file, std::string(4096, 'a'), false));
	auto last = chunk(file, "tail", true);
	ASSERT_TRUE(last);
	EXPECT_FALSE(zt::isError(*last)) << zt::getErrorText(*last);

	// Gets one chunk that is not marked last and is then closed, so neither the finished name nor
	// the partial file may remain.
	auto partial = openFile("half.npk");
	ASSERT_TRUE(partial && !zt::isError(*partial));
	uint32_t half = partial->get<uint32_t>(zt::OBJ_ID);
	ASSERT_TRUE(chunk(half, "some", false));
	message close;
	close.insert(zt::OBJ_ID, half);
	auto closed = client->call(store, talmord::kFileCmdClose, close);
	ASSERT_TRUE(closed);
	EXPECT_FALSE(zt::isError(*closed));

	std::string folder = router->root() + talmord::kFileStoreFolder;
	EXPECT_EQ(std::filesystem::file_size(folder + "/pkg.npk"), 4100u);
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		names.push_back(entry.path().filename().string());
	// Directory iteration also gives names that start with a dot, so a leftover .half.npk.part
	// would show up here.
	EXPECT_EQ(names, std::vector<std::string>{"pkg.npk"});
	auto listing = client->call(store, zt::CMD_GETALL);
	ASSERT_TRUE(listing);
	auto items = listing->get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<uint64_t>(talmord::kFileSize), 4100u);
}

// No host needed: the router's own bus reaches its file store.
TEST(StandInRouterFiles, SomethingOtherThanAFileAtAPartialFilesNameIsRefusedAtOnce)
{
	StandInRouter router(1, "pw1");
	ASSERT_TRUE(router.start());
	std::string folder = router.root() + talmord::kFileStoreFolder;
	// Opening a FIFO for writing normally blocks until a reader comes, so an open that did not
	// look at the file's type could hang talmord.
	ASSERT_EQ(::mkfifo((folder + "/.fifo.npk.part").c_str(), 0644), 0);  // nobody reads it
	ASSERT_TRUE(std::filesystem::create_directory(folder + "/.folder.npk.part"));
	// Points at the router's own configuration. An open that followed the link and truncated would
	// empty that file, which is checked at the end.
	std::filesystem::create_symlink(router.root() + "/etc/router.conf", folder + "/.link.npk.part");
	auto peer = router.connectClient();
	ASSERT_NE(peer, nullptr);
	const Path store = {talmord::kFileService, talmord::kFileStore};
	struct Case {
		const char* name;
		const char* why;
	} cases[] = {
		{"fifo.npk", "open fifo.npk: not a plain file"},
		{"folder.npk", "open folder.npk: not a plain file"},
		{"link.npk", "open link.npk: a symbolic link"},
	};
	for (const Case& c : cases) {
		message m;
		m.insert(talmord::kFileName, c.name);
		// The time limit turns a hang into a failure of this case.
		auto refused = peer->call(store, talmord::kFileCmdOpen, m, std::chrono::seconds(10));
		ASSERT_TRUE(refused) << c.name << ": no answer: " << peer->error();
		EXPECT_EQ(zt::getErrorText(*refused), c.why);
	}
	// Refusing must not remove what stands at the partial file's name, since it is not an upload's
	// leftover.
	EXPECT_TRUE(std::filesystem::is_fifo(folder + "/.fifo.npk.part"));
	EXPECT_TRUE(std::filesystem::is_symlink(folder + "/.link.npk.part"));
	EXPECT_NE(fileText(router.root() + "/etc/router.conf"), "") << "emptied through the link";
	EXPECT_EQ(router.stopTalmord(), 0) << "SIGTERM did not end talmord";
}

// The configuration --router names: a plain file, never a link at the last
// part, never waited on, read within its bound.
TEST(StandInRouterConfig, OnlyAPlainFileWithinItsBoundIsRead)
{
	TestRoot root;
	ASSERT_TRUE(root.writeFile("/etc/router.conf", "user admin\n"));
	// One byte above the bound: 1048577 bytes, where 1048576 are allowed.
	ASSERT_TRUE(root.writeFile("/etc/large.conf", std::string(talmord::kMaxRouterConfigBytes + 1, '#')));
	ASSERT_EQ(::mkfifo(root("/etc/fifo.conf").c_str(), 0644), 0);  // nobody writes to it
	std::filesystem::create_symlink(root("/etc/router.conf"), root("/etc/link.conf"));
	// /dev/zero never ends and reports no size, so a check of the size alone would not stop the
	// reading. The FIFO would block a plain open, and the link leads to a file that is itself
	// acceptable.
	struct Case {
		std::string path;
		std::string why;
	} cases[] = {
		{"/dev/zero", "not a plain file"},
		{root("/etc/fifo.conf"), "not a plain file"},
		{root("/etc/link.conf"), "a symbolic link"},
		{root("/etc/large.conf"), "larger than 1048576 bytes"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		Process talmord(TALMORD_BIN, {"--router", c.path}, root.path());
		// talmord has to end by itself with status 2. One that waited on the FIFO or read
		// /dev/zero without end would run into this limit.
		ASSERT_TRUE(talmord.wait(std::chrono::seconds(20))) << "still running";
		EXPECT_EQ(talmord.exitStatus(), 2);
		EXPECT_NE(talmord.log().find("talmord: cannot read " + c.path + ": " + c.why + "\n"), std::string::npos)
			<< talmord.log();
	}
}

TEST_F(RouterLinkTest, RebootIsTakenByTheRouter)
{
	auto router = makeRouter(1);
	ASSERT_NE(router, nullptr);
	uint32_t id = openAndLogIn(*router);
	auto reboot = client->call(through(id, {talmord::kSystemService}), talmord::kCmdReboot);
	ASSERT_TRUE(reboot);
	EXPECT_FALSE(zt::isError(*reboot));
	// Polled, because the reply does not guarantee that the log line has been written yet.
	EXPECT_TRUE(eventually([&] { return router->log().find("reboot asked") != std::string::npos; }));
}

TEST_F(RouterLinkTest, ARequestOverALinkThatEndedIsAnsweredAtOnceUntilItsOpenerClosesIt)
{
	auto router = makeRouter(1);
	ASSERT_NE(router, nullptr);
	uint32_t id = openAndLogIn(*router);
	router->stopTalmord();
	// The host must have noticed the end first; a request sent earlier could still go out on the
	// dying link and would test something else.
	ASSERT_TRUE(eventually([&] { return talmord->log().find("link ended") != std::string::npos; }));

	// The opener learns at once, without waiting for its own time-out.
	auto ended = client->call(through(id, {20}), zt::CMD_KEEPALIVE, {}, kNoAnswerWait);
	// kNoAnswerWait allows 1.5 seconds, so an answer has to come from the host itself and not from
	// a longer time-out.
	ASSERT_TRUE(ended) << "no answer over the ended link";
	EXPECT_EQ(zt::getError(*ended), zt::ERR_FAILED);
	EXPECT_EQ(zt::getErrorText(*ended), talmord::kLinkClosed);
	message close;
	close.insert(zt::OBJ_ID, id);
	// The id stays known after the link has ended, until its opener closes it. That is why the
	// same request gives ERR_FAILED before this close and ERR_NO_HANDLER after it.
	auto closed = client->call({kConnectionService}, talmord::kConnCmdClose, close);
	ASSERT_TRUE(closed);
	EXPECT_FALSE(zt::isError(*closed));
	auto after = client->call(through(id, {20}), zt::CMD_KEEPALIVE);
	ASSERT_TRUE(after);
	EXPECT_EQ(zt::getError(*after), zt::ERR_NO_HANDLER);
}

// The management session through which a connection was opened onward is
// its opener: when the session ends, the onward connection ends with it.
TEST_F(RouterLinkTest, ConnectionsOpenedOnwardEndWithTheSessionThatOpenedThem)
{
	auto a = makeRouter(1);
	auto b = makeRouter(2);
	ASSERT_TRUE(a && b);
	uint32_t toA = openAndLogIn(*a);
	uint32_t toB = open(*client, through(toA, {kConnectionService}), b->address());
	ASSERT_NE(toB, 0u);
	// Waits until b has the session, so that the " ended" looked for below can belong to it. No
	// login at b is needed for this.
	ASSERT_TRUE(eventually([&] { return b->log().find("management session from") != std::string::npos; }));

	message close;
	close.insert(zt::OBJ_ID, toA);
	auto closed = client->call({kConnectionService}, talmord::kConnCmdClose, close);
	// Closes only the host's connection to a; nothing asks a to close its connection to b.
	ASSERT_TRUE(closed && !zt::isError(*closed));
	EXPECT_TRUE(eventually([&] {
		// toB was given out by a, so it is a's log that names it.
		return a->log().find("connection " + std::to_string(toB) + " closed") != std::string::npos;
	})) << a->log();
	EXPECT_TRUE(eventually([&] { return b->log().find(" ended") != std::string::npos; })) << b->log();
}

// A far end that is not a router: it answers what it is told to, so that the
// test sees what the connection service lets through.
class FakeFarEnd {
public:
	// Binds loopback port 0 and reads the chosen port back. The kernel completes connections into
	// the backlog of 16, so the service's open succeeds even if accept is never called.
	FakeFarEnd()
	{
		listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in at{};
		at.sin_family = AF_INET;
		at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof at;
		::bind(listener_, reinterpret_cast<sockaddr*>(&at), len);
		::listen(listener_, 16);
		::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
		port_ = ntohs(at.sin_port);
	}
	~FakeFarEnd()
	{
		if (peer_)
			peer_.reset();
		::close(listener_);
	}
	uint16_t port() const { return port_; }
	// Takes the connection the service made.
	bool accept()
	{
		// Blocks until a connection is there, so call it after the open has succeeded.
		int fd = ::accept(listener_, nullptr, nullptr);
		if (fd < 0)
			return false;
		peer_ = BusPeer::adopt(fd);
		return true;
	}
	// Valid only after accept has returned true; before that there is no peer.
	BusPeer& peer() { return *peer_; }

private:
	int listener_ = -1;
	uint16_t port_ = 0;
	std::unique_ptr<BusPeer> peer_;
};

TEST_F(RouterLinkTest, TheFarEndReachesOnlyPathsThatWroteToIt)
{
	FakeFarEnd far;
	auto reply = client->call({kConnectionService}, talmord::kConnCmdOpen,
		openRequest(*zt::IPv4::parse("127.0.0.1"), far.port()));
	ASSERT_TRUE(reply && !zt::isError(*reply));
	ASSERT_TRUE(far.accept());
	uint32_t id = reply->get<uint32_t>(zt::OBJ_ID);

	// No login was made on this connection and the request is still relayed: the login gate is the
	// router's, not the connection service's.
	message ask;
	ask.insert_vector(zt::SYS_TO, through(id, {20, 0}));
	ask.insert(zt::SYS_COMMAND, zt::CMD_GET);
	ask.insert(zt::SYS_REQID, uint32_t(77));
	ask.insert(zt::SYS_WANTS_REPLY, true);
	ASSERT_TRUE(client->send(ask));
	auto relayed = far.peer().receive();
	ASSERT_TRUE(relayed);
	EXPECT_EQ(relayed->get<Path>(zt::SYS_TO), (Path{20, 0}));
	// The sender's permissions and user are the host bus's own affair and must not cross the link.
	EXPECT_FALSE(relayed->has(zt::SYS_PERMISSIONS));
	EXPECT_FALSE(relayed->has(zt::SYS_USER));
	// The path the far end has to answer to. Having written to the far end is what opens this path
	// for messages coming back.
	Path returnPath = relayed->get<Path>(zt::SYS_SOURCE);
	ASSERT_FALSE(returnPath.empty());

	// One message to a path nothing came from, then the genuine answer.
	message forged;
	// Nobody at 103,15 wrote over this link, so the message must be dropped. It is sent ahead of
	// the genuine answer to show that dropping it does not end the link.
	forged.insert_vector(zt::SYS_TO, Path{103, 15});
	forged.insert(zt::SYS_COMMAND, zt::CMD_SETOBJ);
	forged.insert(zt::SYS_WANTS_REPLY, true);
	ASSERT_TRUE(far.peer().send(forged));
	message answer;
	answer.insert_vector(zt::SYS_TO, returnPath);
	answer.insert(zt::SYS_IS_REPLY, true);
	answer.insert(zt::SYS_REQID, uint32_t(77));
	answer.insert(zt::SYS_COMMAND, zt::CMD_GET);
	answer.insert(zt::OBJ_NAME, "answer");
	ASSERT_TRUE(far.peer().send(answer));

	auto got = client->receive();
	ASSERT_TRUE(got);
	EXPECT_EQ(got->get<std::string>(zt::OBJ_NAME), "answer");
	// The client sees the service and connection as the source, whatever the far end put in its
	// message.
	EXPECT_EQ(got->get<Path>(zt::SYS_SOURCE), (Path{kConnectionService, id}));
	EXPECT_TRUE(eventually([&] { return talmord->log().find("dropped a message to 103,15") != std::string::npos; }));
}

// A host that lets one opener hold three connections.
class LinksPerOpenerTest : public RouterLinkTest {
protected:
	std::vector<std::string> talmordArgs() const override { return {"--links-per-opener", "3"}; }
};

TEST_F(LinksPerOpenerTest, AnOpenerHoldsOnlyAsManyConnectionsAsAllowed)
{
	// A far end that takes connections into its backlog and never answers.
	FakeFarEnd far;
	// The same request serves every open below; the far end's backlog takes them all without an
	// accept.
	message toFar = openRequest(*zt::IPv4::parse("127.0.0.1"), far.port());
	std::vector<uint32_t> ids;
	for (int i = 0; i < 3; i++) {
		auto opened = client->call({kConnectionService}, talmord::kConnCmdOpen, toFar);
		ASSERT_TRUE(opened && !zt::isError(*opened)) << (opened ? zt::getErrorText(*opened) : client->error());
		ids.push_back(opened->get<uint32_t>(zt::OBJ_ID));
	}
	// The fourth open goes over the limit of three, although none of the first three has logged
	// in: open connections count, not sessions.
	auto refused = client->call({kConnectionService}, talmord::kConnCmdOpen, toFar);
	ASSERT_TRUE(refused);
	EXPECT_EQ(zt::getError(*refused), zt::ERR_FAILED);
	EXPECT_NE(zt::getErrorText(*refused).find("too many connections open (3)"), std::string::npos)
		<< zt::getErrorText(*refused);

	// Another opener is not held back by the first one's connections.
	auto other = connectClient();
	ASSERT_NE(other, nullptr);
	auto its = other->call({kConnectionService}, talmord::kConnCmdOpen, toFar);
	ASSERT_TRUE(its);
	EXPECT_FALSE(zt::isError(*its)) << zt::getErrorText(*its);

	message close;
	close.insert(zt::OBJ_ID, ids.front());
	auto closed = client->call({kConnectionService}, talmord::kConnCmdClose, close);
	ASSERT_TRUE(closed && !zt::isError(*closed));
	// The close brought the count from three to two, so one more fits.
	auto again = client->call({kConnectionService}, talmord::kConnCmdOpen, toFar);
	ASSERT_TRUE(again);
	EXPECT_FALSE(zt::isError(*again)) << zt::getErrorText(*again);
}

// A host whose connections' queues hold at most 16 MiB together: an
// opener, and a user, 8 MiB.
class RelayQueueTest : public RouterLinkTest {
protected:
	// Half of the 16 MiB given below, 8388608 bytes; the refusal text must name this very number.
	static constexpr uint64_t kOpenersShare = 8u << 20;
	std::vector<std::string> talmordArgs() const override { return {"--relay-queue-mib", "16"}; }

	// A message of some 4 KiB over connection id, numbered n (key 301).
	static message bulk(uint32_t id, uint32_t n)
	{
		message m;
		m.insert_vector(zt::SYS_TO, through(id, {20, 0}));
		m.insert(zt::SYS_COMMAND, zt::CMD_SETOBJ);
		m.insert(zt::SYS_WANTS_REPLY, true);
		// The refusal of message n comes back under request id 100000 + n, so message 5 is found
		// again from 100005. Key 301 carries n for the far end, which checks the order by it.
		m.insert(zt::SYS_REQID, kFirstBulkId + n);
		m.insert(300, std::string(4 << 10, 'x'));
		m.insert(301, n);
		return m;
	}
	static constexpr uint32_t kFirstBulkId = 100000;
};

// An opener sends 64 MiB toward a far end that takes the connection and
// reads nothing: what waits for it stays within the opener's share, the rest
// is refused with the reason, and another user's connection relays
// throughout. Once the far end reads, it gets every message that was taken,
// in order, the opener's data is taken again, and the memory goes back to
// the system (small messages share buffers, which the allocator would keep).
TEST_F(RelayQueueTest, AFarEndThatDoesNotReadHoldsItsOpenerWithinItsShare)
{
	// Gives nobody the bits 64 and 128, as it needs them to ask for anything; written before its
	// peer connects below.
	ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\n"));
	auto toIp = *zt::IPv4::parse("127.0.0.1");
	FakeFarEnd answering;
	auto ours = client->call({kConnectionService}, talmord::kConnCmdOpen, openRequest(toIp, answering.port()));
	ASSERT_TRUE(ours && !zt::isError(*ours));
	ASSERT_TRUE(answering.accept());
	uint32_t oursId = ours->get<uint32_t>(zt::OBJ_ID);
	// Root's request over its own connection, answered by its far end.
	uint32_t asked = 0;
	// Plays both sides of one round trip: the client asks, the far end answers to the source path
	// it was given, and the client waits for the reply. A new id each time keeps an older answer
	// from counting.
	auto rootsRequestIsAnswered = [&] {
		message ask;
		ask.insert_vector(zt::SYS_TO, through(oursId, {20, 0}));
		ask.insert(zt::SYS_COMMAND, zt::CMD_GET);
		ask.insert(zt::SYS_REQID, ++asked);
		ask.insert(zt::SYS_WANTS_REPLY, true);
		if (!client->send(ask))
			return false;
		auto relayed = answering.peer().receive(std::chrono::seconds(10));
		if (!relayed)
			return false;
		message answer;
		answer.insert_vector(zt::SYS_TO, relayed->get<Path>(zt::SYS_SOURCE));
		answer.insert(zt::SYS_IS_REPLY, true);
		answer.insert(zt::SYS_REQID, relayed->get<uint32_t>(zt::SYS_REQID));
		answer.insert(zt::SYS_COMMAND, zt::CMD_GET);
		answering.peer().send(answer);
		while (auto got = client->receive(std::chrono::seconds(10)))
			if (got->get<bool>(zt::SYS_IS_REPLY))
				return got->get<uint32_t>(zt::SYS_REQID) == asked;
		return false;
	};
	ASSERT_TRUE(rootsRequestIsAnswered());

	FakeFarEnd stalled;
	// Connects as another user than the client, so filling this opener's share, and its user's,
	// must leave the client's untouched.
	auto opener = courierd::testing::connectAsNobody(socketPath());
	ASSERT_TRUE(opener && opener->hello());
	auto opened = opener->call({kConnectionService}, talmord::kConnCmdOpen, openRequest(toIp, stalled.port()));
	ASSERT_TRUE(opened && !zt::isError(*opened)) << (opened ? zt::getErrorText(*opened) : opener->error());
	uint32_t id = opened->get<uint32_t>(zt::OBJ_ID);
	// Taken once both connections are open, so that the later comparisons measure the queue and
	// not the set-up.
	long startKb = talmord->residentKb();

	// 16384 messages of 4 KiB, eight times the opener's share.
	constexpr uint32_t kMessages = 16384;  // 64 MiB
	long peakKb = startKb;
	for (uint32_t n = 0; n < kMessages; n++) {
		ASSERT_TRUE(opener->send(bulk(id, n), std::chrono::seconds(60))) << opener->error();
		// True after every 1024 messages, about 4 MiB: sixteen times in the loop, first at n =
		// 1023.
		if (n % 1024 == 1023) {
			ASSERT_TRUE(rootsRequestIsAnswered()) << "after " << n + 1 << " messages";
			peakKb = std::max(peakKb, talmord->residentKb());
		}
	}
	// Every refusal comes before the answer to a later request.
	auto after = opener->call({kConnectionService}, talmord::kConnCmdClose, message{}, std::chrono::seconds(60));
	// The close carries no id and ends no connection here; even an error will do, since only its
	// place behind the refusals matters.
	ASSERT_TRUE(after) << opener->error();
	std::set<uint32_t> refused;
	// A wait of 0 takes just what has already arrived, which after the answer above includes every
	// refusal.
	while (auto reply = opener->receive(std::chrono::milliseconds(0))) {
		if (!reply->get<bool>(zt::SYS_IS_REPLY))
			continue;
		refused.insert(reply->get<uint32_t>(zt::SYS_REQID) - kFirstBulkId);
		EXPECT_EQ(zt::getError(*reply), zt::ERR_FAILED);
		EXPECT_NE(zt::getErrorText(*reply).find("connection " + std::to_string(id) + " to 127.0.0.1:" +
					  std::to_string(stalled.port()) + ": the far end is not taking what was sent ("),
			std::string::npos)
			<< zt::getErrorText(*reply);
		EXPECT_NE(zt::getErrorText(*reply).find("(at most " + std::to_string(kOpenersShare) + " bytes a requester)"),
			std::string::npos)
			<< zt::getErrorText(*reply);
	}
	RecordProperty("resident_start_kb", std::to_string(startKb));
	RecordProperty("resident_peak_kb", std::to_string(peakKb));
	RecordProperty("messages_refused", std::to_string(refused.size()));
	// 8 MiB hold some 2,048 such messages and socket buffers take a few more, so far more than
	// half of the 16,384 must have been refused.
	EXPECT_GE(refused.size(), kMessages / 2);
	// The share is 8192 KiB and 6144 KiB are allowed on top, so at most 14336 KiB above the start;
	// holding everything would take 65536 KiB.
	EXPECT_LE(peakKb, startKb + long(kOpenersShare >> 10) + 6 * 1024)
		<< "from " << startKb << " KiB, with " << refused.size() << " of " << kMessages << " messages refused";
	EXPECT_NE(talmord->log().find("the far end is not taking what was sent"), std::string::npos);

	// What was taken all arrives, in order, once the far end reads.
	ASSERT_TRUE(stalled.accept());
	// Walks through all numbers and skips the refused ones, so a message that was lost, doubled or
	// out of order shows up as a wrong number.
	for (uint32_t n = 0; n < kMessages; n++) {
		if (refused.count(n))
			continue;
		auto got = stalled.peer().receive(std::chrono::seconds(30));
		ASSERT_TRUE(got) << "message " << n << ": " << stalled.peer().error();
		ASSERT_EQ(got->get<uint32_t>(301), n);
	}
	// The opener's data is taken again.
	ASSERT_TRUE(opener->send(bulk(id, kMessages)));
	auto last = stalled.peer().receive(std::chrono::seconds(30));
	ASSERT_TRUE(last) << stalled.peer().error();
	EXPECT_EQ(last->get<uint32_t>(301), kMessages);

	// The queue's memory goes back to the system once it has drained.
	long nowKb = peakKb;
	// Polls for up to 30 seconds until no more than 4 MiB above the start remain, less than the
	// full share, so a queue kept in memory would fail.
	EXPECT_TRUE(eventually(
		[&] {
			nowKb = talmord->residentKb();
			return nowKb <= startKb + 4 * 1024;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100)))
		<< "from " << startKb << " KiB to " << peakKb << " KiB, then " << nowKb << " KiB";
	RecordProperty("resident_drained_kb", std::to_string(nowKb));
	EXPECT_TRUE(rootsRequestIsAnswered());
}

}  // namespace
