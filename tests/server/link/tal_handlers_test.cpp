// Mirrors of router handlers against two routers played by the test: ids
// unique across routers, commands with the router's own ids, merged listings
// with their pages, counts, notifications, the sweep after a reconnect, and
// the sender check.
#include "server/link/tal_handlers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "tests/server/link/linked_routers.h"
#include "tests/support/recording_looper.h"

namespace {

using wardex::test::FakeConnection;
using wardex::test::RecordingLooper;
using zt::message;
using Path = std::vector<uint32_t>;

// The handler path used in most tests. The same path is asked for at the mirror and, behind the
// connection's own path, at the router.
const Path kList = {60, 1};
const std::map<uint32_t, uint32_t> kConnectionOf = {{1, 5}, {2, 6}};  // device -> connection id

message item(uint32_t id, const std::string& name)
{
	message m;
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::OBJ_NAME, name);
	return m;
}

// No continuation is set, so to the mirror this is a router's whole and last page.
message itemPage(std::vector<message> items)
{
	message m;
	m.insert_vector(zt::OBJ_ITEMS, std::move(items));
	return m;
}

// The base class supplies the links, the devices and the connection on which the test answers as
// the routers. The tests call the two registries added here by number, objects as 79 and values as
// 80.
class TalHandlersTest : public ::testing::Test, public wardex::test::LinkedRouters {
protected:
	TalHandlersTest() : previous_(zt::getRunner())
	{
		zt::setRunner(&looper);
		looper.addHandler(HANDLER_TAL_HANDLERS, &objects);
		looper.addHandler(HANDLER_TAL_MIRRORS, &values);
		values.setSibling(&objects);
		// The devices are only described here. Until linkUp runs no router is connected, and some
		// tests rely on that state.
		for (auto [id, connection] : kConnectionOf) {
			Device& d = devices[id];
			d.id = id;
			d.name = "r" + std::to_string(id);
			d.talmor = true;
			d.agentID = 0;
			d.addresses = {id};
		}
	}
	~TalHandlersTest() override
	{
		// links belongs to the base class and would otherwise be destroyed after the looper and
		// both registries. Clearing it here takes the links down while those still exist and the
		// test's runner is still set.
		links.clear();
		zt::setRunner(previous_);
	}

	// (Re)connects device's link through connection id.
	void linkUp(uint32_t device, uint32_t id = 0)
	{
		// Plays the service and the router in turn: the update makes the link ask for a
		// connection, the answer supplies its id, and an empty answer accepts the login.
		links.update(devices[device], true);
		const message* open = asked(device, {}, CONN_CMD_OPEN, Path{2});
		ASSERT_NE(open, nullptr);
		message opened;
		// With id 0 the device gets its usual connection. Another id imitates a router that comes
		// back on a new connection.
		opened.insert(zt::OBJ_ID, id ? id : kConnectionOf.at(device));
		connection->deliver(FakeConnection::answer(*open, opened));
		// The login is expected to be the newest message at this point, as it follows the answer
		// to the open.
		routerAnswers(connection->sent.back(), {});
	}
	// The last request of command that went to path on device's router.
	const message* asked(uint32_t device, const Path& path, uint32_t command, std::optional<Path> exactly = {})
	{
		// By default the router's address is put in front: kList on device 1 becomes {2, 5, 60,
		// 1}. A given exactly replaces that front part, for a connection with another id or for
		// the service itself.
		Path to = exactly ? *exactly : Path{2, kConnectionOf.at(device)};
		to.insert(to.end(), path.begin(), path.end());
		// Searches from the newest message back, so an earlier request of the same kind is not
		// found again. The pointer refers into the sent messages and should be used before more
		// are sent.
		for (auto it = connection->sent.rbegin(); it != connection->sent.rend(); ++it)
			if (it->get<Path>(zt::SYS_TO) == to && it->get<uint32_t>(zt::SYS_COMMAND) == command)
				return &*it;
		return nullptr;
	}
	// Returns the reply if the registry gives one at once, and an empty message if it has to wait
	// for a router. The default bits are enough to pass the sender check.
	message call(uint32_t registry, const Path& path, uint32_t command, message fields = {}, uint32_t bits = 0x400)
	{
		Path to = {registry};
		to.insert(to.end(), path.begin(), path.end());
		return looper.call(to, command, std::move(fields), bits);
	}
	// Every item of a merged listing, following its pages as the routers answer.
	std::vector<message> listAll(uint32_t registry, std::function<void()> routersAnswer)
	{
		// Replies to earlier calls lie before this mark and so cannot be taken for the first page.
		size_t mark = looper.sent.size();
		message reply = call(registry, kList, zt::CMD_GETALL);
		routersAnswer();
		// The first page waited for a router: it went when one answered.
		for (size_t i = mark; reply.empty() && i < looper.sent.size(); i++)
			if (looper.sent[i].get<bool>(zt::SYS_IS_REPLY))
				reply = looper.sent[i];
		std::vector<message> items;
		// The limit keeps a listing that always announces another page from hanging the test.
		for (int pages = 0; pages < 100; pages++) {
			auto got = reply.get<std::vector<message>>(zt::OBJ_ITEMS);
			items.insert(items.end(), got.begin(), got.end());
			if (!reply.has(zt::OBJ_CONTINUE))
				break;
			message next;
			next.insert(zt::OBJ_CONTINUE, reply.get<uint32_t>(zt::OBJ_CONTINUE));
			reply = call(registry, kList, zt::CMD_GETALL, next);
		}
		return items;
	}

