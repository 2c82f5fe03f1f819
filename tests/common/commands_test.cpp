// The object commands of a map as clients send them: get, get-all paging,
// add, set, remove, move, the single-object get and set, the object commands
// that reach doCmd, and what each refusal leaves behind (nothing).
#include <gtest/gtest.h>

#include <functional>

#include "amsgmap_fixtures.h"
#include "platform/courier/looper.h"
#include "platform/courier/paging.h"
#include "tests/common/device_field_keys.h"
#include "tests/support/map_numbers.h"
#include "tests/support/recording_looper.h"

namespace {

using fieldkey::kDeviceUser;
using mapnumbers::kDevices;
using mapnumbers::kDeviceTypes;
using mapnumbers::kTools;
using maptest::MapTest;
using maptest::ProbeMap;
using maptest::request;
using maptest::SwitchedDeviceType;
using zt::message;
using ProbeDeviceTypes = ProbeMap<DeviceType>;
using ProbeDevices = ProbeMap<Device>;
using ProbeTools = ProbeMap<Tool>;

// Keys under which the fields travel in a message. kToolCommand carries Tool::command; kDevicePwd
// and kDevicePasswordCopy carry pwd and passwordCopy, the two fields that a sender without write
// permission gets back blank.
constexpr uint32_t kToolCommand = 0x107532;
constexpr uint32_t kDevicePwd = 0x101F47;
constexpr uint32_t kDevicePasswordCopy = 0x101F48;
constexpr uint32_t kDeviceStatus = 0x101F5B;

// Like the builders after it, takes the message by value and returns it with one field more, so
// that calls nest: withNextId(7, withId(5)) holds both fields, and a message passed in stays as it
// was with the caller.
message withId(uint32_t id, message m = {})
{
	m.insert(zt::OBJ_ID, id);
	return m;
}

message withName(const std::string& name, message m = {})
{
	m.insert(zt::OBJ_NAME, name);
	return m;
}

message withNextId(uint32_t nextId, message m = {})
{
	m.insert(zt::OBJ_NEXT_ID, nextId);
	return m;
}

message withMask(uint32_t mask, message m = {})
{
	m.insert(zt::OBJ_FIELD_MASK, mask);
	return m;
}

message withBits(uint32_t bits, message m = {})
{
	m.insert(zt::SYS_PERMISSIONS, bits);
	return m;
}

message notFound() { return zt::errorMsg(zt::ERR_NOT_FOUND, ""); }

// Serves two maps to each test: tools, which is unordered, and types, which keeps an order. Ids,
// rows and the change log belong to the fixture and are shared by every map served from it, so a
// side effect of one map's command shows there even when another map is being tested.
class CommandsTest : public MapTest {
protected:
	// What a refusal must leave as it was.
	struct State {
		uint32_t count;
		size_t ids;
		// Writes and deletes are counted besides comparing the rows themselves: a refusal that
		// rewrote a row with the same content, or deleted and restored it, would leave rows equal
		// but change a count.
		size_t rowWrites;
		size_t rowDeletes;
		std::map<uint32_t, std::string> rows;
		size_t logLines;
		friend bool operator==(const State&, const State&) = default;
	};
	// Only the object count comes from the given map; the other members are read from the fixture.
	// Take the State after all setup, since any put, add or storeObj in between changes it.
	State state(const AMsgMap& map) const
	{
		return {map.size(), sharedIds.count(), rows.storeCount(), rows.deleteCount(), rows.rows(),
			changeLog.lines.size()};
	}

	// Sets the command on the object directly, after put, so neither step leaves an entry in
	// tools->calls or the change log. Tests rely on that when they compare those lists as a whole.
	Tool* putTool(const std::string& name, size_t commandBytes = 0)
	{
		Tool* tool = tools->put(name);
		tool->command.assign(commandBytes, 'c');
		return tool;
	}
	// Device Types A, B, C, D (stored) in that order; their ids by name.
	std::map<std::string, uint32_t> putTypes(const std::vector<std::string>& names = {"A", "B", "C", "D"})
	{
		std::map<std::string, uint32_t> ids;
		for (const std::string& n : names) {
			// A new object names no successor, so add puts it at the end and the map's order is
			// that of the names. The returned ids let a test name a place by letter.
			ref<SwitchedDeviceType> t(new SwitchedDeviceType);
			t->name = n;
			ids[n] = types->add(t.get());
		}
		return ids;
	}
	// Every stored object's row names the next stored object in the order.
	void expectStoredChain()
	{
		// Checks the link twice for each object, in the stored row and in memory, against
		// storedAfter, which passes over objects that are not stored. The last one has to hold
		// BADID. A row is looked up for every object of the walk, so call this only while all of
		// types' objects are stored.
		for (BaseObject* o = types->next(nullptr); o; o = types->next(o)) {
			BaseObject* after = types->storedAfter(o);
			EXPECT_EQ(rows.row(o->id).get<uint32_t>(zt::OBJ_NEXT_ID), after ? after->id : BADID) << o->name;
			EXPECT_EQ(static_cast<OrderedObject*>(o)->nextId, after ? after->id : BADID) << o->name;
		}
	}

	// The second constructor argument makes the difference: true gives an ordered map, leaving it
	// out an unordered one. Tests that need a fresh map per case assign a new one to these
	// members.
	ref<ProbeTools> tools{served(new ProbeTools(kTools))};
	ref<ProbeDeviceTypes> types{served(new ProbeDeviceTypes(kDeviceTypes, true))};
};

// --- get one object ---

TEST_F(CommandsTest, GetObjOfBadIdNamesTheFirstObject)
{
	// With no object to name, the reply is still a success and carries BADID as the next id, the
	// same value that marks the end of the order.
	message empty = withNextId(BADID);
	EXPECT_EQ(tools->cmdGetObj(request(zt::CMD_GETOBJ), BADID), empty);
	EXPECT_EQ(types->cmdGetObj(request(zt::CMD_GETOBJ), BADID), empty);

	uint32_t low = putTool("low")->id;
	putTool("high");
	EXPECT_EQ(tools->cmdGetObj(request(zt::CMD_GETOBJ), BADID), withNextId(low));

	auto ids = putTypes({"A"});
	ref<SwitchedDeviceType> front(new SwitchedDeviceType);
	// Setting nextId before add places the object before A. The object added last is thus the
	// first in order, which shows that the reply follows the order and not the time of adding.
	front->nextId = ids["A"];
	uint32_t frontId = types->add(front.get());
	EXPECT_EQ(types->cmdGetObj(request(zt::CMD_GETOBJ), BADID), withNextId(frontId));
}

TEST_F(CommandsTest, GetObjOfAnUnknownIdIsNotFound)
{
	putTool("t");
	// 0xfffffffe is the value just below BADID: only BADID itself asks for the first object, and
	// its neighbour is looked up like any other id.
	for (uint32_t id : {0u, 9999u, 0xfffffffeu})
		EXPECT_EQ(tools->cmdGetObj(request(zt::CMD_GETOBJ), id), notFound()) << id;
}

TEST_F(CommandsTest, GetObjSavesTheRequestedFields)
{
	ref<ProbeDevices> devices(served(new ProbeDevices(kDevices)));
	ref<Device> device(new Device);
	device->name = "router";
	device->status = 2;
	uint32_t id = devices->add(device.get());
	struct Case {
		message extra;
		bool status;  // a status field (mask bit 2)
	};
	// Name, id and user come back under each of these masks, while status depends on bit 2.
	// Without a mask the default 7 includes that bit.
	const Case cases[] = {
		{{}, true},  // default 7
		{withMask(MASK_CLIENT), false},
		{withMask(MASK_READ), true},
		{withMask(MASK_STORE), false},
		// The change-only bit is not for clients: every field, every time.
		{withMask(MASK_READ | MASK_DELTA), true},
		{withMask(MASK_READ | MASK_DELTA), true},
	};
	// The MASK_DELTA request runs twice in a row on an unchanged device. Were the bit honoured,
	// the second reply would have no change to report and would lack the status.
	for (const Case& c : cases) {
		message reply = devices->cmdGetObj(request(zt::CMD_GETOBJ, c.extra), id);
		EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_ID), id);
		EXPECT_EQ(reply.get<std::string>(zt::OBJ_NAME), "router");
		EXPECT_TRUE(reply.has(kDeviceUser));
		EXPECT_EQ(reply.has(kDeviceStatus), c.status) << c.extra.get<uint32_t>(zt::OBJ_FIELD_MASK);
		EXPECT_FALSE(reply.has(zt::OBJ_NEXT_ID));  // unordered
	}
}

