// Loading the object table at enable, on real database files made before the
// server starts: rows that belong nowhere or are damaged are deleted, a row
// of a newer build stops the load without deleting anything, and a schema-1
// table is converted in place with its old element lists.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "base/object/base_object.h"
#include "base/object/registry.h"
#include "platform/courier/errors.h"
#include "server/core/old_rows.h"
#include "server/core/server.h"
#include "server/db/database.h"
#include "server/files/filetool.h"
#include "server/monitor/device_work.h"
#include "server/monitor/service_work.h"
#include "tests/server/app/app_fixture.h"

namespace apptest {
namespace {

using zt::message;

constexpr uint32_t kElements = 74;

// A database file made with the SQLite library before the server opens it.
class File {
public:
	explicit File(const std::string& path)
	{
		createDirectoryParents(path.substr(0, path.rfind('/')));
		EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
	}
	~File() { sqlite3_close(db_); }
	void exec(const std::string& sql)
	{
		EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
	}
	void row(uint32_t id, const std::string& blob)
	{
		sqlite3_stmt* stmt = nullptr;
		ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO objs VALUES(?1, ?2);", -1, &stmt, nullptr), SQLITE_OK);
		sqlite3_bind_int64(stmt, 1, id);
		sqlite3_bind_blob(stmt, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
		EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
		sqlite3_finalize(stmt);
	}
	int64_t number(const std::string& sql)
	{
		sqlite3_stmt* stmt = nullptr;
		EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
		int64_t n = -1;
		if (sqlite3_step(stmt) == SQLITE_ROW)
			n = sqlite3_column_int64(stmt, 0);
		sqlite3_finalize(stmt);
		return n;
	}

private:
	sqlite3* db_ = nullptr;
};

std::string groupRow(uint32_t path0, uint32_t id, const std::string& name, std::vector<uint32_t> more = {})
{
	message m;
	std::vector<uint32_t> path{path0};
	path.insert(path.end(), more.begin(), more.end());
	m.insert_vector(zt::SYS_TO, path);
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::OBJ_NAME, name);
	return m.flatten();
}

using OldRows = std::vector<std::pair<uint32_t, OldMessageDBObject::Fields>>;

// A u64 in the byte form the store gives a u64 field: eight bytes, little-endian.
std::string oldU64(uint64_t value) { return oldU32(uint32_t(value)) + oldU32(uint32_t(value >> 32)); }

class LoadTest : public AppFixture {
protected:
	std::string dbPath() const { return dataDir() + "/wardex.db"; }
	// A file of schema version 1: the rows written by the database layer's
	// old row object through a write transaction, the version set after.
	void writeOldRows(const OldRows& rows)
	{
		ASSERT_TRUE(createDirectoryParents(dataDir()));
		ServerDatabase database;
		ASSERT_TRUE(database.open(dataDir()));
		for (const auto& [id, fields] : rows) {
			OldMessageDBObject row;
			std::string error;
			ASSERT_TRUE(row.assign(id, fields, error)) << error;
			DBTransactionParams& program = database.writeTransaction()->params;
			DBTransaction::addStatement(program, uint8_t(database.insertObjectStatement()), dbprog::kNoOutput);
			DBTransaction::bindObject(program, row);
		}
		database.close();
		File(dbPath()).exec("PRAGMA user_version=1;");
	}
	message get(uint32_t map, uint32_t id)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		return looper->call({map}, zt::CMD_GETOBJ, m);
	}
};

TEST_F(LoadTest, RowsThatBelongNowhereAreDeletedAndTheRestLoaded)
{
	{
		File file(dbPath());
		file.exec("CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2;");
		file.row(20000, groupRow(kDeviceGroups, 20000, "kept"));
		file.row(20001, groupRow(kDeviceGroups, 20001, "two hops", {5}));
		file.row(20002, groupRow(kDeviceGroups, 29999, "id mismatch"));
		file.row(20003, groupRow(999, 20003, "no such map"));
		file.row(20004, groupRow(1, 20004, "the root"));
		file.row(20005, std::string("\x01\x07", 2));  // cut short
	}
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	EXPECT_EQ(get(kDeviceGroups, 20000).get<std::string>(zt::OBJ_NAME), "kept");
	EXPECT_EQ(zt::getError(get(kDeviceGroups, 20001)), zt::ERR_NOT_FOUND);
	apply(false, "data");
	File file(dbPath());
	EXPECT_EQ(file.number("SELECT count(*) FROM objs WHERE id >= 20001 AND id <= 20005;"), 0);
	EXPECT_EQ(file.number("SELECT count(*) FROM objs WHERE id = 20000;"), 1);
	EXPECT_EQ(file.number("SELECT count(*) FROM sqlite_master WHERE name LIKE 'chart_values_%';"), 4)
		<< "tables an older file lacks are made";
}

// The rows of a store come grouped by map, and each row is read into an
// object of the map before it; rows whose map changes, damaged rows and rows
// of no map between them must each still find their own map or be deleted.
TEST_F(LoadTest, RowsOfMapsInTurnLoadIntoTheirOwnMaps)
{
	std::string damaged = groupRow(kDeviceGroups, 20004, "damaged");
	damaged.pop_back();  // the name cut short
	{
		File file(dbPath());
		file.exec("CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2;");
		file.row(20000, groupRow(kNetMaps, 20000, "map one"));
		file.row(20001, groupRow(kDeviceGroups, 20001, "group one"));
		file.row(20002, groupRow(kNetMaps, 20002, "map two"));
		file.row(20003, groupRow(kDeviceGroups, 20003, "group two"));
		file.row(20004, damaged);
		file.row(20005, groupRow(999, 20005, "no such map"));
		file.row(20006, groupRow(kDeviceGroups, 20006, "group three"));
		file.row(20007, groupRow(kDeviceGroups, 29999, "id mismatch"));
		file.row(20008, groupRow(kNetMaps, 20008, "map three"));
	}
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	for (auto [map, id, name] : {std::tuple{kNetMaps, 20000u, "map one"}, {kDeviceGroups, 20001u, "group one"},
			 {kNetMaps, 20002u, "map two"}, {kDeviceGroups, 20003u, "group two"},
			 {kDeviceGroups, 20006u, "group three"}, {kNetMaps, 20008u, "map three"}})
		EXPECT_EQ(get(map, id).get<std::string>(zt::OBJ_NAME), name) << id;
	apply(false, "data");
	File file(dbPath());
	EXPECT_EQ(file.number("SELECT count(*) FROM objs WHERE id IN (20004, 20005, 20007);"), 0);
	EXPECT_EQ(file.number("SELECT count(*) FROM objs WHERE id >= 20000 AND id <= 20008;"), 6);
}

TEST_F(LoadTest, RowOfANewerBuildStopsTheLoadAndDeletesNothing)
{
	std::string newer = groupRow(kDeviceGroups, 20001, "future");
	newer[0] = char(zt::message::kFlatVersion + 1);
	{
		File file(dbPath());
		file.exec("CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2;");
		file.row(20000, groupRow(kDeviceGroups, 20000, "kept"));
		file.row(20001, newer);
		file.row(20002, groupRow(999, 20002, "no such map"));
	}
	apply(true, "data");
	EXPECT_EQ(state(), "applying settings: enabling: cannot read database");
	EXPECT_TRUE(app->serverExists());
	EXPECT_FALSE(app->serverStarted());
	EXPECT_EQ(zt::getErrorText(get(kDeviceGroups, 20000)), kDisabledText) << "a server not started serves nobody";
	apply(false, "data");
	File file(dbPath());
	EXPECT_EQ(file.number("SELECT count(*) FROM objs;"), 3);
}

TEST_F(LoadTest, SchemaOneTableIsConvertedWithItsElementLists)
{
	const uint32_t map = 20000, list = 5000, element = 20001, orphan = 20002;
	writeOldRows({
		{list, {{"sys-type", "1"}, {"sys-id", oldU32(list)}}},
		{map,
			{{"sys-type", "10"}, {"sys-id", oldU32(map)}, {"sys-name", "old map"},
				{"elementsID", std::to_string(list)}}},
		{element, {{"sys-type", std::to_string(list)}, {"sys-id", oldU32(element)}, {"sys-name", "old element"}}},
		{orphan, {{"sys-type", "6000"}, {"sys-id", oldU32(orphan)}}},
	});
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	EXPECT_EQ(get(kNetMaps, map).get<std::string>(zt::OBJ_NAME), "old map");
	message e = get(kElements, element);
	EXPECT_EQ(e.get<std::string>(zt::OBJ_NAME), "old element");
	EXPECT_EQ(e.get<uint32_t>(0x105dc0), map) << "mapID names the owner of the old list";
	apply(false, "data");

	File file(dbPath());
	EXPECT_EQ(file.number("PRAGMA user_version;"), 2);
	EXPECT_EQ(file.number("SELECT count(*) FROM objs WHERE id IN (5000, 20002);"), 0);
	EXPECT_EQ(file.number("SELECT count(*) FROM objs WHERE id IN (20000, 20001);"), 2);
}

// Rows written in the old form come back through the migration as objects
// whose fields hold the very bytes written, whatever the field's kind.
TEST_F(LoadTest, OldRowsComeBackAsTheObjectsWritten)
{
	const uint32_t kLinkTypes = 34;
	const OldRows rows = {
		{20000,
			{{"sys-type", std::to_string(kDeviceGroups)}, {"sys-id", oldU32(20000)}, {"sys-name", "lab"},
				{"deviceIDs", oldU32(10) + oldU32(11)}}},
		{20001,
			{{"sys-type", std::to_string(kDeviceGroups)}, {"sys-id", oldU32(20001)},
				{"sys-name", "h\xc3\xa9ll\xc3\xb6 \"quoted\""}, {"deviceIDs", ""}}},
		{20002,
			{{"sys-type", std::to_string(kLinkTypes)}, {"sys-id", oldU32(20002)}, {"sys-name", "fibre"},
				{"style", oldU32(2)}, {"thickness", oldU32(8)}, {"snmpSpeed", oldU64(10000000000)}}},
	};
	writeOldRows(rows);
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	for (const auto& [id, fields] : rows) {
		SCOPED_TRACE(id);
		AMsgMap* map = app->server()->findMap(oldNumber(fields, "sys-type").value_or(0));
		ASSERT_NE(map, nullptr);
		BaseObject* object = map->find(id);
		ASSERT_NE(object, nullptr);
		for (const auto& [name, bytes] : fields) {
			if (name == "sys-type")
				continue;  // names the map, not a field
			const ObjectProperty* field = object->getInterface()->findProperty(name);
			ASSERT_NE(field, nullptr) << name;
			EXPECT_EQ(field->toBytes(object), bytes) << name;
		}
	}
}

AMsgMap* mapOf(App& app, TypeIndex type) { return app.server()->findMap(typeInterface(type)->number()); }

// A new object of the map's own kind (its runtime type in the server).
template <class T>
ref<T> made(App& app, TypeIndex type)
{
	return ref<T>(static_cast<T*>(mapOf(app, type)->newObject()));
}

// Stores an object the way the server's own additions do; its id.
uint32_t stored(App& app, TypeIndex type, BaseObject* object)
{
	AMsgMap* map = mapOf(app, type);
	uint32_t id = map->add(object);
	map->storeObj(object);
	return id;
}

// Each service loaded finds its device (and is counted there, and takes
// the device's probe interval, or its map's where the device has none), its
// probe and its data source, its device is on the
// network map its element names, and its first probe is scheduled. Three
// maps, devices spread over them (every other one with an interval of its
// own), two services a device.
TEST_F(LoadTest, LoadedServicesAreWiredToTheirDevicesMapsAndSources)
{
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	const uint32_t intervals[] = {40, 50, 60};
	std::vector<uint32_t> maps;
	for (uint32_t interval : intervals) {
		auto map = made<NetworkMap>(*app, TypeIndex::NetworkMap);
		map->name = "map " + std::to_string(interval);
		map->probeInterval = interval;
		maps.push_back(stored(*app, TypeIndex::NetworkMap, map.get()));
	}
	AMsgMap* probes = mapOf(*app, TypeIndex::Probe);
	const uint32_t probeIds[] = {probes->findByName("ping")->id, probes->findByName("http")->id};
	std::map<uint32_t, uint32_t> mapOfDevice, intervalOfDevice, mapIntervalOfDevice;
	for (uint32_t i = 0; i < 9; i++) {
		auto device = made<Device>(*app, TypeIndex::Device);
		device->name = "dev" + std::to_string(i);
		device->addresses = {0x7f000001u + i};
		device->probeInterval = i % 2 ? 70 + i : 0;
		uint32_t deviceId = stored(*app, TypeIndex::Device, device.get());
		mapOfDevice[deviceId] = maps[i % 3];
		intervalOfDevice[deviceId] = device->probeInterval;
		mapIntervalOfDevice[deviceId] = intervals[i % 3];
		auto element = made<NetworkMapElement>(*app, TypeIndex::NetworkMapElement);
		element->mapID = maps[i % 3];
		element->itemID = deviceId;
		// As the element's own addition leaves the device: it lists the element.
		device->netMapIDs = {element->mapID};
		device->netMapElementIDs = {stored(*app, TypeIndex::NetworkMapElement, element.get())};
		mapOf(*app, TypeIndex::Device)->storeObj(device.get());
		for (uint32_t probeId : probeIds) {
			auto service = made<Service>(*app, TypeIndex::Service);
			service->deviceID = deviceId;
			service->probeID = probeId;
			auto source = made<DataSource>(*app, TypeIndex::DataSource);
			source->name = "source of " + device->name;
			service->dataSourceID = stored(*app, TypeIndex::DataSource, source.get());
			stored(*app, TypeIndex::Service, service.get());
		}
	}
	apply(false, "data");
	apply(true, "data");
	ASSERT_EQ(state(), "running");

	AMsgMap* services = mapOf(*app, TypeIndex::Service);
	AMsgMap* devices = mapOf(*app, TypeIndex::Device);
	AMsgMap* sources = mapOf(*app, TypeIndex::DataSource);
	ASSERT_EQ(services->objectCount(), 18u);
	for (BaseObject* o = services->next(nullptr); o; o = services->next(o)) {
		auto* service = dynamic_cast<ServiceWork*>(o);
		ASSERT_TRUE(service);
		SCOPED_TRACE(service->id);
		ASSERT_TRUE(service->device);
		EXPECT_EQ(service->device.get(), devices->find(service->deviceID));
		EXPECT_EQ(std::count(service->device->services.begin(), service->device->services.end(), service), 1);
		EXPECT_EQ(service->device->servicesCount, 2u);
		ASSERT_TRUE(service->probe);
		EXPECT_EQ(service->probe->id, service->probeID);
		ASSERT_TRUE(service->dataSource);
		EXPECT_EQ(service->dataSource.get(), sources->find(service->dataSourceID));
		EXPECT_EQ(service->dataSource->ownerID, service->id);
		EXPECT_EQ(service->device->netMapIDs, std::vector<uint32_t>{mapOfDevice[service->deviceID]});
		uint32_t own = intervalOfDevice[service->deviceID];
		EXPECT_EQ(service->effectiveInterval, own ? own : mapIntervalOfDevice[service->deviceID]);
		EXPECT_TRUE(service->probeTimer.isActive()) << "the first probe is scheduled";
	}
}

// Stored services in no order of their devices, on devices whose ids lie far
// apart and beside one that names no device: each device lists its own in id
// order, and the one without a device is dropped.
TEST_F(LoadTest, ServicesAreListedOnTheirDevicesWhateverTheirIds)
{
	const uint32_t near = 20000, next = 20001, far = 20100, none = 19000;
	const std::map<uint32_t, uint32_t> deviceOfService{{20010, far}, {20011, near}, {20012, far}, {20013, next},
		{20014, none}, {20015, near}};
	// A first start makes the store and registers the types whose keys the rows use.
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	const uint32_t deviceKey = key(TypeIndex::Service, "deviceID");
	apply(false, "data");
	{
		File file(dbPath());
		for (uint32_t device : {near, next, far})
			file.row(device, groupRow(kDevices, device, "device " + std::to_string(device)));
		for (const auto& [service, device] : deviceOfService) {
			message m;
			m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kServices});
			m.insert(zt::OBJ_ID, service);
			m.insert(deviceKey, device);
			file.row(service, m.flatten());
		}
	}
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	const std::map<uint32_t, std::vector<uint32_t>> expected{{near, {20011, 20015}}, {next, {20013}},
		{far, {20010, 20012}}};
	AMsgMap* devices = mapOf(*app, TypeIndex::Device);
	for (const auto& [id, services] : expected) {
		auto* device = dynamic_cast<DeviceWork*>(devices->find(id));
		ASSERT_TRUE(device) << id;
		std::vector<uint32_t> listed;
		for (const ref<ServiceWork>& service : device->services)
			listed.push_back(service->id);
		EXPECT_EQ(listed, services) << id;
		EXPECT_EQ(device->servicesCount, services.size()) << id;
	}
	EXPECT_EQ(mapOf(*app, TypeIndex::Service)->find(20014), nullptr);
}

