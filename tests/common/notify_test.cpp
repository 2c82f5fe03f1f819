// How a map tells of its changes: the pending item per object and its merges,
// the one flush 100 ms after the first item, the cut into CMD_NOTIFY messages,
// password fields only for writers, the permission bits of subscribers, and
// the listeners and observers that are told at once, subscribed or not.
#include <gtest/gtest.h>

#include <optional>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "common/msgmap/row_store.h"
#include "common/msgmap/typed_map.h"
#include "platform/courier/clock.h"
#include "platform/courier/looper.h"
#include "tests/support/map_numbers.h"
#include "tests/support/recording_looper.h"

namespace {

using mapnumbers::kDevices;
using mapnumbers::kDeviceTypes;
using zt::message;
using zt::Path;

using wardex::test::RecordingLooper;

// Each map draws from an allocator of its own, so that explicit ids never
// meet ids other tests took from the shared one.
class NotifyingDevices : public TypedMsgMap<Device> {
public:
	// The id is the same number SetUp registers the map under, and the source path expected on its
	// notifications is that one number.
	NotifyingDevices() : TypedMsgMap({}, std::make_unique<zt::Allocator>(10000, 0xfffffffe)) { id = kDevices; }
};

// The ordered counterpart: its items also carry OBJ_NEXT_ID, so it shows what the unordered device
// map cannot.
class NotifyingDeviceTypes : public TypedMsgMap<DeviceType> {
public:
	NotifyingDeviceTypes() : TypedMsgMap({}, std::make_unique<zt::Allocator>(10000, 0xfffffffe))
	{
		id = kDeviceTypes;
		ordered = true;
	}
};

// The paths carry no rights of their own. A subscriber's rights come from the bits passed to
// subscribe: 0xc0 unless a test says otherwise, 64 for a reader that must not see passwords.
const Path kWriter{0x10001};
const Path kReader{0x10002};

// Members are destroyed in reverse order, so the fixture lets go of its maps before the looper
// they are registered with, the clock that times their flushes and the Common object are
// destroyed. Keep the maps declared last.
class NotifyTest : public ::testing::Test {
protected:
	Common common;
	zt::ManualClock clock;
	RecordingLooper looper;
	ref<NotifyingDevices> devices{new NotifyingDevices};
	ref<NotifyingDeviceTypes> deviceTypes{new NotifyingDeviceTypes};

	void SetUp() override
	{
		looper.addHandler(kDevices, devices.get());
		looper.addHandler(kDeviceTypes, deviceTypes.get());
	}

	// A request from outside passes the broker, which stamps the bits; one
	// without bits was made inside the process.
	static message request(uint32_t command, uint32_t number, const Path& from, std::optional<uint32_t> bits)
	{
		message m;
		m.insert(zt::SYS_COMMAND, command);
		m.insert_vector(zt::SYS_TO, Path{number});
		m.insert_vector(zt::SYS_SOURCE, from);
		// Leaving the field out is not the same as sending 0: a subscribe without bits ends up
		// with all bits set, one with 0 is refused.
		if (bits)
			m.insert(zt::SYS_PERMISSIONS, *bits);
		return m;
	}
	// The request goes through the looper, so the map's policy applies. Nothing is returned, so a
	// refused subscribe shows only in the notifier's bits or the listener count.
	void subscribe(const Path& who, std::optional<uint32_t> bits = 0xc0, uint32_t number = kDevices)
	{
		looper.dispatch(request(zt::CMD_SUBSCRIBE, number, who, bits));
	}

	// With id left at BADID the map draws one, which callers then read from the returned device.
	// Adding before anyone subscribes leaves no pending item, so tests that count items add their
	// devices first. The pointer is good only while the map holds the device.
	Device* addDevice(const std::string& name, uint32_t id = BADID)
	{
		auto* device = new Device;
		device->name = name;
		device->id = id;
		devices->add(device);
		return device;
	}
	// Types keep the order they were added in: after adding router and then switch, router's next
	// id is that of switch, and switch, being last, has BADID.
	DeviceType* addDeviceType(const std::string& name)
	{
		auto* type = new DeviceType;
		type->name = name;
		deviceTypes->add(type);
		return type;
	}

