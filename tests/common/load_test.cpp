// Loading maps from stored rows: ids taken as stored, the order of an ordered
// map rebuilt (and repaired) from the sys-nextID chain, objects refused by the
// doAddFromStore hook removed with their rows, and a store/load round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/object/check.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/row_store.h"
#include "common/msgmap/typed_map.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "tests/support/map_numbers.h"

namespace {

using mapnumbers::kDeviceTypes;
using mapnumbers::kTools;
using mapnumbers::kVersions;

// Accepts stored objects unless their name starts with "bad"; records the
// names it was asked about, in call order.
template <class T, class Base = TypedMsgMap<T>>
class LoadingMap : public Base {
public:
	// A test picks the map's number and whether it keeps an order; the base is made with its
	// defaults and then overwritten here.
	LoadingMap(uint32_t number, bool isOrdered)
	{
		// Base depends on T, so its members are only found through this-> and a bare id would not
		// compile.
		this->id = number;
		this->ordered = isOrdered;
	}
	std::vector<std::string> askedFromStore;
	// Called from init(), so a test can make objects of its own during a load, as a map does with
	// its defaults. Left empty, init() does nothing.
	std::function<void(LoadingMap&)> onInit;

	void init() override
	{
		if (onInit)
			onInit(*this);
	}
	// An empty message accepts the object and a refusal text turns it away. The name is noted
	// before the decision, so refused objects show up in askedFromStore too.
	zt::message onLoad(T* object) override
	{
		askedFromStore.push_back(object->name);
		// rfind with position 0 can match only at the very start: "bad telnet" is refused, while a
		// name with "bad" further in would pass.
		if (object->name.rfind("bad", 0) == 0)
			return this->refuseText("refused " + object->name);
		return {};
	}
};

using LoadingTools = LoadingMap<Tool>;
using LoadingDeviceTypes = LoadingMap<DeviceType>;
using LoadingVersions = LoadingMap<Version>;

LoadingTools* newTools() { return new LoadingTools(kTools, false); }
LoadingDeviceTypes* newDeviceTypes() { return new LoadingDeviceTypes(kDeviceTypes, true); }

// A row as the maps write it: SYS_TO [map], the fields with MASK_STORE.
zt::message rowOf(uint32_t mapNumber, BaseObject* object)
{
	// SYS_TO must hold exactly one number, because loadFromStore skips a row that names none or
	// several maps.
	zt::message row;
	row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{mapNumber});
	object->save(row, MASK_STORE);
	return row;
}

// Walks with next(), so for an ordered map these are the names in link order. Objects of such a
// map that are indexed but not yet linked are missing from the result.
std::vector<std::string> namesInOrder(const AMsgMap& map)
{
	std::vector<std::string> names;
	for (BaseObject* o = map.next(nullptr); o; o = map.next(o))
		names.push_back(o->name);
	return names;
}

// Each test starts with an empty store and a new allocator. Only the allocator is replaced by
// newProcess(), so rows written earlier in a test survive its simulated restart.
class MapLoadTest : public ::testing::Test {
protected:
	Common common;
	MemoryRowStore store;
	std::unique_ptr<zt::Allocator> ids;
	zt::LogCapture log;

	// Holds plain pointers to members of the fixture. The store is set once here, and the
	// allocator's pointer is filled in by newProcess() each time the allocator is replaced.
	MapServices services{.rows = &store};

	void SetUp() override { newProcess(); }
	// The map, handed this fixture's services.
	template <class M>
	M* served(M* map)
	{
		// Has to come before any load or add, since the map reaches the row store and the shared
		// ids through these services.
		map->setServices(services);
		return map;
	}

	// A fresh shared id allocator, as a restarted server has; maps made
	// afterwards draw from it.
	void newProcess()
	{
		// The assignment destroys the previous allocator, so the pointer in services must be
		// renewed straight after it. All ids are free again, which lets stored rows claim the same
		// ids a second time.
		ids = std::make_unique<zt::Allocator>(kFirstSharedId, kLastSharedId);
		services.sharedIds = ids.get();
	}