TEST_F(CommandsTest, GetObjWithInternalFieldsCarriesTheClientFacingNextId)
{
	auto ids = putTypes({"A"});
	ref<SwitchedDeviceType> runtime(new SwitchedDeviceType);
	runtime->stored = false;
	// The order becomes A, runtime, C. Since the runtime object has no row, A's stored link has to
	// reach over it to C, while a client, which does see the object, has to be told its id.
	uint32_t runtimeId = types->add(runtime.get());
	auto more = putTypes({"C"});
	// A's stored link skips the runtime object; a client is told the very next.
	ASSERT_EQ(types->find(ids["A"])->nextId, more["C"]);

	for (uint32_t mask : {MASK_READ, MASK_CLIENT, MASK_STORE, 0x80000007u}) {
		message reply = types->cmdGetObj(request(zt::CMD_GETOBJ, withMask(mask)), ids["A"]);
		// The fields are counted one by one because get returns a single value: if a mask brought
		// in the stored link beside the client-facing one, a plain get could not show that the key
		// is there twice.
		size_t nextIdFields = 0;
		for (const auto& field : reply)
			nextIdFields += field.key == zt::OBJ_NEXT_ID;
		EXPECT_EQ(nextIdFields, 1u) << std::hex << mask;
		EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_NEXT_ID), runtimeId) << std::hex << mask;
	}
	EXPECT_EQ(types->cmdGetObj(request(zt::CMD_GETOBJ), more["C"]).get<uint32_t>(zt::OBJ_NEXT_ID), BADID);
}

// --- get all ---

// An object that carries nothing but its id: 14 flattened bytes, so that a
// page of 1000 stays under the byte limit and the count limit shows. Real
// types carry a name too and reach the byte limit first.
const ObjectInterface* bareInterface = nullptr;
class BareObject : public BaseObject {
public:
	// Reads the global at each call, so the interface can be a local of the test. The pointer has
	// to be set before the first object is used and stay set for as long as objects of this type
	// are.
	const ObjectInterface* getInterface() const override { return bareInterface; }
};

TEST_F(CommandsTest, GetAllPagesByLimit)
{
	// Nameless: it enters no registry and goes with the test.
	ObjectInterface bare([] { return new BareObject; }, nullptr, 0xffffffff, nullptr);
	bare.addNumber("sys-id", &BaseObject::id, zt::OBJ_ID);
	bareInterface = &bare;

	// One request and its page. The indexes refer to the ids in the order of adding, since the ids
	// themselves are not known before the map is filled.
	struct Case {
		uint32_t objects;
		uint32_t limit;
		int start;  // index of the start object; -1: none given
		uint32_t items;
		int continueAt;  // index named by OBJ_CONTINUE; -1: none
	};
	// A limit of 0 or above 1000 counts as 1000. The continue index is start plus items, as long
	// as an object is left there: 1005 objects with limit 999 give 999 items and continue at index
	// 999, while starting at index 1000 gives the last 5 and no OBJ_CONTINUE.
	const Case cases[] = {
		{0, 0, -1, 0, -1},
		{3, 0, -1, 3, -1},
		{3, 1, -1, 1, 1},
		{3, 3, -1, 3, -1},  // exactly as many as the limit: no OBJ_CONTINUE
		{3, 5, -1, 3, -1},
		{3, 5000, -1, 3, -1},
		{3, 1, 1, 1, 2},
		{3, 2, 1, 2, -1},
		{3, 0, 2, 1, -1},  // the last object
		{1005, 0, -1, 1000, 1000},
		{1005, 5000, -1, 1000, 1000},
		{1005, 1001, -1, 1000, 1000},
		{1005, 1000, -1, 1000, 1000},
		{1005, 999, -1, 999, 999},
		{1005, 5, -1, 5, 5},
		{1005, 0, 1000, 5, -1},
		{1000, 1000, -1, 1000, -1},
		{1000, 0, -1, 1000, -1},
	};
	ref<ProbeMap<BareObject>> map;
	uint32_t made = 0;
	std::vector<uint32_t> all;
	for (const Case& c : cases) {
		// The map is refilled only when the number of objects changes, so neighbouring cases with
		// 1005 objects share one. The test for a null map is needed for the first case, whose 0
		// objects equal the initial value of made.
		if (!map || made != c.objects) {
			map = served(new ProbeMap<BareObject>(kTools));
			all.clear();
			// The loop counts in made itself, so that it ends equal to c.objects and the next case
			// can tell whether the map still fits.
			for (made = 0; made < c.objects; made++)
				all.push_back(map->put("")->id);
		}
		uint32_t start = c.start < 0 ? BADID : all[size_t(c.start)];
		message reply = map->cmdGetAll(request(zt::CMD_GETALL), start, c.limit);
		std::string what = std::to_string(c.objects) + " objects, limit " + std::to_string(c.limit) + ", start " +
			std::to_string(c.start);
		// OBJ_ITEMS has to be there even for an empty map, where it is an empty list, so a client
		// can tell an empty page from an error.
		ASSERT_TRUE(reply.has(zt::OBJ_ITEMS)) << what;
		std::vector<uint32_t> ids = maptest::itemIds(reply);
		size_t from = c.start < 0 ? 0 : size_t(c.start);
		// The start object belongs to the page. With 3 objects, start 1 and limit 1, the expected
		// slice is index 1 alone, and OBJ_CONTINUE names index 2. Sending that id back as the next
		// start therefore neither skips nor repeats an object.
		EXPECT_EQ(ids, std::vector<uint32_t>(all.begin() + long(from), all.begin() + long(from + c.items))) << what;
		EXPECT_EQ(reply.has(zt::OBJ_CONTINUE), c.continueAt >= 0) << what;
		if (c.continueAt >= 0) {
			EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_CONTINUE), all[size_t(c.continueAt)]) << what;
		}
	}
	// The map lets go of its objects before the pointer is cleared, as getInterface would return
	// null for an object still in use.
	map.reset();
	bareInterface = nullptr;
}

// An unknown start is an error and not an empty page. The map holds one tool here, so the reply
// cannot come from the map being empty.
TEST_F(CommandsTest, GetAllFromAnUnknownStartIsNotFound)
{
	putTool("t");
	EXPECT_EQ(tools->cmdGetAll(request(zt::CMD_GETALL), 12, 0), notFound());
}