	// The notifications sent to who, in order.
	std::vector<message> notificationsTo(const Path& who) const
	{
		// looper.sent grows until a test clears it, so the result covers every flush since then,
		// not just the latest one.
		std::vector<message> out;
		for (const message& m : looper.sent)
			if (m.get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_NOTIFY && m.get<std::vector<uint32_t>>(zt::SYS_TO) == who)
				out.push_back(m);
		return out;
	}
	std::vector<message> itemsTo(const Path& who) const
	{
		// Message borders are lost here; a test about how items are cut into messages has to use
		// notificationsTo instead.
		std::vector<message> items;
		for (const message& n : notificationsTo(who))
			for (const message& item : n.get<std::vector<message>>(zt::OBJ_ITEMS))
				items.push_back(item);
		return items;
	}
	// The delay runs from the first pending item, so advancing by the whole of it reaches any
	// flush already armed. With none armed, no notification goes out.
	void flush() { clock.advance(kNotifyDelayMs); }
};

std::vector<uint32_t> idsOf(const std::vector<message>& items)
{
	std::vector<uint32_t> ids;
	for (const message& item : items)
		ids.push_back(item.get<uint32_t>(zt::OBJ_ID));
	return ids;
}

// --- merging ---

TEST_F(NotifyTest, PendingItemsMergePerObject)
{
	struct Step {
		char kind;         // 'c' changed, 'r' removed, 'a' added
		const char* name;  // new name, or none
		const char* user;  // new user, or none
	};
	struct Case {
		const char* title;
		uint32_t mask;
		std::vector<Step> steps;
		bool removal;      // the item is exactly {OBJ_ID, OBJ_REMOVED = 1}
		const char* name;  // otherwise: the item's name and user
		const char* user;
	};
	// An expected user of "admin" is set by no step: it is the value a new Device starts with. In
	// the change-only case the second step alters the name alone, so "x" has to survive from the
	// item already pending; replacing that item instead of merging into it would lose the user.
	const Case cases[] = {
		{"two changes: the later values", MASK_READ, {{'c', "a", nullptr}, {'c', "b", nullptr}}, false, "b", "admin"},
		{"change-only: fields of both changes", MASK_READ | MASK_DELTA, {{'c', nullptr, "x"}, {'c', "b", nullptr}},
			false, "b", "x"},
		{"change then removal: the removal alone", MASK_READ, {{'c', "a", nullptr}, {'r', nullptr, nullptr}}, true,
			nullptr, nullptr},
		{"removal then add: fields, no removal mark", MASK_READ, {{'r', nullptr, nullptr}, {'a', "c", nullptr}}, false,
			"c", "admin"},
		{"add then change", MASK_READ, {{'a', "a", nullptr}, {'c', "d", "y"}}, false, "d", "y"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		looper.sent.clear();
		devices->notifyMask = c.mask;
		// From the second case on kWriter is still subscribed, so this add queues an item itself.
		// The steps merge into it, which is why one pending item is expected whatever the number
		// of steps.
		Device* device = addDevice("dev");
		subscribe(kWriter);
		for (const Step& step : c.steps) {
			if (step.name)
				device->name = step.name;
			if (step.user)
				device->user = step.user;
			// The notify calls only report. After notifyRemoved the device is still in the map, so
			// a later step can use it and removeObj below has something to take out.
			if (step.kind == 'c')
				devices->notifyChanged(device);
			else if (step.kind == 'r')
				devices->notifyRemoved(device);
			else
				devices->notifyAdded(device);
		}
		EXPECT_EQ(devices->notifier().pendingCount(), 1u);
		flush();
		auto items = itemsTo(kWriter);
		ASSERT_EQ(items.size(), 1u);
		const message& item = items[0];
		EXPECT_EQ(item.get<uint32_t>(zt::OBJ_ID), device->id);
		// The whole message is compared, so a field left over from the earlier change would fail
		// the case.
		if (c.removal) {
			message removal;
			removal.insert(zt::OBJ_ID, device->id);
			removal.insert(zt::OBJ_REMOVED, 1u);
			EXPECT_EQ(item, removal);
		} else {
			EXPECT_FALSE(item.has(zt::OBJ_REMOVED));
			EXPECT_EQ(item.get<std::string>(zt::OBJ_NAME), c.name);
			EXPECT_EQ(item.get<std::string>(0x101F46), c.user);  // Device.user
		}
		// Removing the device queues a removal for the subscriber. Flushing it now keeps it out of
		// the next case's pending count.
		devices->removeObj(device);
		flush();
	}
}

// --- the flush ---

TEST_F(NotifyTest, OneFlushAFixedDelayAfterTheFirstItem)
{
	Device* a = addDevice("a");
	Device* b = addDevice("b");
	subscribe(kWriter);
	EXPECT_FALSE(devices->notifier().flushArmed());

	devices->objectChanged(a, false);
	EXPECT_TRUE(devices->notifier().flushArmed());
	// With a delay of 100 ms: a is queued at 0, b at 50, nothing has left at 99, and at 100 both
	// go in one message. Had b restarted the delay, the message would come at 150.
	clock.advance(kNotifyDelayMs / 2);
	devices->objectChanged(b, false);  // does not push the flush back
	clock.advance(kNotifyDelayMs / 2 - 1);
	EXPECT_TRUE(notificationsTo(kWriter).empty());
	clock.advance(1);
	auto sent = notificationsTo(kWriter);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(idsOf(sent[0].get<std::vector<message>>(zt::OBJ_ITEMS)), (std::vector<uint32_t>{a->id, b->id}));
	EXPECT_EQ(sent[0].get<std::vector<uint32_t>>(zt::SYS_SOURCE), Path{kDevices});
	EXPECT_EQ(devices->notifier().pendingCount(), 0u);
	EXPECT_FALSE(devices->notifier().flushArmed());

	// The next item arms a new flush.
	devices->objectChanged(a, false);
	EXPECT_TRUE(devices->notifier().flushArmed());
	flush();
	// Two in total, because the first message is still in looper.sent.
	EXPECT_EQ(notificationsTo(kWriter).size(), 2u);
}

TEST_F(NotifyTest, ItemsLeaveInAscendingId)
{
	// Devices are added and changed in the same unsorted order, so neither the order of adding nor
	// that of changing could give the ascending result by chance.
	for (uint32_t id : {10010u, 10002u, 10005u})
		addDevice("d" + std::to_string(id), id);
	subscribe(kWriter);
	for (uint32_t id : {10010u, 10002u, 10005u})
		devices->objectChanged(devices->find(id), false);
	flush();
	EXPECT_EQ(idsOf(itemsTo(kWriter)), (std::vector<uint32_t>{10002, 10005, 10010}));
}

// An item of exactly bytes flattened bytes for object id.
message itemOfSize(uint32_t id, size_t bytes)
{
	// bytes must be at least the size of the item with an empty string: the subtraction below is
	// unsigned and would wrap round.
	message item;
	item.insert(zt::OBJ_ID, id);
	item.insert(0x101F46, std::string());
	size_t base = item.flatSize();
	EXPECT_LE(base, bytes);
	std::string pad(bytes - base, 'x');
	// The string's length field may grow with the length: shrink to fit.
	while (true) {
		item.insert(0x101F46, pad);
		if (item.flatSize() <= bytes || pad.empty())
			break;
		pad.pop_back();
	}
	EXPECT_EQ(item.flatSize(), bytes);
	return item;
}

TEST_F(NotifyTest, ItemsAreCutIntoMessagesByFlattenedSize)
{
	struct Case {
		const char* title;
		std::vector<size_t> sizes;
		std::vector<std::vector<size_t>> messages;  // item indexes per message
	};
	// The limit shows in the third and fourth cases: 8192 + 8192 = 16,384 bytes share a message,
	// one byte more does not. The message after a cut is packed differently: in the first case
	// items 0 and 1, 20,000 bytes together, are parted, yet items 1 and 2 with the same sum travel
	// together. An item larger than the limit by itself shares with neither neighbour.
	const Case cases[] = {
		{"five of 10,000 bytes", {10000, 10000, 10000, 10000, 10000}, {{0}, {1, 2}, {3, 4}}},
		{"small items share one", {100, 100, 100}, {{0, 1, 2}}},
		{"exactly the limit still fits", {8192, 8192, 100}, {{0, 1}, {2}}},
		{"one byte past the limit", {8192, 8193, 100}, {{0}, {1, 2}}},
		{"oversized first item goes alone", {20000, 100, 100}, {{0}, {1, 2}}},
		{"oversized middle item goes alone", {100, 20000, 100}, {{0}, {1}, {2}}},
		{"one oversized item", {70000}, {{0}}},
	};
	subscribe(kWriter);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		looper.sent.clear();
		// Items are queued directly, without objects behind them, so their sizes are exact. The
		// ids rise with the index, so the items leave in the order the table lists them.
		for (size_t i = 0; i < c.sizes.size(); i++)
			devices->notifier().queue(uint32_t(20000 + i), itemOfSize(uint32_t(20000 + i), c.sizes[i]));
		flush();
		auto sent = notificationsTo(kWriter);
		ASSERT_EQ(sent.size(), c.messages.size());
		for (size_t m = 0; m < sent.size(); m++) {
			std::vector<uint32_t> expected;
			for (size_t i : c.messages[m])
				expected.push_back(uint32_t(20000 + i));
			EXPECT_EQ(idsOf(sent[m].get<std::vector<message>>(zt::OBJ_ITEMS)), expected) << "message " << m;
		}
	}
}

TEST_F(NotifyTest, FlushWithoutALooperSendsNothingAndEmptiesTheTable)
{
	ref<NotifyingDevices> loose(new NotifyingDevices);  // on no looper
	message subscribe = request(zt::CMD_SUBSCRIBE, kDevices, kWriter, 0xc0u);
	subscribe.remove(zt::SYS_TO);
	// With no looper to route the request it is handed straight to the map. The subscription
	// matters: without it, an empty result would prove nothing about the missing looper.
	loose->handle(subscribe);
	ASSERT_TRUE(loose->hasListeners());
	loose->notifier().queue(10001, itemOfSize(10001, 100));
	// Called directly instead of waiting for the clock. Items that cannot be sent are dropped, not
	// kept for a later flush.
	loose->notifier().flush();
	EXPECT_EQ(loose->notifier().pendingCount(), 0u);
	EXPECT_FALSE(loose->notifier().flushArmed());
	EXPECT_TRUE(looper.sent.empty());
}

TEST_F(NotifyTest, MapDestroyedWithItemsPendingSendsNothing)
{
	ref<NotifyingDevices> shortLived(new NotifyingDevices);
	// Number 99 keeps this map apart from the fixture's device map, which stays registered under
	// kDevices.
	looper.addHandler(99, shortLived.get());
	subscribe(kWriter, 0xc0, 99);
	shortLived->notifier().queue(10001, itemOfSize(10001, 100));
	ASSERT_TRUE(shortLived->notifier().flushArmed());
	// The map goes while its flush is armed, and the clock passes the due time only afterwards.
	// The flush must then neither send nor touch the map.
	shortLived.reset();
	flush();
	EXPECT_TRUE(notificationsTo(kWriter).empty());
}

// --- who is told ---

TEST_F(NotifyTest, WithoutSubscribersListenersAndObserversAreStillTold)
{
	Device* device = addDevice("dev");
	struct Case {
		const char* title;
		void (AMsgMap::*notify)(BaseObject*);
		uint32_t event;
		bool removed;
	};
	// A move is reported to listeners as LISTEN_CHANGED, and only a removal sets the observer's
	// flag.
	const Case cases[] = {
		{"added", &AMsgMap::notifyAdded, LISTEN_ADDED, false},
		{"changed", &AMsgMap::notifyChanged, LISTEN_CHANGED, false},
		{"moved", &AMsgMap::notifyMoved, LISTEN_CHANGED, false},
		{"removed", &AMsgMap::notifyRemoved, LISTEN_REMOVED, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		std::vector<std::pair<uint32_t, BaseObject*>> heard;
		std::vector<std::pair<BaseObject*, bool>> seen;
		// Both records live for one turn of the loop and are declared after the vectors their
		// callbacks write to, so they are released first and no callback outlives its vector.
		auto listener = devices->addListener([&](uint32_t event, BaseObject* o) { heard.push_back({event, o}); });
		auto observer = devices->notifier().watch(device->id, [&](BaseObject* o, bool removed) {
			seen.push_back({o, removed});
		});
		(devices.get()->*c.notify)(device);
		EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, BaseObject*>>{{c.event, device}}));
		EXPECT_EQ(seen, (std::vector<std::pair<BaseObject*, bool>>{{device, c.removed}}));
		// Pending items serve subscribers alone: with none, no item is kept and no flush is armed,
		// though the callbacks have already run.
		EXPECT_EQ(devices->notifier().pendingCount(), 0u);
		EXPECT_FALSE(devices->notifier().flushArmed());
	}
	flush();
	EXPECT_TRUE(looper.sent.empty());
}