	// Writes straight to the store without a map, so the id is not allocated and a broken nextId
	// goes in exactly as given.
	void putRow(uint32_t mapNumber, BaseObject* object)
	{
		store.writeRow(object->id, rowOf(mapNumber, object).flatten());
	}

	// What the server does at start: every row to the map its SYS_TO names,
	// then loadAll on each map in order.
	void loadFromStore(const std::vector<AMsgMap*>& maps)
	{
		// All rows go to their maps before any loadAll, because an order can be rebuilt only once
		// every object of the map is there. The result of loadRow is ignored: a row that is turned
		// away is just left out.
		store.forEach([&](uint32_t rowId, const zt::message& row) {
			auto to = row.get<std::vector<uint32_t>>(zt::SYS_TO);
			for (AMsgMap* map : maps)
				if (to.size() == 1 && to[0] == map->id)
					map->loadRow(rowId, row);
		});
		for (AMsgMap* map : maps)
			map->loadAll();
	}

	size_t linesContaining(const std::string& text) const
	{
		// Matches a part of the line, for tests that know only the start of a message or expect
		// other lines beside it.
		auto lines = log.lines();
		return std::count_if(lines.begin(), lines.end(),
			[&](const std::string& l) { return l.find(text) != std::string::npos; });
	}
};

// --- loadObj ---

TEST_F(MapLoadTest, LoadObjTakesTheStoredIdAndIndexesWithoutLinking)
{
	ref<LoadingDeviceTypes> types(served(newDeviceTypes()));
	ref<DeviceType> type(new DeviceType);
	type->id = 10500;
	type->name = "router";
	type->nextId = 10501;  // left alone: loadAll rebuilds the order

	EXPECT_TRUE(types->loadObj(type.get()));
	EXPECT_EQ(types->find(10500), type.get());
	EXPECT_TRUE(ids->isAllocated(10500));
	EXPECT_EQ(types->size(), 1u);
	EXPECT_EQ(type->nextId, 10501u);
	EXPECT_FALSE(type->orderLink.isLinked());
	// An ordered map is walked along its links, so an object that is only in the index is found by
	// id but not reached by next() until loadAll has linked it.
	EXPECT_EQ(types->next(nullptr), nullptr);
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(MapLoadTest, LoadObjLeavesOutBadAndTakenIds)
{
	ref<LoadingTools> tools(served(newTools()));
	ref<LoadingDeviceTypes> types(served(newDeviceTypes()));  // same shared allocator
	ref<Tool> holder(new Tool);
	holder->id = 10001;
	holder->name = "ping";
	// This takes 10001 in the allocator shared by both maps, which is what blocks the same id in
	// the types map below.
	ASSERT_TRUE(tools->loadObj(holder.get()));
	ref<Tool> outOfRange(new Tool);  // below the allocator's range: only the index knows it
	outOfRange->id = 5;
	outOfRange->name = "low";
	ASSERT_TRUE(tools->loadObj(outOfRange.get()));
	EXPECT_FALSE(ids->isAllocated(5));

	struct Case {
		const char* what;
		AMsgMap* map;
		uint32_t id;
		// Chooses the class of the object to fit the map: a DeviceType for the ordered map, a Tool
		// for the other.
		bool ordered;
	};
	// The ids reach different checks: BADID is no id at all, 10001 is held in the shared allocator
	// whichever map asks, and 5 is unknown to the allocator and can only be found taken through
	// the map's index.
	const Case cases[] = {
		{"badid", tools.get(), BADID, false},
		{"taken in the same map", tools.get(), 10001, false},
		{"taken in another map of the shared allocator", types.get(), 10001, true},
		{"outside the allocator, in the index", tools.get(), 5, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		log.clear();
		// The cast gives both arms of the conditional the common type BaseObject*; two unrelated
		// pointer types would not compile.
		ref<BaseObject> object(c.ordered ? static_cast<BaseObject*>(new DeviceType) : new Tool);
		object->id = c.id;
		object->name = "intruder";
		size_t sizeBefore = c.map->size();

		EXPECT_FALSE(c.map->loadObj(object.get()));
		EXPECT_EQ(c.map->size(), sizeBefore);
		EXPECT_EQ(object->refCount(), 1u);  // the map kept no reference
		// The BADID message is fixed text without map or object, while a taken id is reported with
		// the map's prefix and the object's description.
		std::string expected = c.id == BADID
			? std::string("load error: load with badid")
			: objectPrefix(c.map) + "load obj: id already in use " + object->describe();
		EXPECT_EQ(log.lines(), std::vector<std::string>{expected});
	}
	// The refused objects must not have replaced the holders, nor left anything behind in the map
	// that never held 10001.
	EXPECT_EQ(tools->find(10001), holder.get());
	EXPECT_EQ(tools->find(5), outOfRange.get());
	EXPECT_EQ(types->size(), 0u);
}

TEST_F(MapLoadTest, LoadObjTellsListenersOfTheAddedObject)
{
	ref<LoadingTools> tools(served(newTools()));
	std::vector<std::pair<uint32_t, uint32_t>> heard;  // event, object id
	ref<ListenerRecord> record = tools->addListener([&](uint32_t event, BaseObject* o) {
		// A listener may be called without an object, so BADID is noted in place of its id.
		heard.push_back({event, o ? o->id : BADID});
	});
	ref<Tool> tool(new Tool);
	tool->id = 10007;
	ASSERT_TRUE(tools->loadObj(tool.get()));
	// Comparing the whole list also proves that the load sent no second event.
	EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, uint32_t>>{{LISTEN_ADDED, 10007}}));
}

