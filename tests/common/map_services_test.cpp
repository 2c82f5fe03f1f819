// The server services as the maps reach them: what each does when none is
// given, that a given implementation receives the calls, and that a map uses
// the services it is handed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/maps/catalogue.h"
#include "common/maps/snmp_table_map.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/typed_map.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/support/recording_looper.h"

namespace {

// Carries the fixed id 9, the number under which the tests below register it and look it up.
class NumberedDevices : public TypedMsgMap<Device> {
public:
	NumberedDevices() { id = 9; }
};

using wardex::test::RecordingLooper;

class MapServicesTest : public ::testing::Test {
protected:
	Common common;
	// Has no service filled in, so calls on it take the default paths.
	MapServices none;
};

TEST_F(MapServicesTest, VerbOfEachCommand)
{
	struct Case {
		uint32_t command;
		const char* verb;
	};
	// The last three rows have no verb of their own and get the fallback "operated", which holds
	// for a known command such as CMD_GETOBJ as well as for bare numbers.
	const Case cases[] = {
		{zt::CMD_SETOBJ, "changed"},
		{zt::CMD_SET, "changed"},
		{zt::CMD_ADDOBJ, "added"},
		{zt::CMD_REMOVEOBJ, "removed"},
		{zt::CMD_MOVEOBJ, "moved"},
		{zt::CMD_GETOBJ, "operated"},
		{14, "operated"},
		{0, "operated"},
	};
	for (const Case& c : cases)
		EXPECT_STREQ(changeVerb(c.command), c.verb) << std::hex << c.command;
}

TEST_F(MapServicesTest, DefaultChangeLogLineGoesToTheChangeLogStream)
{
	// The device is never added to the map: writing the line takes just the map, the object and
	// the command.
	ref<NumberedDevices> devices(new NumberedDevices);
	ref<Device> router(new Device);
	router->name = "router1";
	zt::LogCapture log;

	none.logObjectChange(*devices, *router, zt::CMD_SETOBJ);
	none.logObjectChange(*devices, *router, 30);

	std::vector<std::string> expected{"Device router1 changed", "Device router1 operated"};
	EXPECT_EQ(log.lines(69), expected);
	EXPECT_EQ(log.lines(1), expected);
	// Both filters give the same two lines and the total is two, not four, so each line is written
	// once and is found under 69 as well as under 1.
	EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(MapServicesTest, GivenChangeLogReplacesTheDefaultLine)
{
	struct Recorder : ChangeLog {
		std::vector<std::string> calls;
		void write(const AMsgMap& map, const BaseObject& object, uint32_t command) override
		{
			// Puts map name, object name and verb into one string, so a single comparison checks
			// all three arguments.
			calls.push_back(map.name + "/" + object.name + "/" + changeVerb(command));
		}
	} recorder;
	ref<NumberedDevices> devices(new NumberedDevices);
	ref<Device> router(new Device);
	router->name = "router1";
	zt::LogCapture log;

	// Only the pointer is kept, so the recorder has to outlive the services. The fields not named
	// here stay unset and keep their defaults.
	MapServices services{.changeLog = &recorder};
	services.logObjectChange(*devices, *router, zt::CMD_REMOVEOBJ);
	EXPECT_EQ(recorder.calls, std::vector<std::string>{"Devices/router1/removed"});
	EXPECT_TRUE(log.lines().empty());

	// The default services still write their own line and the recorder hears nothing, so a given
	// change log belongs to one MapServices and not to the process.
	none.logObjectChange(*devices, *router, zt::CMD_ADDOBJ);
	EXPECT_EQ(recorder.calls.size(), 1u);
	EXPECT_EQ(log.lines(69), std::vector<std::string>{"Device router1 added"});
}

TEST_F(MapServicesTest, NotesRemovalReachesTheGivenRemover)
{
	struct Remover : NoteRemover {
		std::vector<uint32_t> ids;
		void removeForObject(uint32_t objectId) override { ids.push_back(objectId); }
	} remover;
	none.removeNotesForObject(10001);  // none given: nothing happens
	MapServices services{.noteRemover = &remover};
	services.removeNotesForObject(10002);
	// Comes after a remover was given to the other services and still must not reach it, hence the
	// single id in the list.
	none.removeNotesForObject(10003);
	EXPECT_EQ(remover.ids, std::vector<uint32_t>{10002});
}

TEST_F(MapServicesTest, UndoCallsReachTheGivenRecorder)
{
	// The three calls go into one list, so the comparison at the end also checks their order.
	struct Recorder : UndoRecorder {
		std::vector<std::string> calls;
		bool beginUndo(uint32_t mapId, const zt::message& request) override
		{
			calls.push_back(
				"begin " + std::to_string(mapId) + " " + std::to_string(request.get<uint32_t>(zt::SYS_COMMAND)));
			// The answer is handed on to the caller of services.beginUndo(), where false is what a
			// caller gets when there is no recorder.
			return true;
		}
		void recordUndo(uint32_t mapId, zt::message command) override
		{
			calls.push_back(
				"record " + std::to_string(mapId) + " " + std::to_string(command.get<uint32_t>(zt::OBJ_ID)));
		}
		void endUndo() override { calls.push_back("end"); }
	} recorder;
	zt::message request;
	request.insert(zt::SYS_COMMAND, zt::CMD_SETOBJ);
	zt::message inverse;
	inverse.insert(zt::OBJ_ID, 10001u);

	EXPECT_FALSE(none.beginUndo(9, request));  // none given: no undo at all
	// Both calls are allowed without a recorder and do nothing, so a caller need not ask first
	// whether undo exists.
	none.recordUndo(9, inverse);
	none.endUndo();

	MapServices services{.undoRecorder = &recorder};
	EXPECT_TRUE(services.beginUndo(9, request));
	services.recordUndo(9, inverse);
	services.endUndo();
	EXPECT_EQ(recorder.calls,
		(std::vector<std::string>{"begin 9 " + std::to_string(zt::CMD_SETOBJ), "record 9 10001", "end"}));
}

TEST_F(MapServicesTest, UndoQueueSizeComesFromTheSettings)
{
	struct Settings : ServerSettings {
		// Can be changed while the services are in use, which lets the test tell a value read on
		// each call from one copied at the start.
		uint32_t size = 3;
		uint32_t undoQueueSize() const override { return size; }
	} settings;
	EXPECT_EQ(none.undoQueueSize(), kDefaultUndoQueueSize);
	MapServices services{.settings = &settings};
	EXPECT_EQ(services.undoQueueSize(), 3u);
	settings.size = 0;
	// The new value shows at once, and 0 is passed on as a size of its own, not replaced by the
	// default.
	EXPECT_EQ(services.undoQueueSize(), 0u);
}

TEST_F(MapServicesTest, MapsWithSeparateServicesShareNothing)
{
	// The services hold the addresses of the ids and rows beside them, so a Side must stay where
	// it was made; that is why the loop below goes over pointers and not copies.
	struct Side {
		zt::Allocator ids{kFirstSharedId, kLastSharedId};
		MemoryRowStore rows;
		MapServices services{.sharedIds = &ids, .rows = &rows};
		ref<NumberedDevices> devices{new NumberedDevices};  // goes before its services
	} first, second;
	for (Side* side : {&first, &second}) {
		side->devices->setServices(side->services);
		ref<Device> device(new Device);
		device->name = "router";
		// Both maps get the first id because each draws from its own allocator; with a common one
		// the second map would get a later number.
		EXPECT_EQ(side->devices->add(device.get()), kFirstSharedId);  // each its own id range
	}
	ref<Device> more(new Device);
	// Adds to one side only, so the row counts of 1 and 2 show that neither store receives the
	// other's objects.
	second.devices->add(more.get());
	EXPECT_EQ(first.rows.size(), 1u);
	EXPECT_EQ(second.rows.size(), 2u);
	EXPECT_EQ(first.rows.row(kFirstSharedId).get<std::string>(zt::OBJ_NAME), "router");
}

TEST_F(MapServicesTest, MapsDrawIdsFromTheirServicesSharedAllocator)
{
	zt::Allocator& processWide = none.sharedIdAllocator();
	EXPECT_EQ(processWide.first(), kFirstSharedId);
	EXPECT_EQ(processWide.last(), kLastSharedId);
	// Even a temporary MapServices gives the same address, so the default allocator is shared by
	// all services that were given none.
	EXPECT_EQ(&MapServices{}.sharedIdAllocator(), &processWide);  // made once

	ref<NumberedDevices> devices(new NumberedDevices);
	// A map that was never handed any services uses the standalone ones, and through them the
	// process-wide allocator.
	EXPECT_EQ(&devices->services(), &standaloneMapServices());
	EXPECT_EQ(&devices->allocator(), &processWide);

	zt::Allocator given(kFirstSharedId, kLastSharedId);
	MapServices services{.sharedIds = &given};
	devices->setServices(services);
	// The map asks its present services for the allocator, so new services take effect at once on
	// a map that already exists.
	EXPECT_EQ(&devices->allocator(), &given);

	// A map with an allocator of its own keeps it whatever its services.
	auto own = std::make_unique<zt::Allocator>(1, 100);
	// The plain pointer is taken before the move, which leaves own empty.
	zt::Allocator* ownPtr = own.get();
	ref<AMsgMap> alone(new AMsgMap(std::move(own)));
	alone->setServices(services);
	EXPECT_EQ(&alone->allocator(), ownPtr);
	// devices was declared before given and services and is therefore destroyed after them, so it
	// must be taken back to the standalone services while those two still exist.
	devices->setServices(standaloneMapServices());
	alone->setServices(standaloneMapServices());
}

TEST_F(MapServicesTest, FindMapAsksTheDirectoryOrElseTheLooper)
{
	EXPECT_EQ(none.findMap(9), nullptr);  // no directory, no looper

	// Handlers keep their looper: it is made first so that it outlives them.
	RecordingLooper looper;
	// A handler that is no map: a lookup through the looper has to check the type and answer null
	// for number 12, not just find something registered.
	zt::Handler notAMap;
	ref<NumberedDevices> devices(new NumberedDevices);
	looper.addHandler(9, devices.get());
	looper.addHandler(12, &notAMap);
	// The same services found nothing before the looper was made, so the looper is looked up at
	// the time of the call.
	EXPECT_EQ(none.findMap(9), devices.get());
	EXPECT_EQ(none.findMap(12), nullptr);
	EXPECT_EQ(none.findMap(13), nullptr);

	struct Directory : MapDirectory {
		AMsgMap* only = nullptr;
		// Answers to 77 although the map's own id is 9, so a hit can only have come from the
		// directory.
		AMsgMap* findMap(uint32_t number) override { return number == 77 ? only : nullptr; }
	} directory;
	directory.only = devices.get();
	MapServices services{.directory = &directory};
	EXPECT_EQ(services.findMap(77), devices.get());
	EXPECT_EQ(services.findMap(9), nullptr);  // the directory decides alone
}

// What the server hands one catalogue reaches that catalogue's maps only: an
// outage keeper hears of the services its own catalogue removes, a refresher
// of the refreshes its own catalogue's SNMP tables are asked for.
TEST_F(MapServicesTest, TwoCataloguesDoNotSeeEachOthersServices)
{
	constexpr uint32_t kServicesNumber = 17;
	constexpr uint32_t kSnmpIpsNumber = 28;
	zt::LogCapture log;  // the change and undo lines of the removal
	struct Outages : OutageKeeper {
		void forgetService(uint32_t serviceId) override { forgotten.push_back(serviceId); }
		std::vector<uint32_t> forgotten;
	};
	struct Refresher : SnmpRefreshService {
		void handleRequest(SnmpTableDesc& table, const zt::message&) override { tables.push_back(&table); }
		std::vector<SnmpTableDesc*> tables;
	};
	// The catalogue is given the addresses of the four members above it, so they must be declared
	// first: they are then made before it and destroyed after it.
	struct Side {
		zt::Allocator ids{kFirstSharedId, kLastSharedId};
		MemoryRowStore rows;
		Outages outages;
		Refresher refresher;
		MapCatalogue catalogue{nullptr, nullptr,
			MapServices{.sharedIds = &ids, .rows = &rows, .outages = &outages, .snmpRefresher = &refresher}};
	} first, second;

	AMsgMap& services = *first.catalogue.findMap(kServicesNumber);
	// The map makes the object itself, so it has the type this map expects without the test naming
	// it.
	ref<BaseObject> service(services.newObject());
	service->name = "ping @ gw";
	uint32_t id = services.add(service.get());
	zt::message remove;
	remove.insert(zt::OBJ_ID, id);
	// The command is called on the map directly, with no looper in between; the keeper must have
	// heard of the service by the time it returns.
	ASSERT_FALSE(zt::isError(services.cmdRemoveObj(maptest::request(zt::CMD_REMOVEOBJ, remove), id)));
	EXPECT_EQ(first.outages.forgotten, std::vector<uint32_t>{id});
	EXPECT_TRUE(second.outages.forgotten.empty());

	// The refresh goes to the second catalogue while the removal went to the first, so each check
	// for silence is made on a side whose counterpart did receive a call.
	AMsgMap* ips = second.catalogue.findMap(kSnmpIpsNumber);
	zt::message refresh;
	// The address is in network order: 0x0100007f stands for 127.0.0.1.
	refresh.insert(SNMP_REFRESH_ADDRESS, zt::Be32{0x0100007f});
	refresh.insert(SNMP_REFRESH_PROFILE, BADID);
	ASSERT_FALSE(zt::isError(ips->handleCmd(maptest::request(SNMP_CMD_REFRESH, refresh))));
	ASSERT_EQ(second.refresher.tables.size(), 1u);
	// The refresher sees the table as an SnmpTableDesc and the test holds it as an AMsgMap. The
	// cast turns one view of the object into the other, and would give null, failing the check, if
	// the map were no SNMP table.
	EXPECT_EQ(second.refresher.tables[0], dynamic_cast<SnmpTableDesc*>(ips));
	EXPECT_TRUE(first.refresher.tables.empty());
}

}  // namespace
