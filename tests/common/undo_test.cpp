// Undo records: the summary each change is filed under, how a command opens,
// fills and files its record, the inverse command of each kind of change (and
// that replaying it restores what was), and how the History Actions map keeps
// its size and ends every redo.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/msgmap/typed_map.h"
#include "common/msgmap/undo.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "tests/common/device_field_keys.h"
#include "tests/support/map_numbers.h"

namespace {

using fieldkey::kDeviceUser;
using mapnumbers::kDevices;
using mapnumbers::kDeviceTypes;
using mapnumbers::kTools;
using zt::message;

// Bare map of Tools whose hooks accept every add and removal. The three test maps give their
// allocators disjoint id ranges, so an id shows at a glance which map an object belongs to.
class UndoTools : public TypedMsgMap<Tool> {
public:
	// The map number is what ends up in the path of each inverse, for example {103, kTools}, so it
	// has to match the key used in the fixture's directory.
	UndoTools() : TypedMsgMap({}, std::make_unique<zt::Allocator>(30000, 39999)) { id = kTools; }
	zt::message onAdd(Tool*, Tool*) override { return {}; }
	zt::message onRemove(Tool*, Tool*) override { return {}; }
};

// Accepts every change but a set to the name "bad"; an add may bring a Tool
// along, as hooks that make objects of other maps do, and a removal may run
// commands of its own.
class UndoDevices : public TypedMsgMap<Device> {
public:
	UndoDevices() : TypedMsgMap({}, std::make_unique<zt::Allocator>(10000, 19999)) { id = kDevices; }
	// Null switches the companion off. The pointer does not own the map; the fixture's ref keeps
	// it alive.
	UndoTools* companions = nullptr;
	// Runs inside onRemove, while the record of the removing command is still open. An empty
	// function is skipped.
	std::function<void()> whileRemoving;
	zt::message onAdd(Device*, Device*) override
	{
		if (companions) {
			// Added with add rather than cmdAddObj, so the hook issues no command of its own, yet
			// the inverse of this add still lands in the record that is open.
			auto* tool = new Tool;
			tool->name = "companion";
			companions->add(tool);
		}
		return {};
	}
	zt::message onSet(Device*, Device* object, Device*) override
	{
		// The object handed in here already carries the requested name, so the refusal depends on
		// the new value and not on the one being replaced.
		return object->name == "bad" ? zt::failedMsg("bad name") : zt::message();
	}
	zt::message onRemove(Device*, Device*) override
	{
		if (whileRemoving)
			whileRemoving();
		return {};
	}
};

// The one ordered map of the fixture. Being ordered is what makes its inverse commands carry
// OBJ_NEXT_ID, so the tests of place and order use it.
class UndoDeviceTypes : public TypedMsgMap<DeviceType> {
public:
	UndoDeviceTypes() : TypedMsgMap({}, std::make_unique<zt::Allocator>(20000, 29999))
	{
		id = kDeviceTypes;
		ordered = true;
	}
	zt::message onAdd(DeviceType*, DeviceType*) override { return {}; }
	zt::message onRemove(DeviceType*, DeviceType*) override { return {}; }
	zt::message onMove(DeviceType*, DeviceType*, DeviceType*) override { return {}; }
};

class Directory : public MapDirectory {
public:
	std::map<uint32_t, AMsgMap*> maps;
	// Returns null for an unknown number; the summary then falls back to "some object", as the
	// case with map 999 expects.
	AMsgMap* findMap(uint32_t number) override
	{
		auto it = maps.find(number);
		return it == maps.end() ? nullptr : it->second;
	}
};

class Settings : public ServerSettings {
public:
	// Public and mutable so that a test can change the limit between two filings; undoQueueSize
	// reads it afresh on each call.
	uint32_t size = kDefaultUndoQueueSize;
	uint32_t undoQueueSize() const override { return size; }
};

class UndoTest : public ::testing::Test {
protected:
	Common common;
	zt::ManualClock clock;
	zt::LogCapture log;
	ref<UndoDevices> devices{new UndoDevices};
	ref<UndoDeviceTypes> deviceTypes{new UndoDeviceTypes};
	ref<UndoTools> tools{new UndoTools};
	// Must be declared before state, which is built from this pointer; members are constructed in
	// declaration order and destroyed in reverse.
	ref<HistoryActions> history{new HistoryActions};
	UndoState state{history.get()};
	Directory directory;
	Settings settings;
	// Holds plain addresses of state, settings and directory, so these have to be declared above
	// it and live as long as the maps that use them.
	MapServices services{.undoRecorder = &state, .settings = &settings, .directory = &directory};