TEST_F(CommandsTest, GetAllFollowsTheOrderOfAnOrderedMap)
{
	auto ids = putTypes({"A", "B"});
	ref<SwitchedDeviceType> front(new SwitchedDeviceType);
	// Added last but placed first, so the page shows the order of the map and not that of adding.
	front->nextId = ids["A"];
	uint32_t frontId = types->add(front.get());
	message reply = types->cmdGetAll(request(zt::CMD_GETALL), BADID, 0);
	EXPECT_EQ(maptest::itemIds(reply), (std::vector<uint32_t>{frontId, ids["A"], ids["B"]}));
	// Each item carries the id of its successor as well, so the links agree with the sequence of
	// the page and the last item holds BADID.
	auto items = reply.get<std::vector<message>>(zt::OBJ_ITEMS);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_NEXT_ID), ids["A"]);
	EXPECT_EQ(items[2].get<uint32_t>(zt::OBJ_NEXT_ID), BADID);
}

TEST_F(CommandsTest, GetAllStopsBeforeTheObjectThatPassesSixteenKilobytes)
{
	// The flattened size of a tool's item with an empty command; each byte of
	// command adds one.
	Tool* probe = putTool("p");
	// The probe's name has one letter, as the names of the tools in the cases have. A longer name
	// there would add bytes that base does not include, and the item sizes would no longer be
	// exact.
	size_t base = tools->objectMessage(probe, MASK_READ).flatSize();
	tools->removeObj(probe);

	struct Case {
		const char* what;
		std::vector<size_t> itemBytes;
		std::vector<size_t> pages;  // items per page, following OBJ_CONTINUE
	};
	// The sum decides: 4 times 4096 is 16384 and fits, so the fifth object opens a second page.
	// With 4097 first, four objects come to 16385, so the page ends after three and the remaining
	// 4096 and 100 share the next.
	const Case cases[] = {
		{"exactly 16384 fits", {4096, 4096, 4096, 4096, 100}, {4, 1}},
		{"one byte more does not", {4097, 4096, 4096, 4096, 100}, {3, 2}},
		{"10000-byte objects, one a page", {10000, 10000, 100}, {1, 2}},
		// A page always carries one object, however large.
		{"an object above the limit alone", {20000, 100, 100}, {1, 2}},
		{"two objects above the limit", {16385, 30000}, {1, 1}},
	};
	for (const Case& c : cases) {
		// A fresh map for each case, since objects left from the case before would take part in
		// its pages.
		tools = served(new ProbeTools(kTools));
		for (size_t bytes : c.itemBytes) {
			Tool* t = putTool("t");
			// Fills the item up to the wanted size. The subtraction is unsigned, so an entry in
			// itemBytes must not be smaller than base.
			t->command.assign(bytes - base, 'c');
		}
		std::vector<size_t> pages;
		uint32_t start = BADID;
		do {
			message reply = tools->cmdGetAll(request(zt::CMD_GETALL), start, 0);
			pages.push_back(maptest::itemIds(reply).size());
			// A reply without OBJ_CONTINUE yields BADID, which ends the loop. The bound of 10
			// pages ends it too if paging fails to advance, so that the test fails on the
			// comparison and does not hang.
			start = reply.get<uint32_t>(zt::OBJ_CONTINUE, BADID);
		} while (start != BADID && pages.size() < 10);
		EXPECT_EQ(pages, c.pages) << c.what;
	}
}

TEST_F(CommandsTest, WalkingEveryPageGivesEveryObjectOnce)
{
	std::vector<uint32_t> all;
	// The command lengths run from 0 to 599 in steps of 37, wrapping at 600: 0, 37, 74, and 29 for
	// i = 17. Items of uneven size make the pages end at different counts.
	for (size_t i = 0; i < 2500; i++)
		all.push_back(putTool("t" + std::to_string(i), (i * 37) % 600)->id);

	for (uint32_t limit : {0u, 1u, 3u, 5000u}) {
		std::vector<uint32_t> walked;
		uint32_t start = BADID;
		size_t pages = 0;
		do {
			message reply = tools->cmdGetAll(request(zt::CMD_GETALL), start, limit);
			auto items = reply.get<std::vector<message>>(zt::OBJ_ITEMS);
			// Has to stop the test and not just report: a page without items that still names a
			// continue id could keep this loop running for ever.
			ASSERT_FALSE(items.empty());
			EXPECT_LE(items.size(), zt::pageSize(limit));
			size_t bytes = 0;
			for (const message& item : items) {
				bytes += item.flatSize();
				walked.push_back(item.get<uint32_t>(zt::OBJ_ID));
			}
			// The strict bound holds here because no tool comes near the limit by itself; a page
			// with a single oversized object may exceed it.
			EXPECT_LE(bytes, kGetAllMaxBytes);
			start = reply.get<uint32_t>(zt::OBJ_CONTINUE, BADID);
			pages++;
		} while (start != BADID);
		// Comparing the whole sequence covers a skipped object, a repeated one and a change of
		// order at a page boundary alike.
		EXPECT_EQ(walked, all) << "limit " << limit;
		// With limit 1 each object takes a page, so 2500 objects need 2500 requests; a trailing
		// empty page would have failed above.
		if (limit == 1) {
			EXPECT_EQ(pages, all.size());
		}
	}
}

// --- password fields ---

TEST_F(CommandsTest, PasswordsReachOnlyWriters)
{
	ref<ProbeDevices> devices(served(new ProbeDevices(kDevices)));
	ref<Device> device(new Device);
	device->pwd = "s3cret";
	device->passwordCopy = "copy";
	device->user = "admin";
	// Exactly one device is added, because cmdGet, one of the three commands compared below, fails
	// for a map with more.
	uint32_t id = devices->add(device.get());

	struct Case {
		message extra;
		bool secrets;
	};
	// Write permission decides, and read permission adds nothing to it. A request without
	// SYS_PERMISSIONS at all counts as having every right, whereas one that carries the field with
	// value 0 has none.
	const Case cases[] = {
		{{}, true},  // an in-process request
		{withBits(zt::PERM_WRITE), true},
		{withBits(zt::PERM_WRITE | zt::PERM_READ), true},
		{withBits(zt::PERM_READ), false},
		{withBits(0), false},
	};
	for (const Case& c : cases) {
		// Used only to label failures; the default stands for a request that carries no
		// permissions field.
		uint32_t bits = c.extra.get<uint32_t>(zt::SYS_PERMISSIONS, 0xffffffff);
		message read = withMask(MASK_READ, c.extra);  // the status field too
		// The same request goes through the three commands that send object fields, since each of
		// them has to blank the passwords. User is the control: it must arrive whatever the
		// permissions are.
		std::vector<message> replies = {
			devices->cmdGetObj(request(zt::CMD_GETOBJ, read), id),
			devices->cmdGetAll(request(zt::CMD_GETALL, read), BADID, 0).get<std::vector<message>>(zt::OBJ_ITEMS)[0],
			devices->cmdGet(request(zt::CMD_GET, read)),
		};
		for (const message& reply : replies) {
			EXPECT_EQ(reply.get<std::string>(kDevicePwd), c.secrets ? "s3cret" : "") << bits;
			EXPECT_EQ(reply.get<std::string>(kDevicePasswordCopy), c.secrets ? "copy" : "") << bits;
			EXPECT_EQ(reply.get<std::string>(kDeviceUser), "admin") << bits;
		}
	}
	// The in-process query keeps them.
	EXPECT_EQ(devices->getObject(id).get<std::string>(kDevicePwd), "s3cret");
	// Blanking touches the reply and not the device: after the requests of readers the object
	// still holds its password.
	EXPECT_EQ(device->pwd, "s3cret");
}

