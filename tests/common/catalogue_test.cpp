// The catalogue of the server's 47 maps: built in order, each answering at its
// type number, the root's list and index of them, the services the catalogue
// installs (map directory, undo recorder, note remover), and a teardown that
// leaves nothing behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/schema/snmp_types.h"
#include "common/maps/address_list_maps.h"
#include "common/maps/catalogue.h"
#include "common/maps/chart_maps.h"
#include "common/maps/config_maps.h"
#include "common/maps/device_maps.h"
#include "common/maps/log_entries.h"
#include "common/maps/mac_mappings.h"
#include "common/maps/network_maps.h"
#include "common/maps/panels.h"
#include "common/maps/rule_maps.h"
#include "common/maps/snmp_table_map.h"
#include "platform/courier/lstream.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"

namespace {

using zt::message;

constexpr uint32_t kChangesOnly = MASK_READ | MASK_DELTA;  // change-only notifications
constexpr uint32_t kWholeObjects = MASK_READ;

// One expected map. The number serves as type number, as the map's own id and as its handler id at
// the looper, and the tests check all three against it.
struct Entry {
	uint32_t number;
	const char* name;
	bool ordered;
	uint32_t notifyMask;
};

// In order of construction.
const Entry kCatalogue[] = {
	{1, "Root", false, kWholeObjects},
	{2, "History Actions", true, kWholeObjects},
	{3, "Server Configurations", false, kChangesOnly},
	{58, "Snmp Profiles", false, kWholeObjects},
	{60, "Agents", false, kWholeObjects},
	{67, "Syslog Rules", true, kWholeObjects},
	{68, "Snmp Trap Rules", true, kWholeObjects},
	{4, "Tools", false, kWholeObjects},
	{5, "Files", false, kWholeObjects},
	{6, "Versions", false, kWholeObjects},
	{49, "Device Groups", false, kWholeObjects},
	{73, "Log", false, kWholeObjects},
	{9, "Notes", false, kWholeObjects},
	{33, "Address Lists", false, kWholeObjects},
	{76, "Address List Entrys", false, kWholeObjects},
	{10, "Network Maps", false, kChangesOnly},
	{11, "Discover Infos", false, kWholeObjects},
	{13, "Probes", false, kWholeObjects},
	{14, "Device Types", true, kWholeObjects},
	{15, "Devices", false, kChangesOnly},
	{16, "Networks", false, kWholeObjects},
	{31, "Links", false, kWholeObjects},
	{34, "Link Types", true, kWholeObjects},
	{17, "Services", false, kChangesOnly},
	{19, "Remote Actions", false, kWholeObjects},
	{24, "Notifications", false, kWholeObjects},
	{59, "Panels", false, kWholeObjects},
	{77, "Panel Elements", false, kWholeObjects},
	{57, "Functions", false, kWholeObjects},
	{27, "Snmp Interfaces", false, kChangesOnly},
	{28, "Snmp Ips", false, kWholeObjects},
	{29, "Snmp Routes", false, kWholeObjects},
	{30, "Snmp Arps", false, kWholeObjects},
	{32, "Snmp Bridge Fdb Entrys", false, kWholeObjects},
	{35, "Snmp Storages", false, kWholeObjects},
	{36, "Snmp Cpus", false, kWholeObjects},
	{37, "Snmp Wireless Stations", false, kWholeObjects},
	{38, "Snmp Registration Table Entrys", false, kWholeObjects},
	{39, "Snmp Queues", false, kWholeObjects},
	{63, "Snmp Dhcp Leases", false, kWholeObjects},
	{53, "Mib Nodes", false, kWholeObjects},
	{54, "Mib Modules", false, kWholeObjects},
	{41, "Data Sources", false, kChangesOnly},
	{42, "Charts", false, kWholeObjects},
	{75, "Chart Lines", true, kWholeObjects},
	{74, "Network Map Elements", false, kChangesOnly},
	{62, "Mac Mappings", false, kWholeObjects},
};
// Ties the table to the 47 written out in the tests below, so that a row added or lost fails at
// compile time.
static_assert(std::size(kCatalogue) == 47);

class CatalogueTest : public maptest::MapTest {
protected:
	// Called by each test instead of SetUp, because some need a catalogue with hooks or one that
	// dies. The nullptr means no hooks.
	void build() { catalogue = std::make_unique<MapCatalogue>(&looper, nullptr, mapServices); }