TEST_F(NotifyTest, ObjectInNoMapIsIgnoredByObjectChanged)
{
	subscribe(kWriter);
	int heard = 0;
	auto listener = devices->addListener([&](uint32_t, BaseObject*) { heard++; });
	ref<Device> loose(new Device);
	// The object belongs to no map, so the call returns -1 before anyone is told: a listener hears
	// nothing although it needs no subscription.
	EXPECT_EQ(devices->objectChanged(loose.get(), true), -1);
	EXPECT_EQ(heard, 0);
	EXPECT_EQ(devices->notifier().pendingCount(), 0u);
}

TEST_F(NotifyTest, ObjectChangedStoresOnlyWhenAsked)
{
	MemoryRowStore rows;
	MapServices services{.rows = &rows};
	devices->setServices(services);
	Device* device = addDevice("dev");
	// Counted after the add, so that anything the add stored is left out of the comparison.
	size_t stores = rows.storeCount();
	subscribe(kWriter);

	device->user = "first";
	EXPECT_EQ(devices->objectChanged(device, false), 0);
	EXPECT_EQ(rows.storeCount(), stores);
	device->user = "second";
	EXPECT_EQ(devices->objectChanged(device, true), 0);
	EXPECT_EQ(rows.storeCount(), stores + 1);
	EXPECT_EQ(rows.row(device->id).get<std::string>(0x101F46), "second");
	flush();
	auto items = itemsTo(kWriter);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<std::string>(0x101F46), "second");
	// rows is local and is destroyed before the fixture's map, so the map must stop using it
	// before the test returns.
	devices->setServices(standaloneMapServices());
}