	void SetUp() override
	{
		history->id = 2;
		directory.maps = {{kDevices, devices.get()}, {kDeviceTypes, deviceTypes.get()}, {kTools, tools.get()}};
		// The casts give the braced list a single element type, which the range-for needs to
		// deduce it from four different map classes.
		for (AMsgMap* map : {static_cast<AMsgMap*>(devices.get()), static_cast<AMsgMap*>(deviceTypes.get()),
				 static_cast<AMsgMap*>(tools.get()), static_cast<AMsgMap*>(history.get())})
			map->setServices(services);
		// The link runs both ways: the maps reach the recorder through the services, and the
		// recorder gets the same services, with the directory that names map types.
		state.setServices(services);
	}

	static message command(uint32_t cmd)
	{
		message m;
		m.insert(zt::SYS_COMMAND, cmd);
		return m;
	}
	// Adds through add and not cmdAddObj, so no record is opened and the history is still empty
	// when a test issues its first command. The returned pointer does not own the device.
	Device* addDevice(const std::string& name)
	{
		auto* device = new Device;
		device->name = name;
		devices->add(device);
		return device;
	}
	DeviceType* addDeviceType(const std::string& name)
	{
		auto* type = new DeviceType;
		type->name = name;
		deviceTypes->add(type);
		return type;
	}
	// Files a record with one command, as a finished client command would.
	HistoryActionWork* file(const std::string& name)
	{
		auto* record = new HistoryActionWork;
		record->name = name;
		// At least one command is needed, because addUndo drops a record without any. The id 1
		// need not exist, since these records are not replayed.
		record->commands.push_back(AMsgMap::undoRemoveCommand(1));
		history->addUndo(record);
		// The pointer does not own the record. With a queue size of 0 the filing itself drops the
		// record, so the result must not be used then.
		return record;
	}
	// What the root's undo does count times: newest of the undo list to the
	// end of the redo list.
	void undoNewest(int count)
	{
		for (int i = 0; i < count; i++) {
			// The local ref keeps the record alive between the pop from one list and the push to
			// the other. Count must not exceed the length of the undo list, as back() on an empty
			// deque is undefined.
			ref<HistoryActionWork> record = history->undoList().back();
			history->undoList().pop_back();
			// Status 1 marks a record as undone, 0 one that can be undone. Only the status and the
			// two lists change here; the record stays in the history map, so its size is the same
			// afterwards.
			record->status = 1;
			history->redoList().push_back(record);
		}
	}
	std::vector<std::string> names(const std::deque<ref<HistoryActionWork>>& list) const
	{
		std::vector<std::string> out;
		for (const auto& record : list)
			out.push_back(record->name);
		return out;
	}
	// The names of the records in the map, in its order.
	std::vector<std::string> historyNames() const
	{
		std::vector<std::string> out;
		// next(nullptr) yields the first object and a null result ends the walk; this reads the
		// map's own order, independent of the undo and redo lists.
		for (BaseObject* o = history->next(nullptr); o; o = history->next(o))
			out.push_back(o->name);
		return out;
	}
	// The order of the Device Types map by name.
	std::vector<std::string> typeOrder() const
	{
		std::vector<std::string> out;
		for (BaseObject* o = deviceTypes->next(nullptr); o; o = deviceTypes->next(o))
			out.push_back(o->name);
		return out;
	}
};

message batch(std::vector<message> items, std::vector<uint32_t> path = {})
{
	message m;
	m.insert(zt::SYS_COMMAND, HANDLERS_CMD_ACTION);
	m.insert_vector(zt::OBJ_ITEMS, std::move(items));
	// Without a path the key is left out altogether, which lets a case check that the summary
	// falls back to another source for the map.
	if (!path.empty())
		m.insert_vector(zt::SYS_TO, path);
	return m;
}

message addressed(uint32_t cmd, std::vector<uint32_t> path)
{
	message m;
	m.insert(zt::SYS_COMMAND, cmd);
	m.insert_vector(zt::SYS_TO, std::move(path));
	return m;
}

// --- summaries ---

TEST_F(UndoTest, SummaryNamesTheTypeTheVerbAndTheCount)
{
	message removal = command(zt::CMD_REMOVEOBJ);
	message bare;  // a batch item without a command
	bare.insert(zt::OBJ_ID, 5u);
	struct Case {
		const char* title;
		message request;
		uint32_t mapId;
		const char* summary;
	};
	// A batch takes verb and count from its items, and its map from the first source that fits:
	// the first command's path if it is exactly [103, map], then the request's own path, then the
	// given map id. With {103, kDevices, 7} in the first command the path is too long, so the
	// request's {103, kDeviceTypes} wins and gives "2 Device Types removed".
	const Case cases[] = {
		{"set", command(zt::CMD_SETOBJ), kDevices, "Device changed"},
		{"add", command(zt::CMD_ADDOBJ), kDevices, "Device added"},
		{"remove", command(zt::CMD_REMOVEOBJ), kDevices, "Device removed"},
		{"move", command(zt::CMD_MOVEOBJ), kDeviceTypes, "Device Type moved"},
		{"single-object set", command(zt::CMD_SET), kDevices, "Device operated"},
		{"object command", command(0x20), kDevices, "Device operated"},
		{"no such map", command(zt::CMD_SETOBJ), 999, "some object changed"},
		{"batch of five", batch({removal, removal, removal, removal, removal}), kDevices, "5 Devices removed"},
		{"batch of one", batch({removal}), kDevices, "Device removed"},
		{"empty batch", batch({}), kDevices, "Device operated"},
		{"batch of commandless items", batch({bare, bare}), kDevices, "2 Devices operated"},
		{"batch named by its first command's map",
			batch({addressed(zt::CMD_REMOVEOBJ, {103, kDevices}), removal, removal}), 1, "3 Devices removed"},
		{"first command's path not [103, map]: the request's",
			batch({addressed(zt::CMD_REMOVEOBJ, {103, kDevices, 7}), removal}, {103, kDeviceTypes}), 1,
			"2 Device Types removed"},
		{"no path anywhere: the given map", batch({removal, removal}, {103}), kDeviceTypes, "2 Device Types removed"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		EXPECT_EQ(HistoryActionWork::summary(c.request, c.mapId, services), c.summary);
		// The ref takes over the new record, so each pass of the loop frees its own.
		ref<HistoryActionWork> record(HistoryActionWork::initFromRequest(c.request, c.mapId, services));
		EXPECT_EQ(record->name, c.summary);
		EXPECT_EQ(record->status, 0u);
		// Opening a record sets only its name; the time is still 0 and the id BADID, because both
		// come with the filing.
		EXPECT_EQ(record->time, 0u);
		EXPECT_TRUE(record->commands.empty());
		EXPECT_EQ(record->id, BADID);
	}
}

// --- a command's record ---

TEST_F(UndoTest, SetOfOneDeviceFilesARecordThatRestoresIt)
{
	Device* device = addDevice("router");
	// Written straight to the object, so this leaves no record; it only provides an old value for
	// the inverse to bring back.
	device->user = "admin";
	message set = command(zt::CMD_SETOBJ);
	set.insert(zt::OBJ_ID, device->id);
	set.insert(zt::OBJ_NAME, "gateway");
	set.insert(kDeviceUser, "root");
	EXPECT_FALSE(zt::isError(devices->cmdSetObj(set, device->id)));

	EXPECT_EQ(historyNames(), (std::vector<std::string>{"Device changed"}));
	EXPECT_TRUE(log.contains("undo with 1 cmds added"));
	// The command that opened the record has also closed it, so the next command starts a new one.
	EXPECT_EQ(state.openRecordNow(), nullptr);
	auto& record = *history->undoList().back();
	EXPECT_EQ(record.status, 0u);
	EXPECT_EQ(record.time, uint32_t(zt::wallSeconds()));
	const std::list<message> commands = record.commandList();
	ASSERT_EQ(commands.size(), 1u);
	const message& inverse = commands.front();
	EXPECT_EQ(inverse.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_SETOBJ);
	// The inverse is addressed to its map, so whoever replays it can find the target without
	// knowing which command produced it.
	EXPECT_EQ(inverse.get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{103, kDevices}));
	EXPECT_EQ(inverse.get<uint32_t>(zt::OBJ_ID), device->id);
	// The inverse holds the values from before the change: name and user were "router" and "admin"
	// when the set arrived.
	EXPECT_EQ(inverse.get<std::string>(zt::OBJ_NAME), "router");
	EXPECT_EQ(inverse.get<std::string>(kDeviceUser), "admin");

	// The root's undo replays it inside a record of its own, which collects
	// the inverse of the replay (the redo) and is not filed.
	state.openRecord(new HistoryActionWork);
	// A record is already open, so the command joins it and does not file one; without that the
	// replay would show up as a new change in the history.
	EXPECT_FALSE(zt::isError(devices->cmdSetObj(inverse, inverse.get<uint32_t>(zt::OBJ_ID))));
	EXPECT_EQ(device->name, "router");
	EXPECT_EQ(device->user, "admin");
	ref<HistoryActionWork> redo = state.takeRecord();
	ASSERT_TRUE(redo);
	ASSERT_EQ(redo->commands.size(), 1u);
	// The redo holds what the replay overwrote: setting "router" back replaced "gateway", so
	// "gateway" is what the redo sets.
	EXPECT_EQ(redo->commands.front().get<std::string>(zt::OBJ_NAME), "gateway");
	EXPECT_EQ(history->size(), 1u);
}

TEST_F(UndoTest, InversesOfAHookJoinTheCommandsRecordNewestFirst)
{
	devices->companions = tools.get();
	message add = command(zt::CMD_ADDOBJ);
	add.insert(zt::OBJ_NAME, "router");
	message reply = devices->cmdAddObj(add);
	ASSERT_FALSE(zt::isError(reply));
	uint32_t deviceId = reply.get<uint32_t>(zt::OBJ_ID);
	BaseObject* tool = tools->findByName("companion");
	ASSERT_NE(tool, nullptr);

	ASSERT_EQ(history->size(), 1u);
	auto& record = *history->undoList().back();
	EXPECT_EQ(record.name, "Device added");
	// The hook adds the tool before the device's own inverse is recorded. Newest first therefore
	// puts the device's removal ahead of the tool's, and undoing takes the two away in the reverse
	// of the order they were recorded.
	std::vector<message> expected = {
		addressed(zt::CMD_REMOVEOBJ, {103, kDevices}),
		addressed(zt::CMD_REMOVEOBJ, {103, kTools}),
	};
	expected[0].insert(zt::OBJ_ID, deviceId);
	expected[1].insert(zt::OBJ_ID, tool->id);
	const std::list<message> commands = record.commandList();
	EXPECT_EQ(std::vector<message>(commands.begin(), commands.end()), expected);
	EXPECT_TRUE(log.contains("undo with 2 cmds added"));
}

TEST_F(UndoTest, CommandsRunByAHookJoinTheOuterRecordWithoutFilingIt)
{
	Device* device = addDevice("router");
	uint32_t deviceId = device->id;
	std::vector<uint32_t> toolIds;
	for (const char* name : {"ping", "trace", "telnet"}) {
		auto* tool = new Tool;
		tool->name = name;
		tools->add(tool);
		toolIds.push_back(tool->id);
	}
	// As a removal takes what stands on the object along: a client's remove
	// of each, asking for no record of its own.
	HistoryActionWork* outer = nullptr;
	// Captures locals by reference, so the removal that triggers it has to run within this test
	// body.
	devices->whileRemoving = [&] {
		outer = state.openRecordNow();
		for (uint32_t toolId : toolIds) {
			message nested = command(zt::CMD_REMOVEOBJ);
			nested.insert(zt::OBJ_ID, toolId);
			// Asking for no record only keeps a command from opening one. As a record is open
			// already, the inverse is still collected there.
			nested.insert(UNDO_RECORD_KEY, false);
			EXPECT_FALSE(zt::isError(tools->cmdRemoveObj(nested, toolId)));
			// If the first nested command closed the record, this would be null and the inverses
			// of the later tools and of the device would be lost or filed apart.
			EXPECT_EQ(state.openRecordNow(), outer) << "still open after tool " << toolId;
			EXPECT_TRUE(state.openedByCommand());
		}
	};
	message remove = command(zt::CMD_REMOVEOBJ);
	remove.insert(zt::OBJ_ID, deviceId);
	EXPECT_FALSE(zt::isError(devices->cmdRemoveObj(remove, deviceId)));
	ASSERT_NE(outer, nullptr);
	EXPECT_EQ(state.openRecordNow(), nullptr);
	EXPECT_EQ(tools->size(), 0u);

	// One record, filed once, holding every inverse, the device's (recorded
	// last) first.
	EXPECT_EQ(historyNames(), (std::vector<std::string>{"Device removed"}));
	// Compared by address: the record filed is the very one that was open during the hook, not a
	// second one of the same name.
	ASSERT_EQ(history->undoList().back().get(), outer);
	std::vector<std::pair<uint32_t, std::string>> inverses;
	for (const message& inverse : outer->commandList()) {
		EXPECT_EQ(inverse.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
		inverses.emplace_back(inverse.get<std::vector<uint32_t>>(zt::SYS_TO).back(),
			inverse.get<std::string>(zt::OBJ_NAME));
	}
	// Recorded in the order ping, trace, telnet, router, and read back reversed.
	EXPECT_EQ(inverses,
		(std::vector<std::pair<uint32_t, std::string>>{{kDevices, "router"}, {kTools, "telnet"}, {kTools, "trace"},
			{kTools, "ping"}}));
	EXPECT_TRUE(log.contains("undo with 4 cmds added"));
	// A count of 1 in the log would mean that a nested command had filed the record early.
	EXPECT_FALSE(log.contains("undo with 1 cmds added"));
}

TEST_F(UndoTest, RefusedCommandLeavesNoRecord)
{
	Device* device = addDevice("router");
	message set = command(zt::CMD_SETOBJ);
	// The name that the onSet hook of the test map refuses.
	set.insert(zt::OBJ_NAME, "bad");
	EXPECT_TRUE(zt::isError(devices->cmdSetObj(set, device->id)));
	EXPECT_EQ(history->size(), 0u);
	EXPECT_EQ(state.openRecordNow(), nullptr);
	// The record opened for the set is discarded on refusal, so nothing is filed or logged and no
	// stale record is left for the next command to join.
	EXPECT_FALSE(log.contains("undo with"));
}

TEST_F(UndoTest, RequestAskingForNoUndoRecordsNothing)
{
	Device* device = addDevice("router");
	message quiet = command(zt::CMD_SETOBJ);
	quiet.insert(UNDO_RECORD_KEY, false);
	quiet.insert(zt::OBJ_NAME, "quiet");
	EXPECT_FALSE(zt::isError(devices->cmdSetObj(quiet, device->id)));
	// The change itself goes through; only its undo is left out.
	EXPECT_EQ(device->name, "quiet");
	EXPECT_EQ(history->size(), 0u);

	// The same change without the key is recorded, which shows that the key counts for its own
	// request and leaves nothing switched off.
	message loud = command(zt::CMD_SETOBJ);
	loud.insert(zt::OBJ_NAME, "loud");
	EXPECT_FALSE(zt::isError(devices->cmdSetObj(loud, device->id)));
	EXPECT_EQ(historyNames(), (std::vector<std::string>{"Device changed"}));
}

TEST_F(UndoTest, UndoStateOpensFillsAndFiles)
{
	// Inverses with no record open are dropped.
	state.recordUndo(kDevices, AMsgMap::undoRemoveCommand(1));
	// Ending with no record open does nothing.
	state.endUndo();
	EXPECT_EQ(history->size(), 0u);

	message quiet = command(zt::CMD_REMOVEOBJ);
	quiet.insert(UNDO_RECORD_KEY, false);
	EXPECT_FALSE(state.beginUndo(kDevices, quiet));
	EXPECT_EQ(state.openRecordNow(), nullptr);

	// The result tells the caller whether it opened the record, and so whether it is the one that
	// must end it.
	EXPECT_TRUE(state.beginUndo(kDevices, command(zt::CMD_REMOVEOBJ)));
	HistoryActionWork* open = state.openRecordNow();
	ASSERT_NE(open, nullptr);
	EXPECT_TRUE(state.openedByCommand());
	// A nested command joins the open record and keeps its name: it did
	// not open it, so it does not end it either.
	EXPECT_FALSE(state.beginUndo(kTools, command(zt::CMD_ADDOBJ)));
	EXPECT_FALSE(state.beginUndo(kTools, quiet));
	EXPECT_EQ(state.openRecordNow(), open);
	state.recordUndo(kDevices, AMsgMap::undoRemoveCommand(1));
	state.recordUndo(kTools, AMsgMap::undoRemoveCommand(2));
	ASSERT_EQ(open->commands.size(), 2u);
	// Each inverse goes to the front, so the later one, with id 2, comes first.
	EXPECT_EQ(open->commands.front().get<uint32_t>(zt::OBJ_ID), 2u);
	// recordUndo adds the path from the map number it is given; undoRemoveCommand builds its
	// message without one.
	EXPECT_EQ(open->commands.front().get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{103, kTools}));
	EXPECT_EQ(open->commands.back().get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{103, kDevices}));
	state.endUndo();
	EXPECT_EQ(state.openRecordNow(), nullptr);
	EXPECT_FALSE(state.openedByCommand());
	// The name comes from the command that opened the record, a removal in the devices map, and
	// not from the nested add in the tools map.
	EXPECT_EQ(historyNames(), (std::vector<std::string>{"Device removed"}));
}

