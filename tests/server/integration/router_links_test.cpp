// Managed routers end to end: courierd, talmord and wardex on the test's bus,
// stand-in routers with buses of their own on loopback. The server opens a
// management link to each managed device through the host's connection
// service, logs in, keeps it alive and reconnects, routes through agents, and
// shows all of it in the device's fields.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "tests/server/integration/router_links_fixture.h"

namespace {

using namespace wardex::test;
using zt::message;

// The router's settings text holds one item per line, and each item asked for here shows up in a
// device field. The line "package wireless 3" is the exception: the expected list is
// "talmor-mipsle, extra", so a package line that ends in 3 must not be shown.
TEST_F(RouterLinksTest, AManagedRouterIsLinkedAndShowsItsIdentityAndPackages)
{
	auto a = router(1, "version 7.1\narch mipsle\npackage talmor-mipsle\npackage wireless 3\npackage extra\n");
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	// linked() reports its problems with EXPECT and returns an id even then, so the test has to
	// stop itself here instead of waiting on a device that has no link.
	ASSERT_FALSE(HasFailure());
	// linked() waited for the status text only. The package list is polled separately, and the
	// other fields are read once after it has arrived.
	ASSERT_TRUE(eventually([&] { return deviceNow(id).get<std::string>(kTalPackages) == "talmor-mipsle, extra"; }))
		<< zt::toJson(deviceNow(id));
	message d = deviceNow(id);
	EXPECT_TRUE(d.get<bool>(kTalConnected));
	EXPECT_EQ(d.get<std::string>(kTalVersion), "7.1");
	EXPECT_EQ(d.get<std::string>(kTalArch), "mipsle");
	// A working link alone does not make a router an agent: this one runs 7.1, and the tests below
	// show that the version must be 0.12.0.
	EXPECT_FALSE(d.get<bool>(kTalAgent));
	EXPECT_EQ(wardex->log().find("pw1"), std::string::npos) << "the password is never logged";
}

TEST_F(RouterLinksTest, ARefusedLoginShowsTheRoutersTextAndTheNextAttempt)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	// router(1) accepts "pw1". The helper linked() is no use here, as it would wait for a status
	// of "ok" and fail.
	uint32_t id = addManaged("rA", *a, "wrong");
	ASSERT_EQ(command(id, kReconnect).status, 0);
	// waitStatus compares only the start of the status, so the time that follows "at " may be
	// anything.
	EXPECT_TRUE(waitStatus(id, "invalid user name or password, next attempt at ")) << status(id);
	EXPECT_FALSE(deviceNow(id).get<bool>(kTalConnected));
}

// The server always dials the management port, whatever port a stand-in
// router's file names: a refused connection says which address and port.
TEST_F(RouterLinksTest, ARefusedConnectionNamesTheAddressAndManagementPort)
{
	// Built directly, because router() would start it. The object still supplies an address and a
	// user for the device.
	StandInRouter silent(4, "pw4");  // never started: nothing listens at its address
	uint32_t id = addManaged("rSilent", silent, "pw4");
	ASSERT_EQ(command(id, kReconnect).status, 0);
	EXPECT_TRUE(
		waitStatus(id, "connect to " + silent.address().toString() + ":8291: Connection refused, next attempt at "))
		<< status(id);
}

TEST_F(RouterLinksTest, ARouterThatStopsIsRetriedAndRelinkedWhenItComesBack)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	ASSERT_FALSE(HasFailure());

	a->stopTalmord();
	// The reason in front of this text depends on how the loss is noticed, so the text is looked
	// for anywhere in the status. Noticing can take 10 s to the keep-alive plus 10 s of watchdog,
	// which kLinkWait covers.
	ASSERT_TRUE(eventually([&] { return status(id).find(", next attempt at ") != std::string::npos; }, kLinkWait,
		std::chrono::milliseconds(100)))
		<< status(id);
	EXPECT_FALSE(deviceNow(id).get<bool>(kTalConnected));
	// The same object starts again, with the same address and password. No reconnect command is
	// sent: the link has to return through the server's own retries.
	ASSERT_TRUE(a->start());
	EXPECT_TRUE(waitStatus(id, "ok")) << status(id);
}