// The password fields are looked up once for a page: every object of it,
// not only the first, is blanked for a reader and kept for a writer.
TEST_F(CommandsTest, EveryObjectOfAPageHidesPasswordsFromReaders)
{
	ref<ProbeDevices> devices(served(new ProbeDevices(kDevices)));
	for (const char* pwd : {"one", "two", "three"}) {
		ref<Device> device(new Device);
		device->pwd = pwd;
		devices->add(device.get());
	}
	// The reader's page comes first. The writer's page after it then also shows that blanking the
	// one did not wipe the passwords in the objects.
	for (uint32_t bits : {zt::PERM_READ, zt::PERM_WRITE}) {
		message page = devices->cmdGetAll(request(zt::CMD_GETALL, withBits(bits)), BADID, 0);
		std::vector<std::string> pwds;
		for (const message& item : page.get<std::vector<message>>(zt::OBJ_ITEMS))
			pwds.push_back(item.get<std::string>(kDevicePwd));
		// The fields are compared for all three devices in the order of adding, so a lookup that
		// served only the first item would show as a difference in the second.
		std::vector<std::string> expected = bits == zt::PERM_WRITE ? std::vector<std::string>{"one", "two", "three"}
																   : std::vector<std::string>{"", "", ""};
		EXPECT_EQ(pwds, expected) << bits;
	}
}

// --- the single object ---

TEST_F(CommandsTest, SingleObjectGetAndSetNeedExactlyOneObject)
{
	// The map is still empty here. None and more than one are refused with different texts, and
	// set is refused in the same words as get.
	EXPECT_EQ(tools->cmdGet(request(zt::CMD_GET)), zt::failedMsg("no obj"));
	EXPECT_EQ(tools->cmdSet(request(zt::CMD_SET, withName("x"))), zt::failedMsg("no obj"));
	Tool* only = putTool("only");
	message got = tools->cmdGet(request(zt::CMD_GET));
	EXPECT_EQ(got.get<uint32_t>(zt::OBJ_ID), only->id);
	EXPECT_EQ(got.get<std::string>(zt::OBJ_NAME), "only");

	putTool("second");
	// Taken with both tools in place, so that equality shows the refused set wrote no row and no
	// log line; the empty call list shows that the hook was not asked either.
	State before = state(*tools);
	EXPECT_EQ(tools->cmdGet(request(zt::CMD_GET)), zt::failedMsg("more than one obj"));
	EXPECT_EQ(tools->cmdSet(request(zt::CMD_SET, withName("x"))), zt::failedMsg("more than one obj"));
	EXPECT_EQ(state(*tools), before);
	EXPECT_TRUE(tools->calls.empty());
}

TEST_F(CommandsTest, SingleObjectGetNeverSendsInternalFields)
{
	putTypes({"only"});
	// Even a mask with all bits set brings no next id. This differs from cmdGetObj, which adds the
	// client-facing one under every mask in an ordered map.
	for (uint32_t mask : {MASK_CLIENT, MASK_STORE, 0xffffffffu}) {
		message got = types->cmdGet(request(zt::CMD_GET, withMask(mask)));
		EXPECT_EQ(got.get<std::string>(zt::OBJ_NAME), "only");
		EXPECT_FALSE(got.has(zt::OBJ_NEXT_ID)) << std::hex << mask;
	}
	// The default is the configuration fields: no status.
	ref<ProbeDevices> devices(served(new ProbeDevices(kDevices)));
	ref<Device> device(new Device);
	devices->add(device.get());
	EXPECT_FALSE(devices->cmdGet(request(zt::CMD_GET)).has(kDeviceStatus));
	EXPECT_TRUE(devices->cmdGet(request(zt::CMD_GET, withMask(MASK_READ))).has(kDeviceStatus));
}

TEST_F(CommandsTest, SingleObjectSetChangesTheOnlyObjectInPlace)
{
	Tool* only = putTool("old");
	uint32_t id = only->id;
	// The request names an id the map does not hold. The set still succeeds on the only object,
	// whose id and place in the map stay the same.
	message set = withName("new", withId(id + 1));  // an id of its own is ignored
	set.insert(kToolCommand, std::string("ls"));
	EXPECT_EQ(tools->cmdSet(request(zt::CMD_SET, set)), message());
	EXPECT_EQ(only->id, id);
	EXPECT_EQ(tools->find(id), only);
	EXPECT_EQ(only->name, "new");
	EXPECT_EQ(only->command, "ls");
	// The probe notes a set as old name, new name and successor, with a dash where there is none.
	// The log line, in contrast, uses the new name.
	EXPECT_EQ(tools->calls, (std::vector<std::string>{"set old->new -"}));
	EXPECT_EQ(rows.row(id).get<std::string>(zt::OBJ_NAME), "new");
	EXPECT_EQ(changeLog.lines, (std::vector<std::string>{"Tool new changed"}));
}

// --- add ---

TEST_F(CommandsTest, AddTakesTheRequestsFields)
{
	message add = withName("ping");
	add.insert(kToolCommand, std::string("ping 127.0.0.1"));
	message reply = tools->cmdAddObj(request(zt::CMD_ADDOBJ, add));
	ASSERT_FALSE(zt::isError(reply));
	uint32_t id = reply.get<uint32_t>(zt::OBJ_ID);
	// The reply holds the id and nothing else, which is how a client learns the id the map picked
	// for it.
	EXPECT_EQ(reply, withId(id));
	EXPECT_GE(id, kFirstSharedId);
	EXPECT_TRUE(sharedIds.isAllocated(id));
	Tool* tool = tools->find(id);
	ASSERT_NE(tool, nullptr);
	EXPECT_EQ(tool->name, "ping");
	EXPECT_EQ(tool->command, "ping 127.0.0.1");
	// The hook is asked before the object goes in, with its future successor, and afterAdd follows
	// once it is there. Only the first of the two can refuse.
	EXPECT_EQ(tools->calls, (std::vector<std::string>{"add ping -", "afterAdd ping"}));
	EXPECT_EQ(rows.row(id).get<std::string>(kToolCommand), "ping 127.0.0.1");
	EXPECT_EQ(changeLog.lines, (std::vector<std::string>{"Tool ping added"}));

	// An id of the client's choosing.
	reply = tools->cmdAddObj(request(zt::CMD_ADDOBJ, withId(77777, withName("chosen"))));
	EXPECT_EQ(reply, withId(77777));
	EXPECT_TRUE(sharedIds.isAllocated(77777));
	EXPECT_EQ(tools->find(77777)->name, "chosen");
}

TEST_F(CommandsTest, AddIntoAnOrderedMapPlacesBeforeTheNamedObject)
{
	struct Case {
		const char* before;  // "" for no OBJ_NEXT_ID, "end" for 0xffffffff
		std::vector<std::string> order;
		const char* hook;
	};
	// No next id and BADID mean the same, the end. The hook is told the successor the object will
	// get, so adding before A is noted as add N A.
	const Case cases[] = {
		{"", {"A", "B", "N"}, "add N -"},
		{"end", {"A", "B", "N"}, "add N -"},
		{"A", {"N", "A", "B"}, "add N A"},
		{"B", {"A", "N", "B"}, "add N B"},
	};
	for (const Case& c : cases) {
		types = served(new ProbeDeviceTypes(kDeviceTypes, true));
		auto ids = putTypes({"A", "B"});
		message add = withName("N");
		// Made a std::string so that the comparisons look at the text and not at the address of a
		// literal.
		std::string before = c.before;
		if (before == "end")
			add = withNextId(BADID, add);
		else if (!before.empty())
			add = withNextId(ids[before], add);
		message reply = types->cmdAddObj(request(zt::CMD_ADDOBJ, add));
		ASSERT_FALSE(zt::isError(reply)) << c.before;
		EXPECT_EQ(types->names(), c.order) << c.before;
		// The first entry is the question put to the hook. Only that one is compared, as afterAdd
		// follows it in the list.
		EXPECT_EQ(types->calls[0], c.hook);
		expectStoredChain();
	}
}