// --- loadRow ---

TEST_F(MapLoadTest, LoadRowMakesLoadsAndChecksTheId)
{
	ref<Tool> stored(new Tool);
	stored->id = 10003;
	stored->name = "traceroute";
	stored->command = "/bin/traceroute [Device.FirstAddress]";
	zt::message row = rowOf(kTools, stored.get());
	ref<Tool> nameless(new Tool);  // no id at all
	// Its row id below is BADID as well, so the case is about the missing id and not about two ids
	// that differ.
	zt::message badRow = rowOf(kTools, nameless.get());

	struct Case {
		const char* what;
		bool typedMap;
		uint32_t rowId;
		const zt::message* row;
		bool loaded;
	};
	const Case cases[] = {
		{"matching ids", true, 10003, &row, true},
		{"row id differs from the object's", true, 10004, &row, false},
		{"object without id", true, BADID, &badRow, false},
		{"map without a type", false, 10003, &row, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// A new allocator for each case: 10003 from the first case would otherwise still be taken,
		// and a later refusal could come from that instead of the cause being tested.
		newProcess();
		// A plain AMsgMap has no object type, so it has nothing to make from the row and must
		// refuse even a good one.
		ref<AMsgMap> map(served(c.typedMap ? static_cast<AMsgMap*>(newTools()) : new AMsgMap));
		EXPECT_EQ(map->loadRow(c.rowId, *c.row), c.loaded);
		EXPECT_EQ(map->size(), c.loaded ? 1u : 0u);
		if (c.loaded) {
			// The cast checks that the map made an object of its own type, not just something with
			// the right id.
			auto* tool = dynamic_cast<Tool*>(map->find(10003));
			ASSERT_NE(tool, nullptr);
			EXPECT_EQ(tool->name, "traceroute");
			EXPECT_EQ(tool->command, stored->command);
		}
	}
}

// --- loadAndStore ---

TEST_F(MapLoadTest, LoadAndStoreWritesTheRowOfWhatItTook)
{
	ref<LoadingDeviceTypes> types(served(newDeviceTypes()));
	ref<LoadingVersions> versions(served(new LoadingVersions(kVersions, false)));
	ref<DeviceType> holder(new DeviceType);
	holder->id = 10001;
	holder->name = "holder";
	ASSERT_TRUE(types->loadAndStore(holder.get()));
	// A copy of the bytes, compared at the end to show that the refused import with the same id
	// did not touch the holder's row.
	std::string holderRow = store.rows().at(10001);

	struct Case {
		const char* what;
		AMsgMap* map;
		uint32_t id;
		bool version;  // a Version is never stored
		bool taken;
		bool rowWritten;
	};
	const Case cases[] = {
		{"new id", types.get(), 10002, false, true, true},
		{"id in use: nothing written over the holder's row", types.get(), 10001, false, false, false},
		{"badid", types.get(), BADID, false, false, false},
		{"object that is not stored", versions.get(), 10003, true, true, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ref<BaseObject> object(c.version ? static_cast<BaseObject*>(new Version) : new DeviceType);
		object->id = c.id;
		object->name = "imported";
		// Only an OrderedObject has the link, so other objects pass by here.
		if (auto* ordered = dynamic_cast<OrderedObject*>(object.get()))
			ordered->nextId = 10999;  // kept as given, even with no such object
		// The store counts over the whole test, so each case looks at the difference.
		size_t storesBefore = store.storeCount();

		EXPECT_EQ(c.map->loadAndStore(object.get()), c.taken);
		EXPECT_EQ(store.storeCount() - storesBefore, c.rowWritten ? 1u : 0u);
		if (c.rowWritten) {
			// Compared byte for byte with a row built by rowOf, so the map number and every stored
			// field must match. The link stays 10999 because this call does not repair the order;
			// that is left to loadAll.
			EXPECT_EQ(store.rows().at(c.id), rowOf(c.map->id, object.get()).flatten());
			EXPECT_EQ(store.row(c.id).get<uint32_t>(zt::OBJ_NEXT_ID), 10999u);
		}
	}
	EXPECT_EQ(store.rows().at(10001), holderRow);
	EXPECT_FALSE(store.has(10003));
}

TEST_F(MapLoadTest, LoadAndStoreOfAnOversizedObjectKeepsItWithoutRow)
{
	ref<LoadingTools> tools(served(newTools()));
	ref<Tool> tool(new Tool);
	tool->id = 10001;
	tool->name = "huge";
	// The command alone fills the limit, so the other fields push the row past it.
	tool->command = std::string(kMaxRowBytes, 'x');
	// The result tells whether the object was taken, not whether a row was written: it is true
	// here although the store stays empty.
	EXPECT_TRUE(tools->loadAndStore(tool.get()));
	EXPECT_EQ(tools->find(10001), tool.get());
	EXPECT_EQ(store.size(), 0u);
	// The space after the description ends the compared part, so whatever the line says next is
	// left open.
	EXPECT_EQ(linesContaining(objectPrefix(tools.get()) + "row too large " + tool->describe() + " "), 1u);
}

// --- loadAll: the order of an ordered map ---

struct StoredLink {
	const char* name;
	uint32_t id;
	// BADID marks the last object of the chain; another value is the id of the object that
	// follows, which need not exist.
	uint32_t nextId;
};
struct OrderCase {
	const char* what;
	std::vector<StoredLink> rows;
	std::vector<std::string> order;
	std::map<std::string, uint32_t> nextIdAfter;                // every object's sys-nextID after loading
	std::set<uint32_t> rewritten;                               // rows written again by the load
	// The nextID is the one found in the row, not the one the object has after the repair.
	std::vector<std::pair<uint32_t, uint32_t>> duplicateLines;  // (object id, nextID) logged
};

// The values rise from A to D, which matters where two rows hold the same link: the object with
// the lower id keeps its place and the other is logged.
const uint32_t A = 10001, B = 10002, C = 10003, D = 10004;

// The expected orders can be read backwards from the object whose nextId is BADID, each time
// putting the one that names the current front before it. What is left goes to the end, sorted by
// the link it holds. In the cycle case C is the chain, B holds 10001 and A holds 10002, so B comes
// before A. C then gets B's id and A gets BADID, while B's link already fits and its row stays as
// it was.
const OrderCase kOrderCases[] = {
	{"an intact chain C, B, A", {{"A", A, BADID}, {"B", B, A}, {"C", C, B}}, {"C", "B", "A"},
		{{"A", BADID}, {"B", A}, {"C", B}}, {}, {}},
	{"one object", {{"A", A, BADID}}, {"A"}, {{"A", BADID}}, {}, {}},
	{"two objects naming the same successor", {{"A", A, C}, {"B", B, C}, {"C", C, BADID}}, {"A", "C", "B"},
		{{"A", C}, {"B", BADID}, {"C", B}}, {B, C}, {{B, C}}},
	{"two objects claiming the end", {{"A", A, BADID}, {"B", B, BADID}, {"C", C, A}}, {"C", "A", "B"},
		{{"A", B}, {"B", BADID}, {"C", A}}, {A}, {{B, BADID}}},
	{"a broken link", {{"A", A, 99999}, {"B", B, BADID}}, {"B", "A"}, {{"A", BADID}, {"B", A}}, {A, B}, {}},
	{"a cycle beside the chain", {{"A", A, B}, {"B", B, A}, {"C", C, BADID}}, {"C", "B", "A"},
		{{"A", BADID}, {"B", A}, {"C", B}}, {A, C}, {}},
	{"no end at all", {{"A", A, A}}, {"A"}, {{"A", BADID}}, {A}, {}},
	{"leftovers in ascending order of the link they hold",
		{{"A", A, 99999}, {"B", B, 88888}, {"C", C, BADID}, {"D", D, C}}, {"D", "C", "B", "A"},
		{{"A", BADID}, {"B", A}, {"C", B}, {"D", C}}, {A, B, C}, {}},
};

TEST_F(MapLoadTest, LoadAllRebuildsAndRepairsTheOrder)
{
	for (const OrderCase& c : kOrderCases) {
		SCOPED_TRACE(c.what);
		// Store, log and allocator are all reset, so no case sees rows, lines or taken ids of the
		// one before.
		store.clear();
		log.clear();
		newProcess();
		for (const StoredLink& r : c.rows) {
			ref<DeviceType> object(new DeviceType);
			object->id = r.id;
			object->name = r.name;
			object->nextId = r.nextId;
			putRow(kDeviceTypes, object.get());
		}
		// Taken before the load, since the repair changes the rows in place.
		std::map<uint32_t, std::string> before = store.rows();

		ref<LoadingDeviceTypes> types(served(newDeviceTypes()));
		loadFromStore({types.get()});

		EXPECT_EQ(namesInOrder(*types), c.order);
		std::set<uint32_t> rewritten;
		for (const StoredLink& r : c.rows) {
			SCOPED_TRACE(r.name);
			auto* object = static_cast<DeviceType*>(types->find(r.id));
			ASSERT_NE(object, nullptr);
			// The link must be the same in memory and in the row, or the next start would give
			// another order.
			EXPECT_EQ(object->nextId, c.nextIdAfter.at(r.name));
			EXPECT_EQ(store.row(r.id).get<uint32_t>(zt::OBJ_NEXT_ID), c.nextIdAfter.at(r.name));
			if (store.rows().at(r.id) != before.at(r.id))
				rewritten.insert(r.id);
		}
		EXPECT_EQ(rewritten, c.rewritten);

		std::vector<std::string> expectedLines;
		// The link is taken from the table because the object no longer has it: in the first
		// duplicate case B ends with BADID, but the line names C.
		for (auto [dupId, nextId] : c.duplicateLines)
			expectedLines.push_back(objectPrefix(types.get()) + "more than one obj with same nextID: " +
				types->find(dupId)->describe() + " nextID:" + std::to_string(nextId));
		// The full comparison also shows that broken links, cycles and a missing end are repaired
		// without a line; only duplicates are logged.
		EXPECT_EQ(log.lines(), expectedLines);

		// The repaired rows make the next start give the same order, untouched.
		newProcess();
		log.clear();
		// Counted after the repair, so any write from here on would mean that the repaired rows
		// were still not in order.
		size_t storesBefore = store.storeCount();
		ref<LoadingDeviceTypes> restarted(served(newDeviceTypes()));
		loadFromStore({restarted.get()});
		EXPECT_EQ(namesInOrder(*restarted), c.order);
		EXPECT_EQ(store.storeCount(), storesBefore);
		EXPECT_TRUE(log.lines().empty());
	}
}

// --- loadAll: init and the doAddFromStore hook ---

TEST_F(MapLoadTest, RefusedObjectsLeaveWithTheirRows)
{
	ref<Tool> rows[3];
	const char* names[] = {"ping", "bad telnet", "ssh"};
	for (int i = 0; i < 3; i++) {
		rows[i] = new Tool;
		rows[i]->id = 10001 + i;
		rows[i]->name = names[i];
		putRow(kTools, rows[i].get());
	}
	ref<LoadingTools> tools(served(newTools()));
	tools->onInit = [](LoadingTools& map) {
		// A default made at start: asked about like the loaded ones.
		ref<Tool> builtin(new Tool);
		builtin->id = 10010;
		builtin->name = "bad default";
		map.add(builtin.get());
	};
	size_t deletesBefore = store.deleteCount();
	// The rows are loaded by hand here, not with loadFromStore, because the test needs to get hold
	// of an object between loadRow and loadAll.
	store.forEach([&](uint32_t rowId, const zt::message& row) { ASSERT_TRUE(tools->loadRow(rowId, row)); });
	// This reference keeps the object alive after the map drops it, so its id can still be
	// checked.
	ref<Tool> refused(tools->find(10002));
	ASSERT_TRUE(refused);
	// Built before loadAll, while the object still has its id; removal sets that to BADID.
	std::string refusedLine = objectPrefix(tools.get()) + "doAddFromStore failed " + refused->describe() + ": " +
		"refused bad telnet";

	tools->loadAll();

	// The default comes last and is asked about at all, so init() has run before the walk gets to
	// its end.
	EXPECT_EQ(tools->askedFromStore, (std::vector<std::string>{"ping", "bad telnet", "ssh", "bad default"}));
	EXPECT_EQ(namesInOrder(*tools), (std::vector<std::string>{"ping", "ssh"}));
	EXPECT_EQ(refused->id, BADID);
	EXPECT_FALSE(store.has(10002));
	EXPECT_FALSE(store.has(10010));
	// One delete for the stored row 10002 and one for the default 10010 made during the load.
	EXPECT_EQ(store.deleteCount() - deletesBefore, 2u);
	EXPECT_FALSE(ids->isAllocated(10002));
	EXPECT_TRUE(ids->isAllocated(10001));
	EXPECT_EQ(linesContaining(refusedLine), 1u);
	// The second line belongs to the refused default.
	EXPECT_EQ(linesContaining("doAddFromStore failed "), 2u);
}

TEST_F(MapLoadTest, RefusalInAnOrderedMapRelinksThePredecessor)
{
	const StoredLink links[] = {{"first", A, B}, {"bad middle", B, C}, {"last", C, BADID}};
	for (const StoredLink& r : links) {
		ref<DeviceType> object(new DeviceType);
		object->id = r.id;
		object->name = r.name;
		object->nextId = r.nextId;
		putRow(kDeviceTypes, object.get());
	}
	ref<LoadingDeviceTypes> types(served(newDeviceTypes()));
	loadFromStore({types.get()});

	// The names come in link order, so the order is already rebuilt when the hook is asked.
	EXPECT_EQ(types->askedFromStore, (std::vector<std::string>{"first", "bad middle", "last"}));
	EXPECT_EQ(namesInOrder(*types), (std::vector<std::string>{"first", "last"}));
	EXPECT_FALSE(store.has(B));
	// Removing B must hand its link to the object before it, in memory and in the row: A held B
	// and now holds C. With the old link in the row, the next load would find a broken chain.
	EXPECT_EQ(static_cast<DeviceType*>(types->find(A))->nextId, C);
	EXPECT_EQ(store.row(A).get<uint32_t>(zt::OBJ_NEXT_ID), C);
}

TEST_F(MapLoadTest, ObjectsThatAreNotStoredAreNotAskedAbout)
{
	ref<LoadingVersions> versions(served(new LoadingVersions(kVersions, false)));
	ref<Version> version(new Version);
	version->id = 10001;
	// The name would be refused if the hook were asked, so the object would be gone after loadAll.
	version->name = "bad 7.1";
	ASSERT_TRUE(versions->loadObj(version.get()));
	versions->loadAll();
	EXPECT_TRUE(versions->askedFromStore.empty());
	EXPECT_EQ(versions->find(10001), version.get());
}

TEST_F(MapLoadTest, HookRemovingTheNextObjectDoesNotDerailTheWalk)
{
	// A hook with side effects on its neighbours: ping's removes "bad x"
	// (its successor) before the walk reaches it.
	class Removing : public LoadingTools {
	public:
		Removing() : LoadingTools(kTools, false) {}
		zt::message onLoad(Tool* object) override
		{
			// The ids put "bad x" right after ping, so the object removed is the very one the walk
			// would visit next. A walk that fetched its next object before calling the hook would
			// step onto a removed one.
			if (object->name == "ping")
				if (BaseObject* victim = findByName("bad x"))
					removeObj(victim);
			// The base still notes the name and decides, so the list below shows just the objects
			// the walk reached.
			return LoadingTools::onLoad(object);
		}
	};
	const char* names[] = {"ping", "bad x", "ssh"};
	for (int i = 0; i < 3; i++) {
		ref<Tool> tool(new Tool);
		tool->id = 10001 + i;
		tool->name = names[i];
		putRow(kTools, tool.get());
	}
	ref<Removing> tools(served(new Removing));
	loadFromStore({tools.get()});
	EXPECT_EQ(tools->askedFromStore, (std::vector<std::string>{"ping", "ssh"}));
	EXPECT_EQ(namesInOrder(*tools), (std::vector<std::string>{"ping", "ssh"}));
}

// --- a round trip through the store ---

TEST_F(MapLoadTest, StoredMapsLoadBackAsTheyWere)
{
	ref<LoadingTools> tools(served(newTools()));
	ref<LoadingDeviceTypes> types(served(newDeviceTypes()));
	// No id is set, so add() gives each tool one from the shared allocator and writes its row.
	for (const char* name : {"ping", "ssh", "winbox"}) {
		ref<Tool> tool(new Tool);
		tool->name = name;
		tool->command = std::string("/bin/") + name;
		tool->deviceID = 10500;
		tools->add(tool.get());
	}
	ref<DeviceType> router(new DeviceType), sw(new DeviceType), ap(new DeviceType);
	router->name = "router";
	router->requiredServices = {10400, 10401};
	sw->name = "switch";
	sw->imageScale = 50;
	ap->name = "access point";
	ap->url = "http://[Device.Name]";
	types->add(router.get());
	types->add(sw.get());
	// A link set before add() chooses the place: the new object goes in front of the one it names.
	// The switch must have been added first, as it has no id before that.
	ap->nextId = sw->id;  // between the two
	types->add(ap.get());
	ASSERT_EQ(namesInOrder(*types), (std::vector<std::string>{"router", "access point", "switch"}));

	// Dumps each object as its stored row, in walk order, so a changed field, id, link or position
	// makes the lists differ.
	auto contents = [](AMsgMap& map) {
		std::vector<std::string> saved;
		for (BaseObject* o = map.next(nullptr); o; o = map.next(o))
			saved.push_back(rowOf(map.id, o).dump2());
		return saved;
	};
	std::vector<std::string> toolsBefore = contents(*tools), typesBefore = contents(*types);

	// The first maps still hold their ids in the old allocator; with that one, every row would be
	// refused as already in use.
	newProcess();
	size_t storesBefore = store.storeCount(), deletesBefore = store.deleteCount();
	ref<LoadingTools> freshTools(served(newTools()));
	ref<LoadingDeviceTypes> freshTypes(served(newDeviceTypes()));
	loadFromStore({freshTools.get(), freshTypes.get()});

	EXPECT_EQ(contents(*freshTools), toolsBefore);
	EXPECT_EQ(contents(*freshTypes), typesBefore);
	EXPECT_EQ(namesInOrder(*freshTypes), (std::vector<std::string>{"router", "access point", "switch"}));
	// An intact store must load without a single write or delete; either would mean the load saw
	// something to repair or refuse.
	EXPECT_EQ(store.storeCount(), storesBefore);
	EXPECT_EQ(store.deleteCount(), deletesBefore);
	EXPECT_TRUE(log.lines().empty());
}

}  // namespace
