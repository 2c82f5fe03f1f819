// The server's own changes to a map: AMsgMap::add (ids, placement in an
// ordered map, undo, rows), the object rows (storeObj, rowFits, syncNextId)
// and AMsgMap::removeObj.
#include <gtest/gtest.h>

#include "amsgmap_fixtures.h"
#include "platform/courier/lstream.h"
#include "tests/support/map_numbers.h"

namespace {

using mapnumbers::kDeviceTypes;
using mapnumbers::kTools;
using maptest::MapTest;
using maptest::ProbeMap;
using maptest::SwitchedDeviceType;
using ProbeDeviceTypes = ProbeMap<DeviceType>;
using ProbeTools = ProbeMap<Tool>;
using AMsgMapAdd = MapTest;

// A stored or runtime-only Device Type named name, placed before nextId.
ref<SwitchedDeviceType> deviceType(const std::string& name, bool stored = true, uint32_t nextId = BADID)
{
	// The returned ref is the caller's own. Where a test passes deviceType(...).get() straight to
	// add, that ref ends with the statement and the map's reference keeps the object alive.
	ref<SwitchedDeviceType> t(new SwitchedDeviceType);
	t->name = name;
	t->stored = stored;
	t->nextId = nextId;
	return t;
}

// Reads the link from the stored row, which can differ from the nextId of the object in memory and
// from what clients are shown.
uint32_t storedNextId(const MemoryRowStore& rows, uint32_t id) { return rows.row(id).get<uint32_t>(zt::OBJ_NEXT_ID); }

TEST_F(AMsgMapAdd, MapStartsEmptyWithTheSharedIds)
{
	ref<AMsgMap> map(served(new AMsgMap));
	EXPECT_EQ(map->id, BADID);
	EXPECT_EQ(map->name, "");
	EXPECT_EQ(map->type, "");
	EXPECT_FALSE(map->ordered);
	EXPECT_EQ(map->notifyMask, MASK_READ);
	EXPECT_EQ(map->objectCount(), 0u);
	// Compared by address: a map built without an allocator must use the shared one itself, not
	// another with the same range.
	EXPECT_EQ(&map->allocator(), &sharedIds);
	EXPECT_EQ(map->notifier().pendingCount(), 0u);
	EXPECT_FALSE(map->notifier().flushArmed());

	ref<AMsgMap> own(served(new AMsgMap(std::make_unique<zt::Allocator>(1000, 9999))));
	EXPECT_EQ(own->allocator().first(), 1000u);
}

TEST_F(AMsgMapAdd, AddGivesFreshIdsFromTheMapsAllocator)
{
	ref<ProbeTools> tools(served(new ProbeTools(kTools)));
	Tool* first = tools->put("first");
	EXPECT_GE(first->id, kFirstSharedId);
	EXPECT_TRUE(sharedIds.isAllocated(first->id));
	EXPECT_EQ(tools->find(first->id), first);

	// An id the server chose is marked as it is.
	ref<Tool> chosen(new Tool);
	// The id is set before add, which then keeps it and marks it as taken instead of drawing a
	// fresh one.
	chosen->id = 50000;
	EXPECT_EQ(tools->add(chosen.get()), 50000u);
	EXPECT_TRUE(sharedIds.isAllocated(50000));
	EXPECT_EQ(chosen->refCount(), 2u);  // the test's and the map's

	// A map with an allocator of its own does not touch the shared one.
	size_t sharedBefore = sharedIds.count();
	ref<AMsgMap> ownMap(served(new AMsgMap(std::make_unique<zt::Allocator>(1000, 9999))));
	ref<Tool> t(new Tool);
	uint32_t ownId = ownMap->add(t.get());
	EXPECT_GE(ownId, 1000u);
	EXPECT_LE(ownId, 9999u);
	// The id came from the range 1000 to 9999 of the map's own allocator, so the shared count must
	// not have moved.
	EXPECT_EQ(sharedIds.count(), sharedBefore);
}

TEST_F(AMsgMapAdd, AddPlacesBeforeTheNamedObjectAndRelinksTheStoredOneBefore)
{
	struct Case {
		const char* before;  // name of the successor, "" for the end
		std::vector<std::string> order;
		size_t rowWrites;      // rows written by the add
		const char* relinked;  // the object whose stored next id becomes N's, "" for none
	};
	// Each add writes N's own row, and a second one if an object stands before it. Placed before
	// C, N goes between B and C: N's row names C and B's row is rewritten to name N, which makes
	// two writes. Placed before A it costs one.
	const Case cases[] = {
		{"", {"A", "B", "C", "N"}, 2, "C"},
		// The new first object has nothing before it to re-link.
		{"A", {"N", "A", "B", "C"}, 1, ""},
		{"C", {"A", "B", "N", "C"}, 2, "B"},
	};
	for (const Case& c : cases) {
		// A fresh map for each case, so that N from the case before does not change the order or
		// the neighbours.
		ref<ProbeDeviceTypes> map(served(new ProbeDeviceTypes(kDeviceTypes, true)));
		std::map<std::string, uint32_t> ids;
		for (const char* name : {"A", "B", "C"})
			ids[name] = map->add(deviceType(name).get());
		// Taken after A, B and C are in, since their adds write rows too; only the writes of N's
		// add are to be counted.
		size_t writes = rows.storeCount();

		uint32_t nextId = *c.before ? ids[c.before] : BADID;
		ref<SwitchedDeviceType> n = deviceType("N", true, nextId);
		uint32_t newId = map->add(n.get());
		EXPECT_EQ(map->names(), c.order) << "before " << c.before;
		EXPECT_EQ(rows.storeCount() - writes, c.rowWrites) << "before " << c.before;
		EXPECT_EQ(storedNextId(rows, newId), nextId) << "before " << c.before;
		// The new link must be both in the row and in the object in memory, or a later syncNextId
		// would compare against a stale value.
		if (*c.relinked) {
			EXPECT_EQ(storedNextId(rows, ids[c.relinked]), newId);
			EXPECT_EQ(map->find(ids[c.relinked])->nextId, newId);
		}
	}
}

TEST_F(AMsgMapAdd, StoredChainSkipsRuntimeObjectsWhileClientsSeeTheVeryNext)
{
	ref<ProbeDeviceTypes> map(served(new ProbeDeviceTypes(kDeviceTypes, true)));
	uint32_t a = map->add(deviceType("A").get());
	uint32_t runtime = map->add(deviceType("R", false).get());
	uint32_t c = map->add(deviceType("C").get());

	// When C is added, the nearest stored object before it is A, not R, so it is A's row that gets
	// C's id. A row naming R would point at an object that has no row of its own.
	EXPECT_EQ(storedNextId(rows, a), c);
	EXPECT_FALSE(rows.has(runtime));
	// The object's nextId follows the stored chain, A to C, while getObject answers with the
	// neighbour in the full order, A to R. C is last, so its next id is BADID.
	EXPECT_EQ(map->find(a)->nextId, c);
	EXPECT_EQ(map->getObject(a).get<uint32_t>(zt::OBJ_NEXT_ID), runtime);
	EXPECT_EQ(map->getObject(c).get<uint32_t>(zt::OBJ_NEXT_ID), BADID);
}

TEST_F(AMsgMapAdd, RowHoldsTheMapAndTheStoredFields)
{
	ref<ProbeTools> tools(served(new ProbeTools(kTools)));
	ref<Tool> tool(new Tool);
	tool->name = "ping";
	tool->command = "ping [Device.FirstAddress]";
	tool->builtin = true;
	uint32_t toolId = tools->add(tool.get());

	zt::message expected;
	// A row is the map's number, kept under SYS_TO, plus the fields the object saves for storage.
	// The expected row is built the same way and compared with the stored row and with what
	// storedRow returns.
	expected.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kTools});
	tool->save(expected, MASK_STORE);
	EXPECT_EQ(rows.row(toolId), expected);
	EXPECT_EQ(tools->storedRow(tool.get()), expected);
	EXPECT_FALSE(expected.has(zt::OBJ_NEXT_ID));  // unordered maps keep no chain
}