TEST_F(UndoTest, RecordOpenedByTheRootOutlivesTheMapsEndUndo)
{
	ref<HistoryActionWork> replay(new HistoryActionWork);
	// The test keeps its own ref, so the record can still be inspected after the state has let go
	// of it.
	state.openRecord(replay.get());
	EXPECT_FALSE(state.openedByCommand());
	EXPECT_FALSE(state.beginUndo(kDevices, command(zt::CMD_SETOBJ)));
	EXPECT_EQ(state.openRecordNow(), replay.get());
	state.recordUndo(kDevices, AMsgMap::undoRemoveCommand(1));
	// endUndo closes only what a command opened. This record came through openRecord, so it stays
	// open until takeRecord hands it back and clears the state.
	state.endUndo();
	EXPECT_EQ(state.openRecordNow(), replay.get());
	EXPECT_EQ(state.takeRecord(), replay);
	EXPECT_EQ(state.openRecordNow(), nullptr);
	EXPECT_EQ(replay->commands.size(), 1u);
	EXPECT_EQ(history->size(), 0u);
}

TEST_F(UndoTest, WithoutHistoryAClosedRecordIsDropped)
{
	// Built with neither a history nor services, so beginUndo and endUndo have to cope with both
	// being absent.
	UndoState alone;
	alone.beginUndo(kDevices, command(zt::CMD_SETOBJ));
	alone.recordUndo(kDevices, AMsgMap::undoRemoveCommand(1));
	alone.endUndo();
	EXPECT_EQ(alone.openRecordNow(), nullptr);
	EXPECT_EQ(history->size(), 0u);
}