// A router whose management port takes no new connection for a while (its
// backlog is full): the server gives up on the open before it is answered.
// When the connection comes through after all, the server closes it.
TEST_F(RouterLinksTest, AConnectionThatOpensAfterTheServerGaveUpIsClosed)
{
	zt::IPv4 address = standInRouterAddress(3);
	sockaddr_in at{};
	at.sin_family = AF_INET;
	at.sin_port = htons(8291);
	at.sin_addr.s_addr = address.be32();
	// Non-blocking, so that the accept loop further down ends with -1 when the queue is empty
	// instead of hanging the test.
	int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	int on = 1;
	::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
	ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
	// With a backlog of 0 Linux still queues one finished connection. The filler takes that place,
	// and because nobody accepts it, the server's open that follows gets no answer.
	ASSERT_EQ(::listen(listener, 0), 0);
	int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

	// Filled in by hand because addManaged() takes its address and user from a StandInRouter, and
	// here a bare socket plays the router.
	Device d;
	d.name = "slow";
	d.addresses = {address.be32()};
	d.talmor = true;
	d.user = "admin";
	d.pwd = "pw";
	d.agentID = 0;
	message fields;
	d.save(fields, MASK_CLIENT);
	ZtcResult added = ztc({kDevices, "--cmd", kAddCommand, zt::toJson(fields)});
	ASSERT_EQ(added.status, 0) << added.out;
	uint32_t id = added.reply.get<uint32_t>(zt::OBJ_ID);
	ASSERT_EQ(command(id, kReconnect).status, 0);
	// The server must have given up before anything is accepted. Were the queue drained earlier,
	// the open would succeed in time and the late case would not be reached.
	ASSERT_TRUE(waitStatus(id, "connection timeout", std::chrono::seconds(20))) << status(id);

	// The port takes connections again; the first open now completes.
	std::vector<int> accepted;
	bool closed = eventually(
		[&] {
			// Takes everything queued, the filler's connection included, which makes room for the
			// server's pending open. The accepted sockets stay open until the end, so the close in
			// the log cannot be an answer to the test closing its side.
			for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
				accepted.push_back(fd);
			return hostTalmord->log().find("connection 1 closed by its opener") != std::string::npos;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(100));
	// EXPECT and not ASSERT, so that the sockets below are closed after a failure too.
	EXPECT_TRUE(closed) << hostTalmord->log();
	for (int fd : accepted)
		::close(fd);
	::close(filler);
	::close(listener);
}

TEST_F(RouterLinksTest, RebootGoesToTheLinkedRouter)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	ASSERT_FALSE(HasFailure());
	// Status 0 shows only that the server took the command. The router's own log, checked next,
	// shows that it arrived.
	EXPECT_EQ(command(id, kReboot).status, 0);
	EXPECT_TRUE(eventually([&] { return a->log().find("reboot asked") != std::string::npos; })) << a->log();
}

TEST_F(RouterLinksTest, TalCommandInATooltipRunsOnTheLinkedRouter)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	// The router answers the script from its file of scripted answers.
	std::filesystem::create_directories(a->root() + "/etc/talmord");
	// One answer per line: the command, a tab, then the output. The temporary stream is closed at
	// the end of this statement, so the file is complete before the link exists and a script can
	// run.
	std::ofstream(a->root() + "/etc/talmord/script-answers") << "/system identity print\trA-router\n";
	uint32_t id = linked("rA", *a, "pw1");
	ASSERT_FALSE(HasFailure());
	// The label template for devices: each bracketed part is replaced when the text is asked for,
	// first by the device's name, then by the output of a command run on its router.
	ASSERT_EQ(ztc({kConfig, "--cmd", "0xfe000e",
					  "{" + strField(0x100fce, "[Device.Name] says [tal_command(\"/system identity print\")]") + "}"})
				  .status,
		0);
	ZtcResult map = ztc({kNetMaps, "--cmd", kAddCommand, "{" + strField(zt::OBJ_NAME, "m") + "}"});
	ASSERT_EQ(map.status, 0) << map.out;
	// The element ties the map (0x105dc0) to the linked device (0x105dc4), which is how the
	// template finds the router to ask.
	ZtcResult element = ztc({kElements, "--cmd", kAddCommand,
		"{" + u32Field(0x105dc0, map.reply.get<uint32_t>(zt::OBJ_ID)) + ", " + u32Field(0x105dc2, 0) + ", " +
			u32Field(0x105dc3, 0) + ", " + u32Field(0x105dc4, id) + "}"});
	ASSERT_EQ(element.status, 0) << element.out;
	ZtcResult shown = ztc(
		{kElements, "--cmd", "20", "{" + u32Field(zt::OBJ_ID, element.reply.get<uint32_t>(zt::OBJ_ID)) + "}"});
	ASSERT_EQ(shown.status, 0) << shown.out;
	// [Device.Name] gives "rA" and the scripted answer gives "rA-router", without the line end
	// that follows it in the file.
	EXPECT_EQ(shown.reply.get<std::string>(zt::OBJ_NAME), "rA says rA-router");
}