// Runs each refusal against a State taken just before it. That includes the shared ids, so an id
// allocated for the new object must have been given back by the time the error is returned.
TEST_F(CommandsTest, RefusedAddsLeaveNothingBehind)
{
	// A's id is in use by types while the first case adds to tools: ids are unique across the maps
	// and not just within one.
	auto typeIds = putTypes({"A"});
	putTool("t");
	ref<AMsgMap> untyped(served(new AMsgMap));
	untyped->id = 99;

	struct Case {
		const char* what;
		std::function<AMsgMap*()> map;
		message add;
		std::function<message()> expected;  // the exact reply
		bool hookAsked;                     // the tools' hook is asked, and refuses
	};
	const Case cases[] = {
		{"an id another map's object has", [&] { return tools.get(); }, withId(typeIds["A"], withName("x")),
			[] { return zt::failedMsg("id already in use"); }, false},
		{"an id outside the shared range", [&] { return tools.get(); }, withId(5, withName("x")),
			[&] { return zt::failedMsg(objectError(tools.get(), "id out of range: 5")); }, false},
		{"an unknown next id", [&] { return types.get(); }, withNextId(424242, withName("x")),
			[] { return zt::errorMsg(zt::ERR_NOT_FOUND, "unknown next id"); }, false},
		{"a map without a type", [&] { return untyped.get(); }, withName("x"),
			[&] { return zt::failedMsg(objectError(untyped.get(), "no object type")); }, false},
		{"a hook that refuses", [&] { return tools.get(); }, withName("x"),
			[] { return zt::errorMsg(0x1234, "not today"); }, true},
	};
	for (const Case& c : cases) {
		AMsgMap* map = c.map();
		// An empty answer means that the hook agrees; an error message makes it refuse, and that
		// message is the reply the client gets.
		tools->answer = c.hookAsked ? zt::errorMsg(0x1234, "not today") : message();
		tools->calls.clear();
		types->calls.clear();
		State before = state(*map);
		std::vector<std::string> order = types->names();

		EXPECT_EQ(map->cmdAddObj(request(zt::CMD_ADDOBJ, c.add)), c.expected()) << c.what;
		EXPECT_EQ(state(*map), before) << c.what;
		EXPECT_EQ(types->names(), order) << c.what;
		// The first four are refused before the hook is asked. In the last case one call is
		// expected and not two, since afterAdd must not follow a refusal.
		EXPECT_EQ(tools->calls.size() + types->calls.size(), c.hookAsked ? 1u : 0u) << c.what;
		EXPECT_EQ(map->findByName("x"), nullptr) << c.what;
	}
}

TEST_F(CommandsTest, AddOfARowTooLargeToStoreIsRefused)
{
	State before = state(*tools);
	message add = withName("huge");
	// 70000 bytes of command alone are more than a row may hold, whatever the other fields add.
	add.insert(kToolCommand, std::string(70000, 'x'));
	message reply = tools->cmdAddObj(request(zt::CMD_ADDOBJ, add));
	EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED);
	std::string text = zt::getErrorText(reply);
	// The id assigned to the new object stands between the type and the name in the text and is
	// not known here, so the parts before and after it are compared separately.
	std::string prefix = objectError(tools.get(), "object too large to store: Tool-");
	EXPECT_EQ(text.substr(0, prefix.size()), prefix);
	EXPECT_NE(text.find("-huge("), std::string::npos);
	// An id had been assigned by the time of the refusal, as the text shows; equal states mean
	// that it was released again.
	EXPECT_EQ(state(*tools), before);
	EXPECT_TRUE(tools->calls.empty());
	EXPECT_EQ(tools->findByName("huge"), nullptr);

	// Just under the limit is taken.
	Tool* probe = putTool("probe");
	// What a row takes besides its name, measured on a tool with an empty command. The name fits
	// has 4 letters, so a command of kMaxRowBytes - overhead - 4 bytes fills the row to exactly
	// kMaxRowBytes, which is still accepted.
	size_t overhead = tools->storedRow(probe).flatSize() - probe->name.size();
	tools->removeObj(probe);
	add = withName("fits");
	add.insert(kToolCommand, std::string(kMaxRowBytes - overhead - 4, 'x'));
	reply = tools->cmdAddObj(request(zt::CMD_ADDOBJ, add));
	ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	EXPECT_EQ(rows.row(reply.get<uint32_t>(zt::OBJ_ID)).flatSize(), kMaxRowBytes);
}

// --- set ---

TEST_F(CommandsTest, SetChangesTheFieldsItCarries)
{
	Tool* a = putTool("a");
	a->command = "old";
	// The second tool is there to be the successor of the first, which the hook is told in an
	// unordered map too.
	Tool* b = putTool("b");
	message set = withName("renamed", withId(a->id));
	EXPECT_EQ(tools->cmdSetObj(request(zt::CMD_SETOBJ, set), a->id), message());
	EXPECT_EQ(a->name, "renamed");
	EXPECT_EQ(a->command, "old");  // not in the request
	EXPECT_EQ(tools->calls, (std::vector<std::string>{"set a->renamed b"}));
	EXPECT_EQ(rows.row(a->id).get<std::string>(zt::OBJ_NAME), "renamed");
	EXPECT_EQ(changeLog.lines, (std::vector<std::string>{"Tool renamed changed"}));

	tools->calls.clear();
	tools->cmdSetObj(request(zt::CMD_SETOBJ, withName("b2", withId(b->id))), b->id);
	EXPECT_EQ(tools->calls, (std::vector<std::string>{"set b->b2 -"}));  // the last has no successor
	// Unlike a remove, a set of an unknown id is an error.
	EXPECT_EQ(tools->cmdSetObj(request(zt::CMD_SETOBJ, withName("z", withId(4))), 4), notFound());
}