// --- filing ---

TEST_F(UndoTest, RecordsWithoutCommandsAreNotFiled)
{
	// A null record is accepted and ignored.
	history->addUndo(nullptr);
	history->addUndo(new HistoryActionWork);  // freed by the drop
	ref<HistoryActionWork> held(new HistoryActionWork);
	history->addUndo(held.get());
	EXPECT_EQ(history->size(), 0u);
	EXPECT_TRUE(history->undoList().empty());
	// Still BADID, so the record was turned away before it got an id; the ref is what lets it be
	// looked at after the drop.
	EXPECT_EQ(held->id, BADID);
	EXPECT_FALSE(log.contains("undo with"));
}

TEST_F(UndoTest, HistoryIsTrimmedToTheUndoQueueSize)
{
	settings.size = 2;
	file("first");
	file("second");
	file("third");
	// With a limit of 2 the third filing pushes out the oldest record, and the map and the undo
	// list lose it together.
	EXPECT_EQ(historyNames(), (std::vector<std::string>{"second", "third"}));
	EXPECT_EQ(names(history->undoList()), (std::vector<std::string>{"second", "third"}));

	// A size lowered meanwhile holds from the next filing on.
	settings.size = kDefaultUndoQueueSize;
	file("fourth");
	file("fifth");
	settings.size = 2;
	// This filing brings the map to five records, second to sixth, so it has to drop three at once
	// to get down to the new limit.
	file("sixth");
	EXPECT_EQ(history->size(), 2u);
	EXPECT_EQ(names(history->undoList()), (std::vector<std::string>{"fifth", "sixth"}));

	// Size 0 keeps nothing to undo.
	settings.size = 0;
	// Even the record just filed goes, along with the two still kept from before.
	file("seventh");
	EXPECT_EQ(history->size(), 0u);
	EXPECT_TRUE(history->undoList().empty());
}