	maptest::RecordingLooper looper;  // outlives the maps
	std::unique_ptr<MapCatalogue> catalogue;
};

TEST_F(CatalogueTest, FortySevenMapsInOrderEachAtItsTypeNumber)
{
	build();
	Handlers* root = catalogue->root();
	std::vector<std::string> listed;
	for (const ref<AMsgMap>& map : root->maps())
		listed.push_back(map->name);
	std::vector<std::string> expected;
	// The root's maps() leaves out number 3 while its size() still counts it, hence 46 names but a
	// size of 47.
	for (const Entry& e : kCatalogue)
		if (e.number != 3)
			expected.push_back(e.name);
	EXPECT_EQ(listed, expected) << "registration order, without the Server Configurations map";
	EXPECT_EQ(root->size(), 47u);

	for (const Entry& e : kCatalogue) {
		SCOPED_TRACE(e.name);
		AMsgMap* map = catalogue->findMap(e.number);
		// Ends the test here if a map is absent, since the checks below dereference it.
		ASSERT_NE(map, nullptr);
		EXPECT_EQ(map->id, e.number);
		EXPECT_EQ(map->name, e.name);
		EXPECT_EQ(map->ordered, e.ordered);
		EXPECT_EQ(map->notifyMask, e.notifyMask);
		EXPECT_EQ(looper.findHandler(e.number), static_cast<zt::Handler*>(map));
		// Compares addresses: maps share the catalogue's one services object, so a service
		// installed or withdrawn there takes effect for them at once.
		EXPECT_EQ(&map->services(), &catalogue->services()) << "the catalogue's services";
		EXPECT_EQ(map->services().findMap(e.number), map) << "the catalogue is the map directory";
		EXPECT_EQ(map->number(), e.number);
		// Ids come from the shared range, the root's own from 1000..9999.
		EXPECT_EQ(&map->allocator() == &sharedIds, e.number != 1);
	}
	EXPECT_EQ(root->type, "Object List");
	EXPECT_FALSE(root->isStored());
	// The type numbers have gaps. 12 belongs to no map, and the answer is none rather than a
	// neighbour.
	EXPECT_EQ(catalogue->findMap(12), nullptr);
	EXPECT_EQ(catalogue->findMap(BADID), nullptr);
}

// A layer above puts its own class in place of the catalogue's and hears of
// every registration in order, so it can slot its handlers between maps.
TEST_F(CatalogueTest, HooksReplaceMapsAndHearEachRegistration)
{
	struct OwnTools : Tools {};
	struct Hooks : MapCatalogueHooks {
		// Answering nullptr leaves the catalogue to make its own class, so a layer names only the
		// types it wants to replace.
		AMsgMap* replaceMap(uint32_t type) override { return type == 4 ? new OwnTools : nullptr; }
		void mapRegistered(uint32_t type, AMsgMap* map) override
		{
			order.push_back(type);
			// The map already has its number when the hook hears of it, so a hook may use the id.
			EXPECT_EQ(map->id, type);
		}
		std::vector<uint32_t> order;
	} hooks;
	catalogue = std::make_unique<MapCatalogue>(&looper, &hooks, mapServices);

	EXPECT_NE(dynamic_cast<OwnTools*>(catalogue->findMap(4)), nullptr);
	EXPECT_EQ(looper.findHandler(4), static_cast<zt::Handler*>(catalogue->findMap(4)));
	std::vector<uint32_t> expected;
	// The root is not reported to the hooks, but number 3 is, unlike in the root's maps() list.
	for (const Entry& e : kCatalogue)
		if (e.number != 1)
			expected.push_back(e.number);
	EXPECT_EQ(hooks.order, expected);
}

TEST_F(CatalogueTest, SpecialMapsAreTheirOwnClasses)
{
	build();
	EXPECT_NE(catalogue->historyActions(), nullptr);
	EXPECT_NE(catalogue->logEntries(), nullptr);
	EXPECT_NE(catalogue->notes(), nullptr);
	EXPECT_NE(catalogue->panels(), nullptr);
	EXPECT_NE(catalogue->panelElements(), nullptr);
	EXPECT_NE(catalogue->macMappings(), nullptr);
	// The eleven SNMP tables must share the SnmpTableDesc class. The cast checks the object's real
	// class, which the number alone would not show.
	for (uint32_t number : {27u, 28u, 29u, 30u, 32u, 35u, 36u, 37u, 38u, 39u, 63u})
		EXPECT_NE(dynamic_cast<SnmpTableDesc*>(catalogue->findMap(number)), nullptr) << number;

	struct Flags {
		uint32_t number;
		bool logsChanges, hasNotes, isPersistent;
	};
	// The three flags vary independently: 59 keeps notes and is persistent without logging
	// changes, 62 has all three, and 77 has none.
	for (const Flags& f : {Flags{1, false, false, false}, Flags{73, false, false, false}, Flags{59, false, true, true},
			 Flags{77, false, false, false}, Flags{74, false, true, true}, Flags{62, true, true, true},
			 Flags{27, false, false, false}}) {
		AMsgMap* map = catalogue->findMap(f.number);
		EXPECT_EQ(map->logsChanges(), f.logsChanges) << f.number;
		EXPECT_EQ(map->hasNotes(), f.hasNotes) << f.number;
		EXPECT_EQ(map->isPersistent(), f.isPersistent) << f.number;
	}
}

TEST_F(CatalogueTest, PoliciesSetAtConstructionAndByInit)
{
	build();
	struct Case {
		uint32_t number;
		uint32_t command;
		uint32_t bits;
	};
	// Looks up by map and command only and ignores the expected bits. A command without an entry
	// counts as 0.
	auto policyOf = [&](const Case& c) {
		const auto& table = catalogue->findMap(c.number)->getPolicies().table();
		auto it = table.find(c.command);
		return it == table.end() ? 0u : it->second;
	};
	const Case atConstruction[] = {
		{1, 10, 128},
		{1, 11, 128},
		{1, 14, 128},
		{1, 15, 128},
		{1, 16, 128},
	};
	for (const Case& c : atConstruction)
		EXPECT_EQ(policyOf(c), c.bits) << c.number << " cmd " << c.command;
	// Checked before loadAll so that the same entry, found with 64 afterwards, is known to come
	// from init and not from the constructor.
	EXPECT_EQ(policyOf({28, 30, 0}), 0u) << "SNMP maps set their refresh policy in init";

	catalogue->loadAll();
	// Starts with the three entries of map 59. The loop adds command 30 for each SNMP table, which
	// makes 14 in all.
	std::vector<Case> afterInit = {{59, 1, 128}, {59, 2, 128}, {59, 3, 64}};
	for (uint32_t snmp : {27u, 28u, 29u, 30u, 32u, 35u, 36u, 37u, 38u, 39u, 63u})
		afterInit.push_back({snmp, 30, 64});
	for (const Case& c : afterInit)
		EXPECT_EQ(policyOf(c), c.bits) << c.number << " cmd " << c.command;
}

TEST_F(CatalogueTest, RootListsTheMapsToClients)
{
	build();
	message limit;
	// Well above 47, so that one reply has room for the whole list.
	limit.insert(zt::OBJ_LIMIT, 1000u);
	message page = looper.call({1}, zt::CMD_GETALL, limit, zt::PERM_READ);
	ASSERT_FALSE(zt::isError(page)) << zt::getErrorText(page);
	// Keyed by id, so two items with the same id would collapse into one and the count of 47 also
	// shows that the ids differ.
	std::map<uint32_t, std::string> names;
	for (const message& item : page.get<std::vector<message>>(zt::OBJ_ITEMS))
		names[item.get<uint32_t>(zt::OBJ_ID)] = item.get<std::string>(zt::OBJ_NAME);
	EXPECT_EQ(names.size(), 47u);
	EXPECT_EQ(names[1], "Root");
	EXPECT_EQ(names[73], "Log");
	// Clients do see this map, although the root's maps() list omits it.
	EXPECT_EQ(names[3], "Server Configurations");
	EXPECT_EQ(looper.call({1}, zt::CMD_COUNT, {}, zt::PERM_READ).get<uint32_t>(zt::OBJ_COUNT), 47u);
}

TEST_F(CatalogueTest, ClientChangesFileUndoRecordsInHistoryActions)
{
	build();
	HistoryActions* history = catalogue->historyActions();
	// The fixture hands over no undo recorder unless asked, so the one found here was installed by
	// the catalogue and belongs to the root.
	EXPECT_EQ(catalogue->services().undoRecorder, &catalogue->root()->undoState());

	message add;
	add.insert(zt::OBJ_NAME, std::string("servers"));
	message added = looper.call({49}, zt::CMD_ADDOBJ, add);
	ASSERT_FALSE(zt::isError(added)) << zt::getErrorText(added);
	uint32_t id = added.get<uint32_t>(zt::OBJ_ID);
	ASSERT_EQ(history->size(), 1u);
	auto* record = static_cast<HistoryActionWork*>(history->next(nullptr));
	EXPECT_EQ(record->name, "Device Group added");
	const std::list<zt::message> commands = record->commandList();
	ASSERT_EQ(commands.size(), 1u);
	// The undo of an add is a remove: the recorded command goes to map 49, where the group was
	// added, and names the id that the reply gave.
	EXPECT_EQ(commands.front().get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{103, 49}));
	EXPECT_EQ(commands.front().get<uint32_t>(zt::SYS_COMMAND), zt::CMD_REMOVEOBJ);
	EXPECT_EQ(commands.front().get<uint32_t>(zt::OBJ_ID), id);