TEST_F(CommandsTest, RefusedSetsRestoreEveryField)
{
	Tool* tool = putTool("before");
	tool->command = "cmd";
	tool->builtin = true;
	// The fields above were set on the object directly, so the row is written once more to match
	// it before any State is taken.
	tools->storeObj(tool);
	struct Case {
		const char* what;
		message answer;
		size_t commandBytes;
		bool hookAsked;
	};
	// The two refusals come at different points: size is checked before the hook is asked, so the
	// second case expects no call. The 3 bytes of the first give nnn, as long as the old cmd but
	// different, so a failed restore would show.
	const Case cases[] = {
		{"the hook refuses", zt::errorMsg(0x77, "no"), 3, true},
		{"the row would not fit", {}, 70000, false},
	};
	for (const Case& c : cases) {
		tools->answer = c.answer;
		tools->calls.clear();
		State before = state(*tools);
		// The request differs from the tool in every value it carries, so each field has been
		// overwritten or refused by the time of the reply and has to read as before.
		message set = withName("after", withId(tool->id));
		set.insert(kToolCommand, std::string(c.commandBytes, 'n'));
		set.insert(0x107531, false);
		message reply = tools->cmdSetObj(request(zt::CMD_SETOBJ, set), tool->id);
		EXPECT_TRUE(zt::isError(reply)) << c.what;
		if (c.hookAsked) {
			EXPECT_EQ(reply, c.answer);
		} else {
			// rfind with position 0 matches only at the start, so this asks whether the text
			// begins with the prefix; what follows it depends on the object.
			EXPECT_EQ(zt::getErrorText(reply).rfind(objectError(tools.get(), "object too large to store: "), 0), 0u)
				<< zt::getErrorText(reply);
		}
		EXPECT_EQ(tool->name, "before") << c.what;
		EXPECT_EQ(tool->command, "cmd") << c.what;
		EXPECT_TRUE(tool->builtin) << c.what;
		EXPECT_EQ(state(*tools), before) << c.what;
		EXPECT_EQ(tools->calls.size(), c.hookAsked ? 1u : 0u) << c.what;
	}
}

TEST_F(CommandsTest, SetInAnOrderedMapKeepsTheChain)
{
	auto ids = putTypes({"A", "B", "C"});
	message set = withName("B2", withId(ids["B"]));
	set = withNextId(ids["A"], set);  // not a client field: ignored
	// Name and place are separate matters: the new name is taken, while a different place takes
	// cmdMoveObj. B stays between A and C although the request names A as its successor.
	EXPECT_EQ(types->cmdSetObj(request(zt::CMD_SETOBJ, set), ids["B"]), message());
	EXPECT_EQ(types->names(), (std::vector<std::string>{"A", "B2", "C"}));
	EXPECT_EQ(types->calls, (std::vector<std::string>{"set B->B2 C"}));
	expectStoredChain();
}

// --- remove ---

TEST_F(CommandsTest, RemoveTakesTheObjectOut)
{
	auto ids = putTypes({"A", "B", "C"});
	// Holds a reference of its own, so that the object can still be looked at after the map has
	// let it go.
	ref<BaseObject> b(types->find(ids["B"]));
	EXPECT_EQ(types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["B"])), ids["B"]), message());
	EXPECT_EQ(types->names(), (std::vector<std::string>{"A", "C"}));
	// The hook sees the object with its successor while it can still refuse; afterRemove reports
	// it once it is gone.
	EXPECT_EQ(types->calls, (std::vector<std::string>{"remove B C", "afterRemove B"}));
	EXPECT_EQ(b->id, BADID);
	EXPECT_FALSE(sharedIds.isAllocated(ids["B"]));
	EXPECT_FALSE(rows.has(ids["B"]));
	// Removing from the middle rewrites the row before it: A pointed to B and has to point to C
	// now, or the stored chain would lead to an id without a row.
	EXPECT_EQ(rows.row(ids["A"]).get<uint32_t>(zt::OBJ_NEXT_ID), ids["C"]);
	EXPECT_EQ(noteRemover.removed, (std::vector<uint32_t>{ids["B"]}));
	EXPECT_EQ(changeLog.lines, (std::vector<std::string>{"Device Type B removed"}));
	expectStoredChain();

	types->calls.clear();
	types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["C"])), ids["C"]);
	EXPECT_EQ(types->calls, (std::vector<std::string>{"remove C -", "afterRemove C"}));
	// When the last object goes, its predecessor becomes the end and its row gets BADID.
	EXPECT_EQ(rows.row(ids["A"]).get<uint32_t>(zt::OBJ_NEXT_ID), BADID);
}

TEST_F(CommandsTest, RefusedOrUnknownRemovesChangeNothing)
{
	auto ids = putTypes({"A", "B"});
	recordUndo();  // an unknown id opens no undo step
	State before = state(*types);

	// Removing what is not there succeeds with an empty reply, as the wanted result already holds.
	// No hook is asked and no undo step is opened.
	EXPECT_EQ(types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(4)), 4), message());
	EXPECT_TRUE(types->calls.empty());
	EXPECT_TRUE(undo.events.empty());

	// The refusal below does open an undo step, which another test covers; here it is only about
	// what stays unchanged.
	mapServices.undoRecorder = nullptr;
	types->answer = zt::failedMsg("in use");
	EXPECT_EQ(types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["A"])), ids["A"]), zt::failedMsg("in use"));
	EXPECT_EQ(types->names(), (std::vector<std::string>{"A", "B"}));
	EXPECT_EQ(state(*types), before);
	EXPECT_TRUE(noteRemover.removed.empty());
}

TEST_F(CommandsTest, NotesStayWithMapsThatHaveNone)
{
	ref<ProbeMap<Note>> notes(served(new ProbeMap<Note>(27)));
	// The flag, not the map of the same name, decides whether removing an object also removes its
	// notes. The object itself goes either way.
	notes->notes = false;
	ref<Note> note(new Note);
	uint32_t id = notes->add(note.get());
	notes->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(id)), id);
	EXPECT_EQ(notes->objectCount(), 0u);
	EXPECT_TRUE(noteRemover.removed.empty());
}

// --- move ---

TEST_F(CommandsTest, MoveInAnUnorderedMapFails)
{
	// A valid object and a valid place, the end, are given, so the missing order is the only
	// ground for the refusal.
	Tool* t = putTool("t");
	EXPECT_EQ(tools->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(BADID, withId(t->id))), t->id),
		zt::failedMsg(objectError(tools.get(), "cannot move in unordered list")));
}

TEST_F(CommandsTest, MovesThatNameNoPlaceDoNothing)
{
	auto ids = putTypes();
	recordUndo();
	int events = 0;
	ref<ListenerRecord> listener = types->addListener([&](uint32_t, BaseObject*) { events++; });
	State before = state(*types);
	struct Case {
		const char* what;
		uint32_t id;
		message move;
	};
	// Each of these is answered with an empty message, as a success is. A move without OBJ_NEXT_ID
	// does nothing, in contrast to an add without it, which goes to the end; moving to the end
	// takes an explicit BADID.
	const Case cases[] = {
		{"unknown object", 4, withNextId(ids["A"], withId(4))},
		{"unknown next id", ids["A"], withNextId(4, withId(ids["A"]))},
		{"no OBJ_NEXT_ID", ids["B"], withId(ids["B"])},
		{"before itself", ids["B"], withNextId(ids["B"], withId(ids["B"]))},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(types->cmdMoveObj(request(zt::CMD_MOVEOBJ, c.move), c.id), message()) << c.what;
		EXPECT_EQ(types->names(), (std::vector<std::string>{"A", "B", "C", "D"})) << c.what;
		EXPECT_TRUE(types->calls.empty()) << c.what;
		EXPECT_TRUE(undo.events.empty()) << c.what;
		EXPECT_EQ(events, 0) << c.what;
		EXPECT_EQ(state(*types), before) << c.what;
		// The listener counts only what has been delivered. Asking the notifier as well covers a
		// notification that is queued and would arrive later.
		EXPECT_EQ(types->notifier().pendingCount(), 0u) << c.what;
	}
}