TEST_F(NotifyTest, ChangeOnlyMaskSendsNothingForNoChange)
{
	devices->notifyMask = MASK_READ | MASK_DELTA;
	deviceTypes->notifyMask = MASK_READ | MASK_DELTA;
	Device* device = addDevice("dev");
	DeviceType* first = addDeviceType("router");
	DeviceType* second = addDeviceType("switch");
	subscribe(kWriter);
	subscribe(kWriter, 0xc0, kDeviceTypes);
	// The first item of each object carries what differs from the defaults.
	devices->objectChanged(device, false);
	deviceTypes->objectChanged(first, false);
	flush();
	looper.sent.clear();

	int heard = 0, seen = 0;
	auto listener = devices->addListener([&](uint32_t, BaseObject*) { heard++; });
	auto observer = devices->notifier().watch(device->id, [&](BaseObject*, bool) { seen++; });
	devices->objectChanged(device, false);
	// Nothing differs from the item sent before, so there is nothing to queue. Listeners and
	// observers are still told, since they hear of the call and not of the difference.
	EXPECT_EQ(devices->notifier().pendingCount(), 0u);
	EXPECT_FALSE(devices->notifier().flushArmed());
	EXPECT_EQ(heard, 1);
	EXPECT_EQ(seen, 1);

	// In an ordered map the item always holds OBJ_NEXT_ID, so it goes.
	deviceTypes->objectChanged(first, false);
	flush();
	auto items = itemsTo(kWriter);
	ASSERT_EQ(items.size(), 1u);
	message expected;
	expected.insert(zt::OBJ_ID, first->id);
	expected.insert(zt::OBJ_NEXT_ID, second->id);
	EXPECT_EQ(items[0], expected);
}