	add.insert(zt::OBJ_NAME, std::string("unrecorded"));
	// Set to false, the key lets the add succeed without recording it, so the history stays at one
	// record.
	add.insert(UNDO_RECORD_KEY, false);
	EXPECT_FALSE(zt::isError(looper.call({49}, zt::CMD_ADDOBJ, add)));
	EXPECT_EQ(history->size(), 1u);
	// No record may stay open after a request, or the next change could end up in it.
	EXPECT_EQ(catalogue->root()->undoState().openRecordNow(), nullptr);
}

TEST_F(CatalogueTest, TheHistoryKeepsAsManyStepsAsTheConfigurationSays)
{
	build();
	EXPECT_EQ(catalogue->services().undoQueueSize(), kDefaultUndoQueueSize) << "no configuration yet";
	ref<ServerConfiguration> config(new ServerConfiguration);
	config->undoQueueSize = 2;
	// Added straight to the map, without a request, so this step leaves no undo record of its own
	// to disturb the count below.
	catalogue->findMap(kServerConfigurationType)->add(config.get());
	EXPECT_EQ(catalogue->services().undoQueueSize(), 2u);

	for (const char* name : {"a", "b", "c"}) {
		message add;
		add.insert(zt::OBJ_NAME, std::string(name));
		ASSERT_FALSE(zt::isError(looper.call({49}, zt::CMD_ADDOBJ, add)));
	}
	// Three recorded adds with room for two: the history is trimmed as records arrive, not merely
	// refused a larger size.
	EXPECT_EQ(catalogue->historyActions()->size(), 2u);
	// A stored size past the maximum (from before it was refused) holds the maximum.
	config->undoQueueSize = 0xffffffff;
	// The field was changed in place with no event fired, so the size is read from the
	// configuration object on each call and capped there, not remembered.
	EXPECT_EQ(catalogue->services().undoQueueSize(), kMaxUndoQueueSize);
}