TEST_F(CommandsTest, MovePlacesBeforeTheNewSuccessor)
{
	struct Case {
		const char* object;
		const char* before;  // "-" for the end
		std::vector<std::string> order;
		const char* hook;
	};
	// The hook notes the object, its present successor and the new one. Moving A to the end of A,
	// B, C, D gives move A B -, and moving D to the front gives move D - A.
	const Case cases[] = {
		{"A", "-", {"B", "C", "D", "A"}, "move A B -"},
		{"D", "A", {"D", "A", "B", "C"}, "move D - A"},
		{"C", "B", {"A", "C", "B", "D"}, "move C D B"},
		{"A", "C", {"B", "A", "C", "D"}, "move A B C"},
		// Before its present successor: asked, and the order stays.
		{"B", "C", {"A", "B", "C", "D"}, "move B C C"},
		{"D", "-", {"A", "B", "C", "D"}, "move D - -"},
	};
	for (const Case& c : cases) {
		types = served(new ProbeDeviceTypes(kDeviceTypes, true));
		auto ids = putTypes();
		// Lets the table name the end with a dash, the same sign the probe uses for a missing
		// successor.
		ids["-"] = BADID;
		uint32_t id = ids[c.object];
		EXPECT_EQ(types->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(ids[c.before], withId(id))), id), message());
		EXPECT_EQ(types->names(), c.order) << c.object << " before " << c.before;
		EXPECT_EQ(types->calls, (std::vector<std::string>{c.hook}));
		// The log belongs to the fixture and grows over the cases, so only its last line is this
		// move's. A move that leaves the order as it was is logged too.
		EXPECT_EQ(changeLog.lines.back(), std::string("Device Type ") + c.object + " moved");
		expectStoredChain();
	}
}

TEST_F(CommandsTest, RefusedMoveKeepsTheOrder)
{
	auto ids = putTypes();
	types->answer = zt::failedMsg("fixed");
	// The state includes all rows, so equality also shows that no link was rewritten before the
	// hook was asked.
	State before = state(*types);
	EXPECT_EQ(types->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(BADID, withId(ids["A"]))), ids["A"]),
		zt::failedMsg("fixed"));
	EXPECT_EQ(types->names(), (std::vector<std::string>{"A", "B", "C", "D"}));
	EXPECT_EQ(state(*types), before);
}

// --- hooks that change the map themselves ---

TEST_F(CommandsTest, HooksThatRemoveObjectsDoNotDerailTheCommand)
{
	using Ids = std::map<std::string, uint32_t>;
	// The hook of each case removes an object the command is working with, either its target or
	// its successor. The command must look again after the hook and not rely on what it found
	// before.
	struct Case {
		const char* what;
		const char* removed;  // what the hook removes with removeObj
		std::function<message(Ids&)> run;
		std::vector<std::string> order;
	};
	const Case cases[] = {
		// The successor is gone: the new object goes to the end.
		{"add before B", "B",
			[&](Ids& ids) { return types->cmdAddObj(request(zt::CMD_ADDOBJ, withNextId(ids["B"], withName("N")))); },
			{"A", "C", "D", "N"}},
		{"set of B", "B",
			[&](Ids& ids) {
				// B is gone when the hook returns. The command reports success but must neither
				// bring the object back as B2 nor write a row for it.
				return types->cmdSetObj(request(zt::CMD_SETOBJ, withName("B2", withId(ids["B"]))), ids["B"]);
			},
			{"A", "C", "D"}},
		{"remove of B", "B",
			[&](Ids& ids) { return types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["B"])), ids["B"]); },
			{"A", "C", "D"}},
		{"move of B before D", "D",
			[&](Ids& ids) {
				// D was to be the successor. With it gone, B goes to the end, the same way as the
				// add above: A, C, B.
				return types->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(ids["D"], withId(ids["B"]))), ids["B"]);
			},
			{"A", "C", "B"}},
	};
	for (const Case& c : cases) {
		types = served(new ProbeDeviceTypes(kDeviceTypes, true));
		Ids ids = putTypes();
		bool done = false;
		types->during = [&] {
			// The flag is set before the removal, so a hook that runs during it or later in the
			// same command does not try to remove the object a second time.
			if (!done) {
				done = true;
				types->removeObj(types->find(ids[c.removed]));
			}
		};
		EXPECT_FALSE(zt::isError(c.run(ids))) << c.what;
		EXPECT_EQ(types->names(), c.order) << c.what;
		// A command that went on to store the removed object would leave its row behind, which the
		// names alone would not show.
		EXPECT_FALSE(rows.has(ids[c.removed])) << c.what;
		expectStoredChain();
	}
}

// --- object commands ---

TEST_F(CommandsTest, ObjectCommandsNeedAnObject)
{
	Tool* tool = putTool("t");
	// For object commands the answer is the reply itself, so a success with content can be told
	// from the errors.
	tools->answer = withName("done");
	struct Case {
		uint32_t command;
		message extra;
		message expected;
		const char* hook;  // "" for none
	};
	// A request without an id and one with an id that matches nothing get different errors. BADID
	// has no special meaning here, unlike in cmdGetObj, where it asks for the first object.
	const Case cases[] = {
		{7, {}, zt::errorMsg(zt::ERR_MISSING_ID, "missing id"), ""},
		{1, {}, zt::errorMsg(zt::ERR_MISSING_ID, "missing id"), ""},
		{7, withId(0), notFound(), ""},
		{7, withId(BADID), notFound(), ""},
		{7, withId(tool->id), withName("done"), "cmd t 7"},
		{300, withId(tool->id), withName("done"), "cmd t 300"},
	};
	for (const Case& c : cases) {
		tools->calls.clear();
		// Through the handler's dispatch, as the bus delivers it.
		EXPECT_EQ(tools->handleCmd(request(c.command, c.extra)), c.expected) << c.command;
		// The probe notes the object's name and the command's number. An empty hook text means
		// that the list must be empty, as the command was refused before it reached an object.
		EXPECT_EQ(tools->calls, *c.hook ? std::vector<std::string>{c.hook} : std::vector<std::string>{});
	}
}

// --- the per-object query and the count ---

TEST_F(CommandsTest, GetObjectDescribesAnObjectOrItsAbsence)
{
	auto ids = putTypes({"A", "B"});
	message a = types->getObject(ids["A"]);
	EXPECT_EQ(a.get<uint32_t>(zt::OBJ_ID), ids["A"]);
	EXPECT_EQ(a.get<std::string>(zt::OBJ_NAME), "A");
	EXPECT_EQ(a.get<uint32_t>(zt::OBJ_NEXT_ID), ids["B"]);
	EXPECT_FALSE(a.has(zt::OBJ_REMOVED));

	// The answer for an absent object is a message as well: the id asked for and OBJ_REMOVED. An
	// id that was never used and one just removed are described alike.
	message gone;
	gone.insert(zt::OBJ_ID, 4u);
	gone.insert(zt::OBJ_REMOVED, 1u);
	EXPECT_EQ(types->getObject(4), gone);

	types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["B"])), ids["B"]);
	// Replaces the id in the message built above and leaves the removed mark in place.
	gone.insert(zt::OBJ_ID, ids["B"]);
	EXPECT_EQ(types->getObject(ids["B"]), gone);
	EXPECT_EQ(types->handleCmd(request(zt::CMD_COUNT)).get<uint32_t>(zt::OBJ_COUNT), 1u);
}

// --- the three flags ---