	zt::ThinRunner& runner() { return looper; }

	zt::ManualClock clock;
	RecordingLooper looper;
	// The registry is handed a function rather than the links themselves, and gets the address of
	// links whenever it calls it.
	TalHandlers objects{TalHandlers::Kind::Objects, [this] { return &links; }};
	TalHandlers values{TalHandlers::Kind::Values, [this] { return &links; }};

private:
	zt::ThinRunner* previous_;
};

TEST_F(TalHandlersTest, TheSameIdOnTwoRoutersBecomesTwoObjectsWithTheirDevices)
{
	linkUp(1);
	linkUp(2);
	// Both routers use id 5, so only ids made by the mirror can keep the two objects apart.
	std::vector<message> items = listAll(79, [&] {
		routerAnswers(*asked(1, kList, zt::CMD_GETALL), itemPage({item(5, "a")}));
		routerAnswers(*asked(2, kList, zt::CMD_GETALL), itemPage({item(5, "b")}));
	});
	ASSERT_EQ(items.size(), 2u);
	EXPECT_NE(items[0].get<uint32_t>(zt::OBJ_ID), items[1].get<uint32_t>(zt::OBJ_ID));
	EXPECT_EQ(items[0].get<uint32_t>(kTalDeviceId), 1u);
	EXPECT_EQ(items[1].get<uint32_t>(kTalDeviceId), 2u);

	// A set goes to the object's router with the router's own id.
	uint32_t local = items[1].get<uint32_t>(zt::OBJ_ID);
	message change;
	change.insert(zt::OBJ_ID, local);
	change.insert(zt::OBJ_NAME, "renamed");
	EXPECT_TRUE(call(79, kList, zt::CMD_SETOBJ, change).empty()) << "answered when the router answers";
	const message* set = asked(2, kList, zt::CMD_SETOBJ);
	ASSERT_NE(set, nullptr);
	EXPECT_EQ(set->get<uint32_t>(zt::OBJ_ID), 5u);
	EXPECT_EQ(set->get<std::string>(zt::OBJ_NAME), "renamed");
	routerAnswers(*set, {});
	const message& answer = looper.sent.back();
	EXPECT_TRUE(answer.get<bool>(zt::SYS_IS_REPLY));
	EXPECT_EQ(answer.get<uint32_t>(zt::OBJ_ID), local);
	EXPECT_EQ(answer.get<uint32_t>(kTalDeviceId), 2u);

	const struct {
		message fields;
		uint32_t error;
		std::string text;
	} refusals[] = {
		{[] {
			 message m;
			 m.insert(zt::OBJ_ID, uint32_t(999));
			 return m;
		 }(),
			zt::ERR_NOT_FOUND, ""},
		{[&] {
			 message m;
			 m.insert(zt::OBJ_ID, local);
			 m.insert(kTalDeviceId, uint32_t(1));
			 return m;
		 }(),
			zt::ERR_FAILED, "cannot change device"},
	};
	for (const auto& r : refusals) {
		message reply = call(79, kList, zt::CMD_SETOBJ, r.fields);
		EXPECT_EQ(zt::getError(reply), r.error);
		EXPECT_EQ(zt::getErrorText(reply), r.text);
	}
}