TEST_F(UndoTest, RedoRecordsLeaveRoomForUndoSteps)
{
	settings.size = 3;
	for (const char* name : {"a", "b", "c"})
		file(name);
	// Two undone: the redo list ends with the filing, so they take no room.
	undoNewest(2);
	file("d");
	// The redo records go before the limit is applied: a and d make two, which fits into 3.
	// Counting c and b as well would give four and cost a its place.
	EXPECT_EQ(names(history->undoList()), (std::vector<std::string>{"a", "d"}));
	EXPECT_EQ(history->size(), 2u);
}

TEST_F(UndoTest, NewChangeEndsEveryRedo)
{
	for (const char* name : {"a", "b", "c", "d"})
		file(name);
	// Moves d, c and b to the redo list; only a can still be undone.
	undoNewest(3);
	ASSERT_EQ(history->size(), 4u);
	HistoryActionWork* latest = file("e");
	EXPECT_TRUE(history->redoList().empty());
	// The undone records leave the map too, not just the redo list.
	EXPECT_EQ(historyNames(), (std::vector<std::string>{"a", "e"}));
	EXPECT_EQ(latest->status, 0u);
}

TEST_F(UndoTest, CopyTakesTheCommandsAlong)
{
	HistoryActionWork* filed = file("x");
	// Values that differ from those of a new record, so a field the copy misses shows up below.
	filed->status = 1;
	filed->time = 1234;
	filed->nextId = 77;
	ref<BaseObject> copy(history->newObject());
	history->copyObject(copy.get(), filed);
	auto* record = static_cast<HistoryActionWork*>(copy.get());
	EXPECT_EQ(record->id, filed->id);
	EXPECT_EQ(record->name, "x");
	EXPECT_EQ(record->nextId, 77u);
	EXPECT_EQ(record->status, 1u);
	EXPECT_EQ(record->time, 1234u);
	EXPECT_EQ(record->commandList(), filed->commandList());
	// The copy has the id and nextId of the filed record but is not itself a member of the map's
	// order.
	EXPECT_FALSE(record->orderLink.isLinked());
}