TEST_F(NotifyTest, OrderedItemsCarryTheNextId)
{
	DeviceType* first = addDeviceType("router");
	DeviceType* second = addDeviceType("switch");
	subscribe(kWriter, 0xc0, kDeviceTypes);

	// The later object is reported first, yet the items leave by id. Nothing is really moved: the
	// calls report the order as it stands.
	deviceTypes->notifyMoved(second);
	first->url = "http://x";
	deviceTypes->notifyChanged(first);
	deviceTypes->notifyMoved(first);  // merges into the pending change
	flush();
	auto items = itemsTo(kWriter);
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_ID), first->id);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_NEXT_ID), second->id);
	// The name comes from the change and must survive the move merged into it, which by itself
	// holds just the two ids.
	EXPECT_EQ(items[0].get<std::string>(zt::OBJ_NAME), "router");
	message moved;
	moved.insert(zt::OBJ_ID, second->id);
	moved.insert(zt::OBJ_NEXT_ID, BADID);
	EXPECT_EQ(items[1], moved);

	// An unordered map's move item names the object only.
	Device* device = addDevice("dev");
	subscribe(kWriter);
	devices->notifyMoved(device);
	flush();
	message plain;
	plain.insert(zt::OBJ_ID, device->id);
	// looper.sent still holds the device type items, also sent to kWriter, so the newest item is
	// the one to compare.
	EXPECT_EQ(itemsTo(kWriter).back(), plain);
}

