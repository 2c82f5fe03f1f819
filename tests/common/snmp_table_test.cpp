// The SNMP-table layer: each map's table description against its MIB table,
// the row operations the refresher calls, and how clients see the rows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/maps/snmp_maps.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"

namespace {

using zt::message;

const std::vector<uint32_t> kMib2 = {1, 3, 6, 1, 2, 1};
const std::vector<uint32_t> kMaker = {1, 3, 6, 1, 4, 1, kMakerEnterpriseNumber};

// The arc is taken by value, so the shared prefixes stay as they are.
std::vector<uint32_t> under(std::vector<uint32_t> arc, std::initializer_list<uint32_t> rest)
{
	arc.insert(arc.end(), rest);
	return arc;
}

// What a map is, besides its table.
struct MapCase {
	// Makes a new map at each call; the caller takes it into a ref, which then owns it.
	std::function<AMsgMap*()> make;
	std::string name;
	uint32_t number;
	uint32_t notifyMask;
	std::vector<uint32_t> baseOid;
	size_t columns;
	// Differs from the count where a table skips column numbers: the wireless stations describe 6
	// columns, of which the last is number 7.
	uint32_t lastColumn;
	// The fields described as parts of a row's index, in order; empty for the tables whose
	// description names none.
	std::vector<SnmpColumn> index;
};

const std::vector<MapCase>& mapCases()
{
	static const std::vector<MapCase> cases = {
		{[] { return new SnmpInterfaces; }, "Snmp Interfaces", 27, 0x20007, under(kMib2, {2, 2, 1}), 22, 22, {}},
		{[] { return new SnmpIps; }, "Snmp Ips", 28, 7, under(kMib2, {4, 20, 1}), 5, 5, {}},
		{[] { return new SnmpRoutes; }, "Snmp Routes", 29, 7, under(kMib2, {4, 21, 1}), 13, 13, {}},
		{[] { return new SnmpArps; }, "Snmp Arps", 30, 7, under(kMib2, {4, 22, 1}), 4, 4, {}},
		{[] { return new SnmpBridgeFdbEntrys; }, "Snmp Bridge Fdb Entrys", 32, 7, under(kMib2, {17, 4, 3, 1}), 3, 3,
			{}},
		{[] { return new SnmpStorages; }, "Snmp Storages", 35, 7, under(kMib2, {25, 2, 3, 1}), 7, 7, {}},
		{[] { return new SnmpCpus; }, "Snmp Cpus", 36, 7, under(kMib2, {25, 3, 3, 1}), 2, 2, {}},
		{[] { return new SnmpWirelessStations; }, "Snmp Wireless Stations", 37, 7, under(kMaker, {1, 1, 1, 1, 1}), 6, 7,
			{{1, SNMP_INTEGER, "idx", kNoFixedLength}}},
		{[] { return new SnmpRegistrationTableEntrys; }, "Snmp Registration Table Entrys", 38, 7,
			under(kMaker, {1, 1, 1, 2, 1}), 7, 9,
			{{1, SNMP_OCTET_STRING, "mac", 6}, {1, SNMP_INTEGER, "iface", kNoFixedLength}}},
		{[] { return new SnmpQueues; }, "Snmp Queues", 39, 7, under(kMaker, {1, 1, 2, 1, 1}), 10, 11, {}},
		{[] { return new SnmpDhcpLeases; }, "Snmp Dhcp Leases", 63, 7, under(kMib2, {9999, 1, 1, 6, 4, 1}), 11, 11, {}},
	};
	return cases;
}

// The message kinds a value of an SNMP kind can land in.
bool fits(uint32_t snmpKind, MsgKind field)
{
	// Numbers may land in a 32-bit or a 64-bit field, and octets in text or raw bytes. A kind not
	// listed fits nothing, so a table that starts to use a new one fails the test until it is
	// added here.
	switch (snmpKind) {
	case SNMP_INTEGER:
	case SNMP_COUNTER32:
	case SNMP_GAUGE32:
	case SNMP_TIME_TICKS:
	case SNMP_UNSIGNED32:
		return field == MsgKind::U32 || field == MsgKind::U64;
	case SNMP_OCTET_STRING:
		return field == MsgKind::String || field == MsgKind::Raw;
	case SNMP_OID:
		return field == MsgKind::U32Array;
	case SNMP_IP_ADDRESS:
		return field == MsgKind::Be32;
	default:
		return false;
	}
}

// The message key of a field of a schema type.
uint32_t keyOf(TypeIndex type, const char* field) { return typeInterface(type)->findProperty(field)->key; }

class SnmpTableTest : public maptest::MapTest {};

TEST_F(SnmpTableTest, EachMapDescribesItsTable)
{
	for (const MapCase& c : mapCases()) {
		ref<AMsgMap> map(c.make());
		// A map is its own table description, so the cast goes across from the map type to the
		// interface the refresher works with.
		auto* desc = dynamic_cast<SnmpTableDesc*>(map.get());
		ASSERT_NE(desc, nullptr) << c.name;
		EXPECT_EQ(map->name, c.name);
		ref<BaseObject> row(map->newObject());
		ASSERT_NE(dynamic_cast<SnmpObject*>(row.get()), nullptr) << c.name;
		const ObjectInterface* iface = row->getInterface();
		EXPECT_EQ(iface->number(), c.number) << c.name;
		EXPECT_EQ(map->notifyMask, c.notifyMask) << c.name;
		EXPECT_FALSE(map->ordered);
		EXPECT_FALSE(map->logsChanges() || map->hasNotes() || map->isPersistent()) << c.name;

		EXPECT_EQ(desc->baseOid(), c.baseOid) << c.name;
		EXPECT_EQ(desc->indexParts(), c.index) << c.name;
		ASSERT_EQ(desc->columns().size(), c.columns) << c.name;
		EXPECT_EQ(desc->columns().back().column, c.lastColumn) << c.name;
		// Starting at 0 also rules out a column numbered 0, and the strict comparison rules out
		// duplicates.
		uint32_t previous = 0;
		for (const SnmpColumn& column : desc->columns()) {
			EXPECT_GT(column.column, previous) << c.name << " columns ascend";
			previous = column.column;
			EXPECT_EQ(column.fixedLength, kNoFixedLength);
			// Compares addresses: the lookup must return the description's own entry and not
			// merely an equal one.
			EXPECT_EQ(desc->column(column.column), &column);
		}
		EXPECT_EQ(desc->column(c.lastColumn + 1), nullptr);

		// Every target is a field of the row type that can hold the value.
		// Two fields keep what the device sends in a form of their own: the
		// broadcast bit of an address row is an integer kept in an address
		// field, and a lease's range is an address kept as a plain number.
		std::vector<SnmpColumn> all = desc->indexParts();
		all.insert(all.end(), desc->columns().begin(), desc->columns().end());
		for (const SnmpColumn& column : all) {
			const ObjectProperty* field = iface->findProperty(column.field);
			ASSERT_NE(field, nullptr) << c.name << "." << column.field;
			bool special = (c.number == 28 && column.field == "broadcast") ||
				(c.number == 63 && column.field == "range");
			// The two exceptions are expected not to fit, so the test also fails if one of them
			// becomes an ordinary field and the exception is left behind.
			EXPECT_EQ(fits(column.kind, field->kind), !special) << c.name << "." << column.field;
		}
	}
}

TEST_F(SnmpTableTest, InterfaceSpeedIsAGaugeIntoTheWideField)
{
	ref<SnmpInterfaces> interfaces(served(new SnmpInterfaces));
	const SnmpColumn* speed = interfaces->column(5);
	ASSERT_NE(speed, nullptr);
	EXPECT_EQ(*speed, (SnmpColumn{5, SNMP_GAUGE32, "speed", kNoFixedLength}));
	EXPECT_EQ(*interfaces->column(2), (SnmpColumn{2, SNMP_OCTET_STRING, "sys-name", kNoFixedLength}));
	EXPECT_EQ(*interfaces->column(22), (SnmpColumn{22, SNMP_OID, "mediaOid", kNoFixedLength}));
}

TEST_F(SnmpTableTest, StorageRowsDeriveTheirSizesAsFullProducts)
{
	ref<SnmpStorages> storages(served(new SnmpStorages));
	ref<BaseObject> object(storages->newObject());
	auto* row = dynamic_cast<SnmpStorage*>(object.get());
	ASSERT_NE(row, nullptr);
	EXPECT_EQ(row->idx, BADID);
	row->allocationUnits = 4096;
	// 4096 * 0x80000000 is 2^43, whose low 32 bits are all zero, so a product computed in 32 bits
	// would come out as 0. The used size is 4096 * 3 = 12288.
	row->size = 0x80000000;
	row->used = 3;
	// The byte sizes are derived here from the three fields above, so it has to be called after
	// they are set.
	row->rowCompleted();
	EXPECT_EQ(row->sizeBytes, 4096ull * 0x80000000ull);
	EXPECT_EQ(row->usedBytes, 12288u);
}

// A map on a looper, for the requests clients send.
class SnmpRowsTest : public maptest::MapTest {
protected:
	SnmpRowsTest()
	{
		ips->id = 28;
		looper.addHandler(28, ips.get());
		ips->init();
	}