TEST_F(RouterLinksTest, ARouterServesAsAgentOnlyWhenItRunsTheServersVersion)
{
	// 0.12.0 is the server's own version, as the refusal text in the handler 78 test shows. Router
	// b differs from it on purpose, and c is only a target.
	auto a = router(1, "version 0.12.0\n");
	auto b = router(2, "version 7.1\n");
	auto c = router(3);
	ASSERT_TRUE(a && b && c);
	uint32_t agent = linked("rA", *a, "pw1");
	uint32_t oldAgent = linked("rB", *b, "pw2");
	ASSERT_FALSE(HasFailure());
	// The agent flag is polled apart from the link status. The first case below relies on it being
	// set.
	ASSERT_TRUE(eventually([&] { return deviceNow(agent).get<bool>(kTalAgent); }));

	// One case each for an agent of the right version, a linked router of another version, and an
	// id that belongs to no device.
	const struct {
		uint32_t agentId;
		std::string text;
	} cases[] = {
		{agent, "ok"},
		{oldAgent, "agent rB talmor version not same as wardex servers (7.1), next attempt at "},
		{999, "unknown agent (id 999), next attempt at "},
	};
	uint32_t throughAgent = BADID;
	for (const auto& c3 : cases) {
		// All three devices point at the same router c with its correct password, so the agent
		// alone decides the outcome.
		uint32_t id = addManaged("rC-" + std::to_string(c3.agentId), *c, "pw3", c3.agentId);
		ASSERT_EQ(command(id, kReconnect).status, 0);
		EXPECT_TRUE(waitStatus(id, c3.text)) << status(id);
		if (c3.agentId == agent)
			throughAgent = id;
	}
	// The agent cannot in turn reach its routers through one of them.
	ZtcResult loop = ztc({kDevices, "--cmd", kSetCommand,
		"{" + u32Field(zt::OBJ_ID, agent) + ", " + u32Field(0x101F4D, throughAgent) + "}"});
	// The device in throughAgent is reached by way of rA. Making it rA's agent would have each
	// wait for the other, so the set is refused and rA keeps its setting.
	EXPECT_EQ(loop.status, 1);
	EXPECT_EQ(zt::getErrorText(loop.reply), "agent loop");
}

TEST_F(RouterLinksTest, AMessageToHandler78GoesToTheRouterAndComesBack)
{
	auto a = router(1, "version 7.1\nboard RB-far\n");
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	// forwarded() builds "103,78,<id>,24,2": the handler, the device whose link to use, then the
	// path as the router itself knows it.
	ZtcResult identity = ztc({forwarded(id, "24,2"), "--cmd", "0xfe000d"});
	ASSERT_EQ(identity.status, 0) << identity.out << identity.err;
	EXPECT_EQ(identity.reply.get<std::string>(25), "RB-far");

	uint32_t plain = addDevice("plain", "127.0.0.1");
	// The path is refused step by step: no device, no path behind the device, an unknown device, a
	// device without management. The last row uses the same 7.1 router that just answered on 24,2,
	// so the version matters for a path under 104 and not for forwarding as such.
	const struct {
		std::string path;
		std::string text;
	} refusals[] = {
		{"103,78", "no dst device"},
		{"103,78," + std::to_string(id), "no dst path"},
		{"103,78,999,20", "unknown dst device (999)"},
		{forwarded(plain, "20"), "talmor connection not enabled to plain"},
		{forwarded(id, "104"), "rA cannot be used as agent because of version mismatch (7.1 != 0.12.0)"},
	};
	for (const auto& r : refusals) {
		ZtcResult refused = ztc({r.path, "--cmd", "0xfe000d"});
		EXPECT_EQ(refused.status, 1) << r.path;
		EXPECT_EQ(zt::getErrorText(refused.reply), r.text) << r.path;
	}
	// The request that succeeded at the start of the test, now sent with --bits 64: the refusal
	// depends on the caller, not on the path.
	ZtcResult reader = runZtc({"call", forwarded(id, "24,2"), "--bits", "64", "--cmd", "0xfe000d"});
	EXPECT_EQ(zt::getError(reader.reply), zt::ERR_NOT_PERMITTED) << reader.out << reader.err;
}