TEST_F(CatalogueTest, RemovingAnObjectRemovesItsNotes)
{
	build();
	message add;
	add.insert(zt::OBJ_NAME, std::string("servers"));
	uint32_t group = looper.call({49}, zt::CMD_ADDOBJ, add).get<uint32_t>(zt::OBJ_ID);
	message note;
	note.insert(zt::OBJ_NAME, std::string("rack 4"));
	// The key is taken from the Note schema, so the request fills the very field that ties a note
	// to its object.
	note.insert(typeInterface(TypeIndex::Note)->findProperty("objID")->key, group);
	message noted = looper.call({9}, zt::CMD_ADDOBJ, note);
	ASSERT_FALSE(zt::isError(noted)) << zt::getErrorText(noted);
	uint32_t noteId = noted.get<uint32_t>(zt::OBJ_ID);

	message remove;
	remove.insert(zt::OBJ_ID, group);
	EXPECT_FALSE(zt::isError(looper.call({49}, zt::CMD_REMOVEOBJ, remove)));
	// The fixture's own note remover merely writes down ids. That the note is really gone shows
	// that the catalogue put a working one in its place.
	EXPECT_EQ(catalogue->notes()->find(noteId), nullptr);
}

TEST_F(CatalogueTest, TeardownLeavesNothingBehind)
{
	build();
	catalogue->loadAll();
	// Gives the log map some content, so teardown has more than empty maps to take apart.
	catalogue->logEntries()->addEntry("started");
	catalogue->teardown();
	EXPECT_FALSE(catalogue->isBuilt());
	for (const Entry& e : kCatalogue)
		EXPECT_EQ(looper.findHandler(e.number), nullptr) << e.name << " is gone";
	// This handler is no map and has no row in the table, so it needs a check of its own.
	EXPECT_EQ(looper.findHandler(kHostMacMirrorHandler), nullptr);
	// The services object can still be asked after teardown, but its directory finds no map. The
	// recorder pointer is cleared because it pointed into the root, which is gone.
	EXPECT_EQ(catalogue->services().findMap(15), nullptr);
	EXPECT_EQ(catalogue->services().undoRecorder, nullptr);
	catalogue->teardown();  // twice is harmless
	// The destructor runs after an explicit teardown here and has to cope with that.
	catalogue.reset();
}

