// Loading the maps from their stored rows: no stored object is lost because
// its map's load rule comes with a later layer; the rules that do apply at
// load (notes need an object, unique names) remove what they refuse.
#include "platform/courier/lstream.h"
#include "typed_maps_fixture.h"

namespace typedmaps {
namespace {

// The maps whose objects are stored, each with one stored object of default
// fields: every one is still there, with its row, after loadAll.
TEST_F(TypedMapsTest, EveryStoredObjectOfADefaultKindSurvivesLoading)
{
	uint32_t nextId = 30000;
	std::map<AMsgMap*, uint32_t> loaded;
	for (AMsgMap* m : all()) {
		ref<BaseObject> object(m->newObject());
		if (!object->isStored())
			continue;  // Versions, Remote Actions, Mib Nodes, Mib Modules live in memory only
		object->id = nextId++;
		object->name = "stored";
		if (auto* note = dynamic_cast<Note*>(object.get()))
			note->objID = 777;
		ASSERT_TRUE(m->loadAndStore(object.get())) << m->name;
		loaded[m] = object->id;
	}
	EXPECT_EQ(loaded.size(), all().size() - 4);
	for (auto& [m, id] : loaded)
		m->loadAll();
	for (auto& [m, id] : loaded) {
		SCOPED_TRACE(m->name);
		EXPECT_NE(m->find(id), nullptr);
		EXPECT_TRUE(rows.has(id));
	}
	EXPECT_EQ(notes->notesOf(777), std::vector<uint32_t>{loaded[notes.get()]});
}

TEST_F(TypedMapsTest, AStoredNoteForNoObjectIsRemovedAtLoad)
{
	zt::LogCapture log;
	ref<Note> orphan(new Note), kept(new Note);
	orphan->id = 20001;
	orphan->name = "orphan";
	kept->id = 20002;
	kept->objID = 777;
	kept->timeAdded = 1234;
	ASSERT_TRUE(notes->loadAndStore(orphan.get()));
	ASSERT_TRUE(notes->loadAndStore(kept.get()));
	notes->loadAll();
	EXPECT_EQ(notes->find(20001), nullptr);
	EXPECT_FALSE(rows.has(20001));
	EXPECT_TRUE(log.contains("note for badid"));
	ASSERT_EQ(notes->find(20002), kept.get());
	EXPECT_EQ(kept->timeAdded, 1234u);  // a load keeps the stored time
	EXPECT_EQ(notes->notesOf(777), std::vector<uint32_t>{20002});
	EXPECT_TRUE(notes->notesOf(BADID).empty());
}

TEST_F(TypedMapsTest, OfTwoStoredNamesakesTheFirstMetIsRemoved)
{
	// Ids are unique across maps: each map gets its own.
	uint32_t base = 20000;
	for (uint32_t number : {kAddressLists, kCharts, kNetMaps}) {
		AMsgMap& m = map(number);
		SCOPED_TRACE(m.name);
		ref<BaseObject> first(m.newObject()), second(m.newObject()), other(m.newObject());
		first->id = base + 1;
		second->id = base + 2;
		other->id = base + 3;
		first->name = second->name = "Core";
		other->name = "Edge";
		for (BaseObject* o : {first.get(), second.get(), other.get()})
			ASSERT_TRUE(m.loadAndStore(o));
		m.loadAll();
		EXPECT_EQ(m.find(base + 1), nullptr);
		EXPECT_FALSE(rows.has(base + 1));
		EXPECT_EQ(m.find(base + 2), second.get());
		EXPECT_EQ(m.find(base + 3), other.get());
		base += 10;
	}
}

TEST_F(TypedMapsTest, StoredAddressListEntriesStillGoToTheRouter)
{
	put(*addressLists, "blocked");
	uint32_t list = addressLists->next(nullptr)->id;
	ref<AddressListEntry> entry(new AddressListEntry);
	entry->id = 20001;
	entry->listID = list;
	ASSERT_TRUE(addressEntries->loadAndStore(entry.get()));
	looper.sent.clear();
	addressEntries->loadAll();
	ASSERT_EQ(looper.sent.size(), 1u);
	EXPECT_EQ(looper.sent[0].get<std::string>(zt::OBJ_NAME), "blocked");
	EXPECT_EQ(addressEntries->find(20001), entry.get());  // only a client's add drops it
}

}  // namespace
}  // namespace typedmaps