TEST_F(AMsgMapAdd, RuntimeObjectsWriteNoRow)
{
	ref<ProbeMap<LogEntry>> log(served(new ProbeMap<LogEntry>(29)));
	ref<LogEntry> entry(new LogEntry);
	entry->name = "started";
	uint32_t entryId = log->add(entry.get());
	// A runtime object still gets an id, as it does in any map; only the row is left out.
	EXPECT_NE(entryId, BADID);
	EXPECT_EQ(rows.storeCount(), 0u);
	// Having nothing to write counts as success, so callers need not tell runtime objects from
	// stored ones.
	EXPECT_TRUE(log->storeObj(entry.get()));
	EXPECT_EQ(rows.storeCount(), 0u);
	log->removeObj(entry.get());
	EXPECT_EQ(rows.deleteCount(), 0u);
}

TEST_F(AMsgMapAdd, RowsUpToTheStoreLimitFit)
{
	ref<ProbeTools> tools(served(new ProbeTools(kTools)));
	Tool* tool = tools->put("big");
	// The size of the row before the command is filled. A command of kMaxRowBytes - overhead
	// characters then makes a row of exactly the limit, and one more character passes it. The
	// assertion in the loop checks that this sum holds for each case.
	size_t overhead = tools->storedRow(tool).flatSize();
	struct Case {
		size_t rowBytes;
		bool fits;
	};
	// The limit itself still fits; the first size refused is one byte above it.
	const Case cases[] = {{kMaxRowBytes - 1, true}, {kMaxRowBytes, true}, {kMaxRowBytes + 1, false}, {70000, false}};
	for (const Case& c : cases) {
		tool->command.assign(c.rowBytes - overhead, 'x');
		ASSERT_EQ(tools->storedRow(tool).flatSize(), c.rowBytes);
		EXPECT_EQ(tools->rowFits(tool), c.fits) << c.rowBytes;

		// The row left by put or by the case before is deleted, so that the check for a row tells
		// only what this storeObj did.
		rows.deleteRow(tool->id);
		zt::LogCapture log;
		EXPECT_EQ(tools->storeObj(tool), c.fits) << c.rowBytes;
		EXPECT_EQ(rows.has(tool->id), c.fits) << c.rowBytes;
		// The message has to appear for a refused row and be absent for one that fits; it names
		// the object and the row's size.
		EXPECT_EQ(log.contains("row too large " + tool->describe() + " " + std::to_string(c.rowBytes)), !c.fits);
	}
}