TEST_F(RouterLinksTest, AForwardedAnswerComesFromTheRoutersOwnPathBehindTheForwarder)
{
	auto a = router(1, "version 0.12.0\n");
	auto c = router(3);
	ASSERT_TRUE(a && c);
	uint32_t agent = linked("rA", *a, "pw1");
	// Without this wait the device added next could be tried before rA counts as an agent.
	ASSERT_TRUE(eventually([&] { return deviceNow(agent).get<bool>(kTalAgent); }));
	uint32_t far = addManaged("rC", *c, "pw3", agent);
	ASSERT_EQ(command(far, kReconnect).status, 0);
	ASSERT_TRUE(waitStatus(far, "ok")) << status(far);
	// Directly linked, and linked through the first as agent.
	for (uint32_t id : {agent, far}) {
		ZtcResult identity = ztc({forwarded(id, "24,2"), "--cmd", "0xfe000d"});
		ASSERT_EQ(identity.status, 0) << identity.out << identity.err;
		// The source is the full path through the forwarder, not the router's bare 24,2. For the
		// device behind the agent it holds that device's own id; the agent does not appear in it.
		EXPECT_EQ(identity.reply.get<std::vector<uint32_t>>(zt::SYS_SOURCE),
			(std::vector<uint32_t>{103, 78, id, 24, 2}))
			<< identity.out;
	}
}

TEST_F(RouterLinksTest, AListenerThroughHandler78HearsTheRoutersChanges)
{
	auto a = router(1, "object queue-1\n");
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	// Each round renames to a new name: setting the name it has already tells nobody.
	int round = 0;
	// The listener may subscribe only after some rounds, so the notification can carry "renamed-1"
	// or a later name. The check below therefore looks for "renamed" alone.
	auto [done, heard] = listenWhileChanging(forwarded(id, "60,1"), "45", [&] {
		ztc({forwarded(id, "60,1"), "--cmd", kSetCommand,
			"{" + u32Field(zt::OBJ_ID, 1) + ", " + strField(zt::OBJ_NAME, "renamed-" + std::to_string(++round)) + "}"});
	});
	EXPECT_TRUE(done);
	EXPECT_EQ(heard.status, 0) << heard.err;
	EXPECT_NE(heard.out.find("renamed"), std::string::npos) << heard.out;
}

TEST_F(RouterLinksTest, AServiceWhoseDeviceUsesARouterAsAgentIsProbedThroughIt)
{
	auto a = router(1, "version 0.12.0\n");
	ASSERT_NE(a, nullptr);
	uint32_t agent = linked("rA", *a, "pw1");
	ASSERT_TRUE(eventually([&] { return deviceNow(agent).get<bool>(kTalAgent); }));
	// This device is not managed itself: talmor is left unset, and only agentID ties it to a
	// router.
	Device d;
	d.name = "far";
	d.addresses = {zt::IPv4::parse("127.0.0.1")->be32()};
	d.agentID = agent;
	uint32_t far = added(kDevices, d);
	uint32_t ping = probeId("ping");
	ASSERT_NE(ping, BADID);
	uint32_t service = addService(far, ping, 2);
	EXPECT_TRUE(waitService(
		service, [&](const message& m) { return serviceStatus(m) == 1; }, std::chrono::seconds(30)))
		<< zt::toJson(get(kServices, service));
}