// --- observers ---

TEST_F(NotifyTest, ObserversFollowOneObjectUntilReleased)
{
	Device* watched = addDevice("watched");
	Device* other = addDevice("other");
	std::vector<std::string> calls;
	auto first = devices->notifier().watch(watched->id,
		[&](BaseObject* o, bool removed) { calls.push_back("first " + o->name + (removed ? " removed" : "")); });
	// Declared before it is assigned so that the callback can capture it by reference and release
	// its own record in the middle of the walk. The observer after it must still be called in that
	// same walk.
	ref<ObserverRecord> selfReleasing;
	selfReleasing = devices->notifier().watch(watched->id, [&](BaseObject*, bool) {
		calls.push_back("once");
		selfReleasing.reset();
	});
	auto last = devices->notifier().watch(watched->id, [&](BaseObject*, bool) { calls.push_back("last"); });

	devices->objectChanged(other, false);
	EXPECT_TRUE(calls.empty());
	devices->objectChanged(watched, false);
	EXPECT_EQ(calls, (std::vector<std::string>{"first watched", "once", "last"}));

	calls.clear();
	last.reset();
	devices->removeObj(watched);
	// The object is still readable while its removal is reported: the callback takes the name from
	// it.
	EXPECT_EQ(calls, (std::vector<std::string>{"first watched removed"}));

	// An empty callback gives no record.
	EXPECT_FALSE(devices->notifier().watch(other->id, {}));
}

TEST_F(NotifyTest, ObserverOfAnIdNotYetInTheMap)
{
	std::vector<bool> calls;
	// Observers are kept by id, not by object, so one can wait for an id that does not exist yet.
	// The add then reaches it as a call with removed false.
	auto observer = devices->notifier().watch(10500, [&](BaseObject*, bool removed) { calls.push_back(removed); });
	addDevice("late", 10500);
	EXPECT_EQ(calls, (std::vector<bool>{false}));
}