TEST(OldRows, EntriesUpToTheFirstThatDoesNotFit)
{
	std::string blob = oldRecord("a", "1") + oldRecord("b", "22") + oldRecord("a", "3");
	OldAttributes whole = parseOldRow(blob);
	EXPECT_EQ(whole.size(), 2u);
	EXPECT_EQ(whole["a"], "3") << "a later entry replaces the earlier";
	std::string cut = oldRecord("x", "1") + oldRecord("y", "long value");
	cut.resize(cut.size() - 3);
	OldAttributes part = parseOldRow(cut);
	EXPECT_EQ(part.size(), 1u);
	EXPECT_EQ(part["x"], "1");
	EXPECT_TRUE(parseOldRow("").empty());
	EXPECT_TRUE(parseOldRow(std::string("\x05", 1)).empty());
}

TEST(OldRows, NumbersAsTextOrFourBytes)
{
	OldAttributes a{{"t", "5000"}, {"b", oldU32(70000)}, {"bad", "x"}, {"big", "99999999999"}};
	EXPECT_EQ(oldNumber(a, "t"), 5000u);
	EXPECT_EQ(oldNumber(a, "b"), 70000u);
	EXPECT_FALSE(oldNumber(a, "bad"));
	EXPECT_FALSE(oldNumber(a, "big"));
	EXPECT_FALSE(oldNumber(a, "missing"));
}

}  // namespace
}  // namespace apptest