TEST_F(AMsgMapAdd, SyncNextIdStoresOnlyAChangedLink)
{
	ref<ProbeDeviceTypes> map(served(new ProbeDeviceTypes(kDeviceTypes, true)));
	uint32_t a = map->add(deviceType("A").get());
	uint32_t b = map->add(deviceType("B").get());
	DeviceType* first = map->find(a);

	size_t writes = rows.storeCount();
	// Null is accepted and does nothing, which spares callers a check when an object has no
	// neighbour before it.
	map->syncNextId(nullptr);
	map->syncNextId(first);  // already names B
	EXPECT_EQ(rows.storeCount(), writes);

	// Only the object in memory is changed; its row still names B. syncNextId compares the link in
	// memory with the real successor, so it finds 12345 in place of B's id, corrects it and writes
	// the row once.
	first->nextId = 12345;  // stale
	map->syncNextId(first);
	EXPECT_EQ(first->nextId, b);
	EXPECT_EQ(rows.storeCount(), writes + 1);
	EXPECT_EQ(storedNextId(rows, a), b);
}

TEST_F(AMsgMapAdd, RemoveObjTakesTheObjectOutAndRelinksItsStoredNeighbour)
{
	ref<ProbeDeviceTypes> map(served(new ProbeDeviceTypes(kDeviceTypes, true)));
	uint32_t a = map->add(deviceType("A").get());
	// The test keeps its own reference, so the object can still be examined after the map has let
	// go of it.
	ref<SwitchedDeviceType> b = deviceType("B");
	uint32_t bId = map->add(b.get());
	uint32_t c = map->add(deviceType("C").get());

	map->removeObj(b.get());
	EXPECT_EQ(map->names(), (std::vector<std::string>{"A", "C"}));
	// Removal resets the object's id, which is why the checks on the allocator, the rows and the
	// notes use the copy in bId.
	EXPECT_EQ(b->id, BADID);
	EXPECT_EQ(b->refCount(), 1u);
	EXPECT_FALSE(b->orderLink.isLinked());
	EXPECT_EQ(map->find(bId), nullptr);
	EXPECT_FALSE(sharedIds.isAllocated(bId));
	EXPECT_FALSE(rows.has(bId));
	// A named B before, so its row has to be rewritten to name C; otherwise the stored chain would
	// lead to a deleted row.
	EXPECT_EQ(storedNextId(rows, a), c);
	EXPECT_EQ(noteRemover.removed, (std::vector<uint32_t>{bId}));
	EXPECT_TRUE(map->calls.empty());       // no hook
	EXPECT_TRUE(changeLog.lines.empty());  // no change-log line
}