// --- inverse commands ---

TEST_F(UndoTest, InverseCommandsOfEachChange)
{
	Device* device = addDevice("router");
	device->pwd = "s3cret";
	device->passwordCopy = "status";
	DeviceType* first = addDeviceType("first");
	DeviceType* second = addDeviceType("second");

	message set = devices->undoSetCommand(device);
	EXPECT_EQ(set.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_SETOBJ);
	EXPECT_EQ(set.get<uint32_t>(zt::OBJ_ID), device->id);
	EXPECT_EQ(set.get<std::string>(zt::OBJ_NAME), "router");
	EXPECT_EQ(set.get<std::string>(0x101F47), "s3cret");  // the password is restored too
	EXPECT_FALSE(set.has(0x101F48));                      // status fields are not set
	EXPECT_FALSE(set.has(zt::OBJ_NEXT_ID));

	message orderedSet = deviceTypes->undoSetCommand(first);
	// In an ordered map the set command also names the object that follows, here second after
	// first.
	EXPECT_EQ(orderedSet.get<uint32_t>(zt::OBJ_NEXT_ID), second->id);

	struct AddCase {
		const char* title;
		AMsgMap* map;
		BaseObject* object;
		bool withNextId;
		// Empty means the key must be absent, which is not the same as BADID being present: BADID
		// says that the object was the last one.
		std::optional<uint32_t> nextId;
	};
	const AddCase adds[] = {
		{"unordered", devices.get(), device, true, std::nullopt},
		{"ordered, removed by command", deviceTypes.get(), first, true, second->id},
		{"ordered, last", deviceTypes.get(), second, true, BADID},
		{"ordered, removed by the server", deviceTypes.get(), first, false, std::nullopt},
	};
	for (const AddCase& c : adds) {
		SCOPED_TRACE(c.title);
		message add = c.map->undoAddCommand(c.object, c.withNextId);
		EXPECT_EQ(add.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
		EXPECT_EQ(add.get<uint32_t>(zt::OBJ_ID), c.object->id);
		EXPECT_EQ(add.get<std::string>(zt::OBJ_NAME), c.object->name);
		EXPECT_EQ(add.has(zt::OBJ_NEXT_ID), c.nextId.has_value());
		if (c.nextId) {
			// Reached only if a next id is expected; for the last object this compares with BADID.
			EXPECT_EQ(add.get<uint32_t>(zt::OBJ_NEXT_ID), *c.nextId);
		}
	}

	message remove = AMsgMap::undoRemoveCommand(42);
	message expectedRemove = command(zt::CMD_REMOVEOBJ);
	expectedRemove.insert(zt::OBJ_ID, 42u);
	EXPECT_EQ(remove, expectedRemove);

	// Reads as "put second before first". A null neighbour, checked below, becomes BADID and
	// stands for the end.
	message move = AMsgMap::undoMoveCommand(second, first);
	message expectedMove = command(zt::CMD_MOVEOBJ);
	expectedMove.insert(zt::OBJ_ID, second->id);
	expectedMove.insert(zt::OBJ_NEXT_ID, first->id);
	EXPECT_EQ(move, expectedMove);
	EXPECT_EQ(AMsgMap::undoMoveCommand(second, nullptr).get<uint32_t>(zt::OBJ_NEXT_ID), BADID);
}

TEST_F(UndoTest, UndoOfARemovalRestoresTheObject)
{
	addDeviceType("a");
	DeviceType* b = addDeviceType("b");
	addDeviceType("c");
	// Taken before the removal, after which b must no longer be used; later lookups go by this id.
	uint32_t bId = b->id;
	b->url = "http://b";

	// By command: back in its place.
	EXPECT_FALSE(zt::isError(deviceTypes->cmdRemoveObj(command(zt::CMD_REMOVEOBJ), bId)));
	EXPECT_EQ(typeOrder(), (std::vector<std::string>{"a", "c"}));
	ASSERT_EQ(historyNames(), (std::vector<std::string>{"Device Type removed"}));
	// Copied out of the list, so the command stays valid independently of the record it came from.
	message inverse = history->undoList().back()->commandList().front();
	// Gives the replay a record to join, which takeRecord then discards, so that the add does not
	// file a step of its own.
	state.openRecord(new HistoryActionWork);
	EXPECT_FALSE(zt::isError(deviceTypes->cmdAddObj(inverse)));
	state.takeRecord();
	// The inverse named c as the next object, so b returns between a and c, with its old id and
	// url.
	EXPECT_EQ(typeOrder(), (std::vector<std::string>{"a", "b", "c"}));
	ASSERT_NE(deviceTypes->find(bId), nullptr);
	EXPECT_EQ(deviceTypes->find(bId)->url, "http://b");

	// By the server: back at the end.
	ref<HistoryActionWork> serverRecord(new HistoryActionWork);
	state.openRecord(serverRecord.get());
	// removeObj is not a command, and its inverse carries no next id. The add that replays it
	// therefore has no place to go to and appends: a, c, b.
	deviceTypes->removeObj(deviceTypes->find(bId));
	state.takeRecord();
	ASSERT_EQ(serverRecord->commands.size(), 1u);
	state.openRecord(new HistoryActionWork);
	EXPECT_FALSE(zt::isError(deviceTypes->cmdAddObj(serverRecord->commands.front())));
	state.takeRecord();
	EXPECT_EQ(typeOrder(), (std::vector<std::string>{"a", "c", "b"}));
	EXPECT_NE(deviceTypes->find(bId), nullptr);
}

}  // namespace