TEST_F(CatalogueTest, MapHeldElsewhereOutlivesTheRootEmpty)
{
	build();
	catalogue->logEntries()->addEntry("line");
	// A second owner keeps the log map alive past teardown, which must still empty it and take its
	// id away.
	ref<AMsgMap> log(catalogue->findMap(73));
	catalogue->teardown();
	EXPECT_EQ(log->size(), 0u);
	EXPECT_EQ(log->id, BADID);
	// Drops the last reference. Destroying the map this late must not bring its handler back or
	// leave it at the looper.
	log.reset();
	EXPECT_EQ(looper.findHandler(73), nullptr);
}

TEST_F(CatalogueTest, RootStillHeldAtTeardownIsAFatalFault)
{
	// The block runs in a child process, so its abort leaves the fixture alone. Only standard
	// error is matched against the text, hence the redirect. The count of 2 is the catalogue's own
	// reference plus extra.
	EXPECT_DEATH(
		{
			dup2(2, 1);  // the count is printed on standard output
			MapCatalogue doomed(&looper);
			ref<Handlers> extra(doomed.root());
			doomed.teardown();
		},
		"handlers refcnt: 2");
}

TEST_F(CatalogueTest, MapOfATypeWithoutNumberIsLoggedAndRegisteredAnyway)
{
	// Has to exist before addHandler runs, or the line it writes would be missed.
	zt::LogCapture log;
	ref<Handlers> root(new Handlers(&looper));
	// The root is registered with itself, just as it is the first entry of the catalogue, so it
	// counts among its own maps below.
	root->addHandler(root.get());
	ref<AMsgMap> odd(new TypedMsgMap<SnmpObject>);
	root->addHandler(odd.get());
	EXPECT_EQ(odd->id, BADID);
	EXPECT_TRUE(log.contains(objectPrefix(root.get()) + "addHandler: " + odd->describe()))
		<< ::testing::PrintToString(log.lines());
	// Without a type number the map is indexed under BADID, the id it already had, and it still
	// joins the list beside the root.
	EXPECT_EQ(root->find(BADID), odd.get());
	EXPECT_EQ(root->maps().size(), 2u);
	// The root holds itself through both its list and its index. Both have to be emptied to break
	// that cycle, after which only the test's reference is left.
	root->clearMaps();
	root->clear();
	EXPECT_EQ(root->refCount(), 1u);
}

}  // namespace