// --- secrets and subscribers' bits ---

TEST_F(NotifyTest, PasswordsReachOnlyWriters)
{
	const Path inProcess{0x10003};
	// 0xc0 and 64 differ in the single bit 0x80, so that bit decides who gets the passwords. A
	// subscriber inside the process sends no bits and is treated as a writer.
	subscribe(kWriter, 0xc0);
	subscribe(kReader, 64);
	subscribe(inProcess, std::nullopt);
	auto* device = new Device;
	device->name = "router";
	device->pwd = "s3cret";
	device->passwordCopy = "copy";
	devices->add(device);
	flush();

	for (const Path& who : {kWriter, inProcess}) {
		auto items = itemsTo(who);
		ASSERT_EQ(items.size(), 1u);
		EXPECT_EQ(items[0].get<std::string>(0x101F47), "s3cret");
		EXPECT_EQ(items[0].get<std::string>(0x101F48), "copy");
	}
	auto items = itemsTo(kReader);
	ASSERT_EQ(items.size(), 1u);
	// The password fields stay in the reader's item, but empty.
	ASSERT_TRUE(items[0].has(0x101F47));
	EXPECT_EQ(items[0].get<std::string>(0x101F47), "");
	EXPECT_EQ(items[0].get<std::string>(0x101F48), "");
	EXPECT_EQ(items[0].get<std::string>(zt::OBJ_NAME), "router");

	// The same item built by hand: a full save with the secrets blanked must equal what the reader
	// got, so no other field may differ.
	message withSecrets;
	device->save(withSecrets, MASK_READ);
	devices->blankSecrets(withSecrets);
	EXPECT_EQ(withSecrets, items[0]);
}

TEST_F(NotifyTest, SubscriberBitsFollowSubscribeAndDeparture)
{
	subscribe(kReader, 64);
	EXPECT_EQ(devices->notifier().subscriberBits(kReader), 64u);
	subscribe(kReader, 0xc0);  // a repeated subscribe updates the bits
	EXPECT_EQ(devices->notifier().subscriberBits(kReader), 0xc0u);
	subscribe(kReader, 0);  // refused by the policy: nothing changes
	EXPECT_EQ(devices->notifier().subscriberBits(kReader), 0xc0u);

	subscribe(kWriter, 0);
	// The one listener is kReader: a refused first subscribe adds no entry, and 0 is also the
	// answer for a path that is not subscribed.
	EXPECT_EQ(devices->listeners().size(), 1u);
	EXPECT_EQ(devices->notifier().subscriberBits(kWriter), 0u);
	subscribe(kWriter, std::nullopt);
	EXPECT_EQ(devices->notifier().subscriberBits(kWriter), 0xffffffffu);

	looper.dispatch(request(zt::CMD_UNSUBSCRIBE, kDevices, kWriter, 64u));
	EXPECT_EQ(devices->notifier().subscriberBits(kWriter), 0u);

	// The broker's notice of a departed peer drops its subscription.
	message departed;
	departed.insert(zt::SYS_COMMAND, zt::BUS_CMD_DISCONNECTED);
	departed.insert_vector(zt::SYS_SOURCE, Path{zt::BUS_BROKER});
	departed.insert_vector(zt::BUS_DEPARTED, kReader);
	looper.dispatch(departed);
	// kWriter has unsubscribed above, so kReader was the last subscriber, and the change that
	// follows arms no flush.
	EXPECT_FALSE(devices->hasListeners());
	EXPECT_EQ(devices->notifier().subscriberBits(kReader), 0u);
	Device* device = addDevice("dev");
	devices->objectChanged(device, false);
	EXPECT_FALSE(devices->notifier().flushArmed());
	flush();
	EXPECT_TRUE(looper.sent.empty());
}

}  // namespace