TEST_F(RouterLinksTest, AMirrorListsCountsAndNotifiesOverTwoRouters)
{
	const char* kMirror = "103,79,60,1";
	ZtcResult empty = ztc({kMirror, "--cmd", "0xfe0015"});
	ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
	// The default of 99 makes a reply without a count fail, where a default of 0 would pass
	// unnoticed.
	EXPECT_EQ(empty.reply.get<uint32_t>(zt::OBJ_COUNT, 99), 0u) << "no router linked yet";

	auto a = router(1, "object a-1\nobject a-2\n");
	auto b = router(2, "object b-1\n");
	ASSERT_TRUE(a && b);
	uint32_t ida = linked("rA", *a, "pw1");
	uint32_t idb = linked("rB", *b, "pw2");

	std::map<std::string, message> objects;
	message request;
	// The limit of 10 pages ends the test with a failure or a result even if the replies kept
	// asking to be continued.
	for (int pages = 0; pages < 10; pages++) {
		ZtcResult page = ztc({kMirror, "--cmd", "0xfe0004", zt::toJson(request)});
		ASSERT_EQ(page.status, 0) << page.out << page.err;
		for (const message& item : page.reply.get<std::vector<message>>(zt::OBJ_ITEMS))
			objects[item.get<std::string>(zt::OBJ_NAME)] = item;
		// A page without a continue value is the last one. Otherwise the value goes into the next
		// request, which is empty on the first round.
		if (!page.reply.has(zt::OBJ_CONTINUE))
			break;
		request.insert(zt::OBJ_CONTINUE, page.reply.get<uint32_t>(zt::OBJ_CONTINUE));
	}
	// Two objects from rA and one from rB. The map is keyed by name, so an item listed twice would
	// not show up here.
	ASSERT_EQ(objects.size(), 3u);
	constexpr uint32_t kDeviceId = 0x10d6d8;
	EXPECT_EQ(objects["a-1"].get<uint32_t>(kDeviceId), ida);
	EXPECT_EQ(objects["b-1"].get<uint32_t>(kDeviceId), idb);
	EXPECT_NE(objects["a-1"].get<uint32_t>(zt::OBJ_ID), objects["b-1"].get<uint32_t>(zt::OBJ_ID))
		<< "both routers number their first object 1";
	// Counted by the server on its own, so it must agree with what the paged listing collected.
	EXPECT_EQ(ztc({kMirror, "--cmd", "0xfe0015"}).reply.get<uint32_t>(zt::OBJ_COUNT), 3u);

	// The rename below is addressed with the mirror's id for b-1, so the mirror has to find both
	// the router and the object there from this one number.
	uint32_t local = objects["b-1"].get<uint32_t>(zt::OBJ_ID);
	auto [done, heard] = listenWhileChanging(kMirror, "20", [&] {
		ztc({kMirror, "--cmd", kSetCommand,
			"{" + u32Field(zt::OBJ_ID, local) + ", " + strField(zt::OBJ_NAME, "renamed") + "}"});
	});
	EXPECT_TRUE(done);
	EXPECT_EQ(heard.status, 0) << heard.err;
	EXPECT_NE(heard.out.find("renamed"), std::string::npos) << heard.out;
	EXPECT_NE(heard.out.find(std::to_string(local)), std::string::npos) << "the mirror's id, not the router's";
}

TEST_F(RouterLinksTest, ALinkMasteredByARouterReadsItsInterfaceOverTheManagementLink)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	Link link;
	link.name = "uplink";
	link.masteringType = 2;  // talmor
	link.masterDevice = id;
	link.masterInterface = 1;  // the loopback interface of the router's host
	link.history = true;
	ASSERT_NE(added("103,31", link), BADID);
	// The traffic sources take the interface's name once two readings gave a rate.
	auto sourceNames = [&] {
		std::vector<std::string> names;
		for (const message& item :
			ztc({kDataSources, "--cmd", "0xfe0004"}).reply.get<std::vector<message>>(zt::OBJ_ITEMS))
			names.push_back(item.get<std::string>(zt::OBJ_NAME));
		return names;
	};
	EXPECT_TRUE(eventually(
		[&] {
			// Kept in a variable because find needs begin and end of the same vector, and each
			// call of sourceNames() returns a new one.
			auto names = sourceNames();
			// The name is made of the interface, the device and the direction. "lo" is set nowhere
			// in this test, so it must have been read from the router.
			return std::find(names.begin(), names.end(), "lo @ rA tx") != names.end();
		},
		std::chrono::seconds(40), std::chrono::milliseconds(500)))
		<< ::testing::PrintToString(sourceNames());
}