TEST_F(AMsgMapAdd, RemoveObjLeavesNotesOfMapsWithoutThem)
{
	ref<ProbeTools> tools(served(new ProbeTools(kTools)));
	// With this flag off, removal must not ask for notes to be deleted, though it still takes the
	// object out.
	tools->notes = false;
	Tool* tool = tools->put("t");
	tools->removeObj(tool);
	EXPECT_TRUE(noteRemover.removed.empty());
	EXPECT_EQ(tools->objectCount(), 0u);
}

// --- undo of the server's own changes (needs the inverse-command builders) ---

TEST_F(AMsgMapAdd, AddJoinsTheOpenUndoStepWithARemove)
{
	// Recording has to be on before the add, or there would be no undo entry to examine.
	recordUndo();
	ref<ProbeTools> tools(served(new ProbeTools(kTools)));
	Tool* tool = tools->put("t");
	ASSERT_EQ(undo.events, (std::vector<std::string>{"record 4"}));  // nothing opened or closed
	// The inverse of an add is a remove that names the id the add gave.
	EXPECT_EQ(undo.recorded[0].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_REMOVEOBJ);
	EXPECT_EQ(undo.recorded[0].get<uint32_t>(zt::OBJ_ID), tool->id);

	// Runtime objects and maps that are not persistent record nothing.
	undo.events.clear();
	// The two exemptions are tested apart: first a runtime object in an ordered map, then a Tool
	// in a map whose persistent flag is off.
	ref<ProbeDeviceTypes> types(served(new ProbeDeviceTypes(kDeviceTypes, true)));
	types->add(deviceType("runtime", false).get());
	tools->persistent = false;
	tools->put("u");
	EXPECT_TRUE(undo.events.empty());
}

TEST_F(AMsgMapAdd, RemoveObjRecordsAnAddWithoutPlace)
{
	recordUndo();
	ref<ProbeDeviceTypes> map(served(new ProbeDeviceTypes(kDeviceTypes, true)));
	map->add(deviceType("A").get());
	ref<SwitchedDeviceType> b = deviceType("B");
	b->url = "http://b";
	uint32_t bId = map->add(b.get());
	map->add(deviceType("C").get());
	// The three adds recorded removes of their own. Both lists are cleared so that the first entry
	// is the one from removeObj.
	undo.events.clear();
	undo.recorded.clear();

	map->removeObj(b.get());
	ASSERT_EQ(undo.events, (std::vector<std::string>{"record 14"}));
	const zt::message& inverse = undo.recorded[0];
	EXPECT_EQ(inverse.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
	// The inverse carries the old id, so an undo can bring B back under the id that others may
	// still refer to.
	EXPECT_EQ(inverse.get<uint32_t>(zt::OBJ_ID), bId);
	EXPECT_EQ(inverse.get<std::string>(zt::OBJ_NAME), "B");
	EXPECT_EQ(inverse.get<std::string>(0x102715), "http://b");
	// B stood before C, yet the recorded add names no successor.
	EXPECT_FALSE(inverse.has(zt::OBJ_NEXT_ID));

	undo.events.clear();
	map->persistent = false;
	// next(nullptr) gives the first object in the order, here A, and find returns it by its id as
	// the map's own type.
	map->removeObj(map->find(map->next(nullptr)->id));
	EXPECT_TRUE(undo.events.empty());
}

}  // namespace