TEST_F(TalHandlersTest, PagesHoldAtMost16KiBOfItemsButAlwaysOne)
{
	linkUp(1);
	std::vector<message> many;
	for (uint32_t i = 1; i <= 1500; i++)
		many.push_back(item(i, "x"));
	// Two items of 10000 bytes come to more than 16384, so the second starts a new page. One of
	// 20000 is over the limit by itself and still goes out alone, or the listing could never get
	// past it.
	const struct {
		std::vector<message> items;
		size_t pages;
	} cases[] = {
		{many, 4},
		{{item(1, std::string(10000, 'a')), item(2, std::string(10000, 'b'))}, 2},
		{{item(1, std::string(20000, 'c'))}, 1},
	};
	for (const auto& c : cases) {
		size_t pages = 0, total = 0;
		call(79, kList, zt::CMD_GETALL);
		routerAnswers(*asked(1, kList, zt::CMD_GETALL), itemPage(c.items));
		// The request found no reply ready, so the first page is the message sent once the router
		// had answered.
		message reply = looper.sent.back();
		for (;;) {
			auto items = reply.get<std::vector<message>>(zt::OBJ_ITEMS);
			size_t bytes = 0;
			for (const message& m : items)
				bytes += m.flatSize();
			// An empty page that has a continuation would bring the loop no further, so the test
			// stops here.
			ASSERT_FALSE(items.empty());
			EXPECT_TRUE(items.size() == 1 || bytes <= 16384) << bytes;
			pages++;
			total += items.size();
			if (!reply.has(zt::OBJ_CONTINUE))
				break;
			message next;
			next.insert(zt::OBJ_CONTINUE, reply.get<uint32_t>(zt::OBJ_CONTINUE));
			reply = call(79, kList, zt::CMD_GETALL, next);
		}
		EXPECT_EQ(total, c.items.size());
		EXPECT_EQ(pages, c.pages);
	}
	// A continuation that names no listing: an empty last page, no router asked.
	size_t before = connection->sent.size();
	message stale;
	stale.insert(zt::OBJ_CONTINUE, uint32_t(4242));
	message reply = call(79, kList, zt::CMD_GETALL, stale);
	EXPECT_TRUE(reply.get<std::vector<message>>(zt::OBJ_ITEMS).empty());
	EXPECT_FALSE(reply.has(zt::OBJ_CONTINUE));
	EXPECT_EQ(connection->sent.size(), before);
}

TEST_F(TalHandlersTest, AListingTheClientStopsPagingGoesAfterTenMinutes)
{
	linkUp(1);
	linkUp(2);
	call(79, kList, zt::CMD_GETALL);
	// Router 2 is left silent, which keeps the listing unfinished and makes the first page carry a
	// continuation.
	routerAnswers(*asked(1, kList, zt::CMD_GETALL), itemPage({item(5, "a")}));
	message first = looper.sent.back();
	ASSERT_TRUE(first.has(zt::OBJ_CONTINUE)) << "router 2 has not answered";
	clock.advance(kListingIdleMs);
	// Gives the runner a turn after the idle time, so what fell due can run before the old
	// continuation is tried.
	runner().step(false);
	message next;
	next.insert(zt::OBJ_CONTINUE, first.get<uint32_t>(zt::OBJ_CONTINUE));
	message reply = call(79, kList, zt::CMD_GETALL, next);
	EXPECT_TRUE(reply.get<std::vector<message>>(zt::OBJ_ITEMS).empty());
	EXPECT_FALSE(reply.has(zt::OBJ_CONTINUE));
}