// What the MAC-mapping poll read from a device's own tables: (address, MAC,
// source) of each mapping whose source device it is.
std::set<std::tuple<std::string, std::string, uint32_t>> macMappingsOf(const std::vector<message>& mappings,
	uint32_t device)
{
	// The field keys are looked up by name in the schema, so no key numbers are repeated here.
	const ObjectInterface* type = typeInterface(TypeIndex::MacMapping);
	auto key = [type](const char* field) { return type->findProperty(field)->key; };
	std::set<std::tuple<std::string, std::string, uint32_t>> out;
	for (const message& item : mappings) {
		if (item.get<uint32_t>(key("sourceDeviceID")) != device)
			continue;
		// The MAC arrives as raw bytes in a string. At most the size of an address is copied, and
		// a shorter value leaves the remaining bytes zero.
		std::string mac = item.get<std::string>(key("mac"));
		zt::MacAddress::Bytes bytes{};
		std::copy_n(mac.begin(), std::min(mac.size(), bytes.size()), bytes.begin());
		out.emplace(zt::IPv4::fromBe32(item.get<zt::Be32>(key("address")).value).toString(),
			zt::MacAddress(bytes).toString(), item.get<uint32_t>(key("sourceType")));
	}
	return out;
}

// The router's ARP rows and DHCP leases, read over the management link,
// become mappings of the router's device; an unresolved ARP row and a lease
// without a MAC address do not.
TEST_F(RouterLinksTest, ARoutersArpRowsAndLeasesBecomeItsMacMappings)
{
	// Not made with router(), which would start it before the ARP table is set.
	StandInRouter a(1, "pw1", "lease 10.9.0.7 02:00:00:00:07:07\nlease 10.9.0.8 00:00:00:00:00:00\n");
	// Rows in the layout of Linux's /proc/net/arp, where the third column holds the flags. 0x2
	// marks a resolved entry and 0x6 one that is also permanent, so .5 and .9 count; 0x0 on .6
	// means unresolved.
	ASSERT_TRUE(a.setArpTable("10.9.0.5 0x1 0x2 02:00:00:00:05:05 * eth0\n"
							  "10.9.0.6 0x1 0x0 02:00:00:00:06:06 * eth0\n"
							  "10.9.0.9 0x1 0x6 02:00:00:00:09:09 * eth0\n"));
	ASSERT_TRUE(a.start());
	uint32_t id = linked("rA", a, "pw1");
	ASSERT_FALSE(HasFailure());
	constexpr uint32_t kArpRow = 6, kLease = 7;  // the mappings' source types
	const std::set<std::tuple<std::string, std::string, uint32_t>> expected = {
		{"10.9.0.5", "02:00:00:00:05:05", kArpRow},
		{"10.9.0.9", "02:00:00:00:09:09", kArpRow},
		{"10.9.0.7", "02:00:00:00:07:07", kLease},
	};
	// The router's own addresses ([20, 1], source 5) are its host's: not
	// looked at here.
	auto seen = [&] {
		auto mappings = macMappingsOf(all("103,62"), id);
		std::erase_if(mappings, [](const auto& m) { return std::get<2>(m) != kArpRow && std::get<2>(m) != kLease; });
		return mappings;
	};
	EXPECT_TRUE(eventually(
		[&] {
			// Asked for again in every round, since a single step need not have read both tables.
			ztc({"103,62", "--cmd", "30", "{}"});  // a poll step at once
			return seen() == expected;
		},
		std::chrono::seconds(30), std::chrono::milliseconds(300)))
		<< ::testing::PrintToString(seen());
}

}  // namespace