TEST_F(CommandsTest, MapsWithoutLogOrUndoStillStore)
{
	// With the recorder in place, the empty event list below comes from the map's flag and not
	// from a missing recorder.
	recordUndo();
	ref<ProbeMap<File>> files(served(new ProbeMap<File>(5)));
	files->logs = false;
	// This flag governs the undo step and not the rows: with it off, the set is still written, as
	// the row named g shows.
	files->persistent = false;
	message reply = files->cmdAddObj(request(zt::CMD_ADDOBJ, withName("f")));
	uint32_t id = reply.get<uint32_t>(zt::OBJ_ID);
	files->cmdSetObj(request(zt::CMD_SETOBJ, withName("g", withId(id))), id);
	EXPECT_EQ(rows.row(id).get<std::string>(zt::OBJ_NAME), "g");
	EXPECT_TRUE(undo.events.empty());
	EXPECT_TRUE(changeLog.lines.empty());
}

// --- undo steps of the commands (needs the inverse-command builders) ---

TEST_F(CommandsTest, EachCommandOpensRecordsAndClosesItsUndoStep)
{
	auto ids = putTypes({"A", "B", "C"});
	// Called after the setup, so that adding A, B and C is not part of the events.
	recordUndo();
	struct Case {
		const char* what;
		std::function<message()> run;
		std::vector<std::string> events;
		uint32_t inverse;  // SYS_COMMAND of the recorded inverse, 0 for none
	};
	// The cases run one after the other on the same map, so their order matters: the set and the
	// move need A, and the remove needs B, both still present. The inverse of an add is a remove
	// and the reverse; set and move are undone by their own kind.
	const Case cases[] = {
		{"add", [&] { return types->cmdAddObj(request(zt::CMD_ADDOBJ, withName("N"))); },
			{"begin 14", "record 14", "end"}, zt::CMD_REMOVEOBJ},
		{"set", [&] { return types->cmdSetObj(request(zt::CMD_SETOBJ, withName("A2", withId(ids["A"]))), ids["A"]); },
			{"begin 14", "record 14", "end"}, zt::CMD_SETOBJ},
		{"move",
			[&] { return types->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(BADID, withId(ids["A"]))), ids["A"]); },
			{"begin 14", "record 14", "end"}, zt::CMD_MOVEOBJ},
		{"remove", [&] { return types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["B"])), ids["B"]); },
			{"begin 14", "record 14", "end"}, zt::CMD_ADDOBJ},
	};
	for (const Case& c : cases) {
		undo.events.clear();
		undo.recorded.clear();
		EXPECT_FALSE(zt::isError(c.run())) << c.what;
		EXPECT_EQ(undo.events, c.events) << c.what;
		// Stops the test if nothing was recorded, as the next line reads the first entry.
		ASSERT_EQ(undo.recorded.size(), 1u) << c.what;
		EXPECT_EQ(undo.recorded[0].get<uint32_t>(zt::SYS_COMMAND), c.inverse) << c.what;
	}
}

TEST_F(CommandsTest, InversesNameWhatTheyRestore)
{
	auto ids = putTypes({"A", "B", "C"});
	recordUndo();

	types->cmdSetObj(request(zt::CMD_SETOBJ, withName("B2", withId(ids["B"]))), ids["B"]);
	EXPECT_EQ(undo.recorded.back().get<std::string>(zt::OBJ_NAME), "B");  // the state before

	// A moves from the front to the end. Its inverse is a move of A before B, its successor until
	// then, and not a copy of the request, which named the end.
	types->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(BADID, withId(ids["A"]))), ids["A"]);
	EXPECT_EQ(undo.recorded.back().get<uint32_t>(zt::OBJ_ID), ids["A"]);
	EXPECT_EQ(undo.recorded.back().get<uint32_t>(zt::OBJ_NEXT_ID), ids["B"]);  // where it was

	// Order now B2, C, A: removing C puts it back before A.
	types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["C"])), ids["C"]);
	EXPECT_EQ(undo.recorded.back().get<uint32_t>(zt::OBJ_ID), ids["C"]);
	// The recorded add needs both the old id and the old successor to restore C to its place with
	// references to its id intact.
	EXPECT_EQ(undo.recorded.back().get<uint32_t>(zt::OBJ_NEXT_ID), ids["A"]);
}

TEST_F(CommandsTest, RefusedCommandsCloseTheirUndoStepEmpty)
{
	auto ids = putTypes({"A", "B"});
	recordUndo();
	types->answer = zt::failedMsg("no");
	// The order is not important here: as each of these is refused, A and B are still there for
	// the next.
	const std::function<message()> runs[] = {
		[&] { return types->cmdAddObj(request(zt::CMD_ADDOBJ, withName("N"))); },
		[&] { return types->cmdSetObj(request(zt::CMD_SETOBJ, withName("x", withId(ids["A"]))), ids["A"]); },
		[&] { return types->cmdMoveObj(request(zt::CMD_MOVEOBJ, withNextId(BADID, withId(ids["A"]))), ids["A"]); },
		[&] { return types->cmdRemoveObj(request(zt::CMD_REMOVEOBJ, withId(ids["A"])), ids["A"]); },
	};
	for (const auto& run : runs) {
		undo.events.clear();
		EXPECT_TRUE(zt::isError(run()));
		// The step is closed although the command failed, and there is no record entry between
		// begin and end. An unclosed step would take in whatever command came next.
		EXPECT_EQ(undo.events, (std::vector<std::string>{"begin 14", "end"}));
	}
}

// --- through the bus ---

using wardex::test::RecordingLooper;

TEST_F(CommandsTest, BusRequestsReachTheMapWithTheSendersRights)
{
	RecordingLooper looper;
	ref<ProbeDevices> devices(served(new ProbeDevices(kDevices)));
	looper.addHandler(kDevices, devices.get());
	ref<Device> device(new Device);
	device->pwd = "s3cret";
	uint32_t id = devices->add(device.get());

	// Builds what a client's message looks like on the bus, with target, source and permissions,
	// and hands it to the looper. The reply is read straight after dispatch, as the recording
	// looper keeps what is sent; SYS_WANTS_REPLY asks for that reply.
	auto send = [&](uint32_t command, uint32_t bits, message extra) {
		message m = request(command, extra);
		m.insert(zt::SYS_PERMISSIONS, bits);
		m.insert_vector(zt::SYS_TO, zt::Path{kDevices});
		m.insert_vector(zt::SYS_SOURCE, zt::Path{0x10001});
		m.insert(zt::SYS_WANTS_REPLY, true);
		looper.dispatch(m);
		return looper.sent.back();
	};
	message got = send(zt::CMD_GETOBJ, zt::PERM_READ, withId(id));
	EXPECT_EQ(got.get<uint32_t>(zt::OBJ_ID), id);
	EXPECT_EQ(got.get<std::string>(kDevicePwd), "");
	// The same command with write permission brings the password, so the blank above comes from
	// the sender's rights that travelled with the message.
	EXPECT_EQ(send(zt::CMD_GETOBJ, zt::PERM_READ | zt::PERM_WRITE, withId(id)).get<std::string>(kDevicePwd), "s3cret");

	// Reading rights do not allow a set. The device keeps its name, and the client gets
	// ERR_NOT_PERMITTED, while get and get-all work with the same rights.
	message refused = send(zt::CMD_SETOBJ, zt::PERM_READ, withName("x", withId(id)));
	EXPECT_EQ(zt::getError(refused), zt::ERR_NOT_PERMITTED);
	EXPECT_NE(device->name, "x");
	EXPECT_EQ(send(zt::CMD_GETALL, zt::PERM_READ, {}).get<std::vector<message>>(zt::OBJ_ITEMS).size(), 1u);
	// Takes the map out of the looper before the test ends: devices is declared after looper and
	// its reference is therefore released first.
	looper.removeHandler(kDevices);
}

}  // namespace