TEST_F(TalHandlersTest, CountsAddUpOverTheRoutersAndNoRouterCountsZeroAtOnce)
{
	message none = call(79, kList, zt::CMD_COUNT);
	// The default of 99 shows that the reply really carries a zero and does not merely lack the
	// field.
	EXPECT_EQ(none.get<uint32_t>(zt::OBJ_COUNT, 99), 0u);

	linkUp(1);
	linkUp(2);
	// The total is held back until both routers have answered, and then 3 and 4 are sent as 7.
	EXPECT_TRUE(call(79, kList, zt::CMD_COUNT).empty());
	message three, four;
	three.insert(zt::OBJ_COUNT, uint32_t(3));
	four.insert(zt::OBJ_COUNT, uint32_t(4));
	routerAnswers(*asked(1, kList, zt::CMD_COUNT), three);
	routerAnswers(*asked(2, kList, zt::CMD_COUNT), four);
	EXPECT_EQ(looper.sent.back().get<uint32_t>(zt::OBJ_COUNT), 7u);

	// A router that does not answer in time adds nothing.
	call(79, kList, zt::CMD_COUNT);
	routerAnswers(*asked(1, kList, zt::CMD_COUNT), three);
	// Router 2 stays silent until its request times out. Only then does the reply go out, with the
	// 3 from router 1 alone.
	clock.advance(kMirrorRequestMs);
	EXPECT_EQ(looper.sent.back().get<uint32_t>(zt::OBJ_COUNT), 3u);

	// Here the routers themselves are counted, so two links give 2 at once without either being
	// asked.
	message values = call(80, {60, 2}, zt::CMD_COUNT);
	EXPECT_EQ(values.get<uint32_t>(zt::OBJ_COUNT), 2u) << "one object per linked router";
}

TEST_F(TalHandlersTest, AValueMirrorShowsOneObjectPerRouterNamedByItsDevice)
{
	linkUp(1);
	linkUp(2);
	// The client still asks for a listing, but each router gets a plain get, since it has one
	// value there and no list. The answers have no id, and the device id takes its place.
	std::vector<message> items = listAll(80, [&] {
		message v1, v2;
		v1.insert(zt::OBJ_NAME, "one");
		v2.insert(zt::OBJ_NAME, "two");
		routerAnswers(*asked(1, kList, zt::CMD_GET), v1);
		routerAnswers(*asked(2, kList, zt::CMD_GET), v2);
	});
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_ID), 1u);
	EXPECT_EQ(items[1].get<std::string>(zt::OBJ_NAME), "two");
	EXPECT_EQ(items[1].get<uint32_t>(zt::OBJ_ID), 2u);
}

TEST_F(TalHandlersTest, AReconnectedRouterWithoutAnObjectAnnouncesItRemoved)
{
	linkUp(1);
	// The client's subscription is confirmed at once, and the mirror places its own at the router.
	EXPECT_TRUE(call(79, kList, zt::CMD_SUBSCRIBE).empty() == false);
	ASSERT_NE(asked(1, kList, zt::CMD_SUBSCRIBE), nullptr);
	std::vector<message> items = listAll(79, [&] {
		routerAnswers(*asked(1, kList, zt::CMD_GETALL), itemPage({item(5, "kept"), item(6, "gone")}));
	});
	ASSERT_EQ(items.size(), 2u);
	uint32_t gone = items[1].get<uint32_t>(zt::OBJ_ID);

	linkUp(1, 7);
	// The path is given in full because the default would look for the old connection 5. The
	// mirror asks for this list by itself once the router is back, with no call from a client.
	const message* initial = asked(1, {}, zt::CMD_GETALL, Path{2, 7, 60, 1});
	ASSERT_NE(initial, nullptr);
	size_t before = looper.notifications().size();
	// Copied before the answer goes in, because initial points into the sent messages and those
	// may move.
	Path newTo = initial->get<Path>(zt::SYS_TO);
	routerAnswers(*initial, itemPage({item(5, "kept")}));
	std::vector<message> heard = looper.notifications();
	ASSERT_EQ(heard.size(), before + 2) << "the objects, then the sweep";
	auto removed = heard.back().get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(removed.size(), 1u);
	// The removal names the mirror's id, not the router's 6, since that is the id the clients were
	// given.
	EXPECT_EQ(removed[0].get<uint32_t>(zt::OBJ_ID), gone);
	EXPECT_EQ(removed[0].get<uint32_t>(zt::OBJ_REMOVED), 1u);
	EXPECT_EQ(newTo.at(1), 7u);
}