	SnmpIp* newRow(uint32_t ifIndex)
	{
		auto* row = static_cast<SnmpIp*>(desc().newObject());
		row->ifIndex = ifIndex;
		row->oid = {10, 0, 0, ifIndex};
		return row;
	}
	// Row operations are called through the description type, as the refresher sees the map.
	SnmpTableDesc& desc() { return *ips; }

	maptest::RecordingLooper looper;  // outlives the map
	ref<SnmpIps> ips{served(new SnmpIps)};
};

TEST_F(SnmpRowsTest, RowOperationsAreOrdinaryMapChanges)
{
	// Recording has to be on before the changes, or the empty list checked at the end would prove
	// nothing.
	recordUndo();
	std::vector<std::pair<uint32_t, uint32_t>> events;
	// The id is noted when the event arrives, because a removed row has its id reset to BADID.
	ref<ListenerRecord> listening = ips->addListener(
		[&](uint32_t event, BaseObject* object) { events.emplace_back(event, object->id); });
	// This ref keeps the row alive after the map lets go of it, so its id can still be read.
	ref<SnmpIp> row(newRow(3));
	uint32_t id = desc().addObject(row.get());
	EXPECT_GE(id, kFirstSharedId);
	EXPECT_EQ(ips->find(id), row.get());
	row->reasmMaxSize = 1500;
	desc().changeObject(row.get());
	desc().removeObject(row.get());
	EXPECT_EQ(ips->find(id), nullptr);
	EXPECT_EQ(row->id, BADID);
	EXPECT_EQ(events,
		(std::vector<std::pair<uint32_t, uint32_t>>{{LISTEN_ADDED, id}, {LISTEN_CHANGED, id}, {LISTEN_REMOVED, id}}));
	EXPECT_EQ(rows.size(), 0u) << "rows are never stored";
	EXPECT_TRUE(undo.events.empty()) << "nor undone";
}

TEST_F(SnmpRowsTest, ClientsChangeRowsFreelyButCannotMoveOrCommandThem)
{
	recordUndo();
	const uint32_t ifIndex = keyOf(TypeIndex::SnmpIp, "ifIndex");
	message add;
	add.insert(ifIndex, 7u);
	message added = looper.call({28}, zt::CMD_ADDOBJ, add);
	ASSERT_FALSE(zt::isError(added)) << zt::getErrorText(added);
	uint32_t id = added.get<uint32_t>(zt::OBJ_ID);
	ASSERT_NE(ips->find(id), nullptr);
	EXPECT_EQ(ips->find(id)->ifIndex, 7u);

	message set;
	set.insert(zt::OBJ_ID, id);
	set.insert(ifIndex, 8u);
	EXPECT_FALSE(zt::isError(looper.call({28}, zt::CMD_SETOBJ, set)));
	EXPECT_EQ(ips->find(id)->ifIndex, 8u);

	message byId;
	byId.insert(zt::OBJ_ID, id);
	EXPECT_EQ(zt::getErrorText(looper.call({28}, zt::CMD_MOVEOBJ, byId)),
		objectError(ips.get(), "cannot move in unordered list"));
	// No row command has the number 31. The expected text is built from the row itself, so the row
	// must still be there and the removal comes last.
	EXPECT_EQ(zt::getErrorText(looper.call({28}, 31, byId)),
		objectError(ips.get(), "doCmd " + ips->find(id)->describe() + " cmd:31 not implemented"));

	EXPECT_FALSE(zt::isError(looper.call({28}, zt::CMD_REMOVEOBJ, byId)));
	EXPECT_EQ(ips->find(id), nullptr);
	EXPECT_TRUE(undo.events.empty());
	EXPECT_TRUE(changeLog.lines.empty());
}

TEST_F(SnmpRowsTest, RefreshIsAnsweredAtOnceWithReadPermission)
{
	// Stands in for the refresher and notes which table was to be refreshed and for which address.
	struct Refresher : SnmpRefreshService {
		void handleRequest(SnmpTableDesc& table, const message& request) override
		{
			tables.push_back(&table);
			addresses.push_back(request.get<zt::Be32>(SNMP_REFRESH_ADDRESS).value);
		}
		std::vector<SnmpTableDesc*> tables;
		std::vector<uint32_t> addresses;
	} refresher;

	message ask;
	ask.insert(SNMP_REFRESH_ADDRESS, zt::Be32{0x0100007f});
	ask.insert(SNMP_REFRESH_PROFILE, BADID);
	EXPECT_EQ(ips->getPolicies().required(SNMP_CMD_REFRESH), zt::PERM_READ);
	message reply = looper.call({28}, SNMP_CMD_REFRESH, ask, zt::PERM_READ);
	EXPECT_FALSE(zt::isError(reply));
	EXPECT_TRUE(zt::withoutSystemFields(reply).empty()) << "no refresher installed: answered all the same";

	// The map was made before the refresher was set, so the service is looked up when a request
	// arrives and not once at the start.
	mapServices.snmpRefresher = &refresher;
	reply = looper.call({28}, SNMP_CMD_REFRESH, ask, zt::PERM_READ);
	// The refresher is a local of this test while the services belong to the fixture, so the
	// pointer is cleared before the refresher goes away.
	mapServices.snmpRefresher = nullptr;
	EXPECT_FALSE(zt::isError(reply));
	EXPECT_TRUE(zt::withoutSystemFields(reply).empty());
	ASSERT_EQ(refresher.tables.size(), 1u);
	EXPECT_EQ(refresher.tables[0], &desc());
	EXPECT_EQ(refresher.addresses[0], 0x0100007fu);

	// Reading is all that a refresh requires, but a requester with no rights at all is still
	// refused.
	EXPECT_EQ(zt::getError(looper.call({28}, SNMP_CMD_REFRESH, ask, 0)), zt::ERR_NOT_PERMITTED);
}

TEST_F(SnmpRowsTest, StopDropsTheDeviceTablesButKeepsTheRows)
{
	// Counts its own destruction through a pointer to the test's counter, which shows that a table
	// is really freed and not just dropped from the list.
	struct Counted : SnmpDeviceTable {
		explicit Counted(int* gone) : gone(gone) {}
		~Counted() override { ++*gone; }
		int* gone;
	};
	int gone = 0;
	desc().deviceTables()[{BADID, 0x0100007f}] = std::make_unique<Counted>(&gone);
	desc().deviceTables()[{10001, 0x0200007f}] = std::make_unique<Counted>(&gone);
	ref<SnmpIp> row(newRow(1));
	desc().addObject(row.get());
	// Stopping destroys both device tables at once, while the row added above stays in the map.
	ips->stop();
	EXPECT_EQ(gone, 2);
	EXPECT_TRUE(desc().deviceTables().empty());
	EXPECT_EQ(ips->size(), 1u);
	desc().deviceTables()[{1, 1}] = std::make_unique<Counted>(&gone);
	// The handler is taken off the looper before the last ref is dropped. The table put in after
	// the stop then goes with the map, bringing the count to 3.
	looper.removeHandler(28);
	ips.reset();  // the map's destruction takes its description with it
	EXPECT_EQ(gone, 3);
}

TEST_F(SnmpTableTest, InterfaceNotificationsCarryOnlyWhatChanged)
{
	maptest::RecordingLooper looper;
	ref<SnmpInterfaces> interfaces(served(new SnmpInterfaces));
	interfaces->id = 27;
	looper.addHandler(27, interfaces.get());
	// Notices go to subscribers, so without this request there would be nothing to look at.
	ASSERT_FALSE(zt::isError(looper.call({27}, zt::CMD_SUBSCRIBE, {}, zt::PERM_READ)));

	ref<BaseObject> object(interfaces->newObject());
	auto* row = static_cast<SnmpInterface*>(object.get());
	row->name = "ether1 (1)";
	row->ifIndex = 1;
	SnmpTableDesc& desc = *interfaces;
	uint32_t id = desc.addObject(row);
	// Lets the notice about the added row go out, then forgets it, so that what is counted below
	// comes from the change alone.
	clock.advance(kNotifyDelayMs);
	looper.sent.clear();

	row->inOctets = 5000;
	desc.changeObject(row);
	// Notices are held back for this delay, so the clock has to move before one can be seen.
	clock.advance(kNotifyDelayMs);
	auto notices = looper.notifications();
	ASSERT_EQ(notices.size(), 1u);
	auto items = notices[0].get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_ID), id);
	EXPECT_EQ(items[0].get<uint32_t>(keyOf(TypeIndex::SnmpInterface, "inOctets")), 5000u);
	EXPECT_FALSE(items[0].has(zt::OBJ_NAME)) << "unchanged fields are left out";
	// The looper and the map are locals here, so the map is unregistered before either is
	// destroyed.
	looper.removeHandler(27);
}

}  // namespace