TEST_F(TalHandlersTest, ARouterNotificationReachesSubscribersWithTheMirrorsIds)
{
	linkUp(1);
	call(79, kList, zt::CMD_SUBSCRIBE);
	const message* subscription = asked(1, kList, zt::CMD_SUBSCRIBE);
	ASSERT_NE(subscription, nullptr);
	message notification = itemPage({item(9, "new")});
	notification.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
	// A router sends its notifications to the sender path of the subscription, so the test takes
	// the address from there.
	notification.insert_vector(zt::SYS_TO, subscription->get<Path>(zt::SYS_SOURCE));
	notification.insert_vector(zt::SYS_SOURCE, Path{2, 5, 60, 1});
	notification.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
	connection->deliver(notification);
	std::vector<message> heard = looper.notifications();
	ASSERT_EQ(heard.size(), 1u);
	EXPECT_EQ(heard[0].get<Path>(zt::SYS_TO), (Path{0x10001}));
	auto items = heard[0].get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<uint32_t>(kTalDeviceId), 1u);
	// Object 9 was in no listing before. The notification alone has to give it an id that the
	// mirror can look up later.
	EXPECT_NE(objects.find(kList)->findLocal(items[0].get<uint32_t>(zt::OBJ_ID)), nullptr);
}

TEST_F(TalHandlersTest, ASenderWithoutTheRouterBitsIsRefusedAndMakesNoMirror)
{
	for (uint32_t registry : {79u, 80u})
		for (uint32_t bits : {0x0u, 0x1u, 64u, 192u}) {
			SCOPED_TRACE("registry " + std::to_string(registry) + " bits " + std::to_string(bits));
			message reply = call(registry, {20, 1}, zt::CMD_GETALL, {}, bits);
			EXPECT_EQ(zt::getError(reply), zt::ERR_NOT_PERMITTED) << zt::toJson(reply);
		}
	// The refusal comes before a mirror is created, so a refused request leaves no trace for this
	// path in either registry.
	EXPECT_EQ(objects.find({20, 1}), nullptr);
	EXPECT_EQ(values.find({20, 1}), nullptr);
	for (uint32_t bits : {0x400u, 0x80000000u}) {
		message allowed = call(79, {20, 1}, zt::CMD_COUNT, {}, bits);
		EXPECT_EQ(allowed.get<uint32_t>(zt::OBJ_COUNT, 99), 0u);
	}
}

TEST(HandlerLinksTest, IdsOfEachKindAreTranslatedAndNoneStaysNone)
{
	auto plus100 = [](uint32_t id) { return id + 100; };
	message m;
	m.insert(5, uint32_t(7));
	m.insert(6, uint32_t(0));
	// The list mixes one real id with both values that mean none. Adding 100 would turn 0 into 100
	// and wrap 0xffffffff round to 99, so both must be passed over.
	m.insert_vector(0x11, std::vector<uint32_t>{0, 7, 0xffffffff});
	message nested;
	nested.insert(3, uint32_t(8));
	m.insert_vector(0x2e, std::vector<message>{nested});
	EXPECT_TRUE(translateIds(m, 0x08000005, 0, plus100));
	EXPECT_TRUE(translateIds(m, 0x08000006, 0, plus100));
	EXPECT_TRUE(translateIds(m, 0x88000011, 0, plus100));
	// For a list of messages the third argument names the field to translate inside each one, here
	// field 3. The calls above have no inner field and pass 0.
	EXPECT_TRUE(translateIds(m, 0xa800002e, 0x08000003, plus100));
	// This key also ends in 5 but is of another kind, so it reports false and leaves the field
	// alone. Translated twice, 7 would have become 207 and not 107.
	EXPECT_FALSE(translateIds(m, 0x18000005, 0, plus100));
	EXPECT_EQ(m.get<uint32_t>(5), 107u);
	EXPECT_EQ(m.get<uint32_t>(6), 0u);
	EXPECT_EQ(m.get<std::vector<uint32_t>>(0x11), (std::vector<uint32_t>{0, 107, 0xffffffff}));
	EXPECT_EQ(m.get<std::vector<message>>(0x2e)[0].get<uint32_t>(3), 108u);
}

}  // namespace
