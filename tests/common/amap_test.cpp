// AMap: the id index (unsigned order), the order of an ordered map and its
// stored neighbours, the listener walk, clear and the name searches; and the
// filtered view that follows its source through the listeners.
#include <gtest/gtest.h>

#include "amsgmap_fixtures.h"
#include "common/msgmap/amap.h"

namespace {

using maptest::MapTest;
using maptest::ProbeMap;
using maptest::SwitchedDeviceType;
using AMapListeners = MapTest;

// Works for both kinds of map because it relies on next() alone: an unordered map answers in id
// order, an ordered one in link order. The list must not change during the walk, since no
// reference is held on the object it stands on.
std::vector<uint32_t> idsInOrder(const PlainObjectList& list)
{
	std::vector<uint32_t> ids;
	for (BaseObject* o = list.next(nullptr); o; o = list.next(o))
		ids.push_back(o->id);
	return ids;
}

// Puts a plain object with that id into map; the map holds the only reference.
BaseObject* insert(AMap& map, uint32_t id, const std::string& name = "")
{
	// The id has to be free. Were the insert refused, o would hold the sole reference and the
	// returned pointer would dangle once it goes out of scope.
	ref<BaseObject> o(new BaseObject(id, name));
	EXPECT_TRUE(map.insertById(o.get()));
	return o.get();
}

TEST(AMapIndex, IdsCompareAsUnsignedNumbers)
{
	ref<AMap> map(new AMap);
	for (uint32_t id : {0xfffffffeu, 0x80000000u, 5u, 0x7fffffffu})
		insert(*map, id);

	// Read as signed numbers, 0x80000000 and 0xfffffffe would be negative and come before 5, so
	// this order holds only under unsigned comparison.
	EXPECT_EQ(idsInOrder(*map), (std::vector<uint32_t>{5u, 0x7fffffffu, 0x80000000u, 0xfffffffeu}));
	struct Case {
		uint32_t id;
		bool found;
	};
	// The misses sit right beside stored ids (one below 0x7fffffff, one above 5, one above
	// 0xfffffffe) and below the lowest, where a search that stops one place off would answer the
	// neighbour.
	const Case cases[] = {
		{0xffffffff, false},
		{0xfffffffe, true},
		{0x80000000, true},
		{0x7fffffff, true},
		{0x7ffffffe, false},
		{0, false},
		{5, true},
		{6, false},
	};
	for (const Case& c : cases) {
		BaseObject* found = map->find(c.id);
		EXPECT_EQ(found != nullptr, c.found) << std::hex << c.id;
		if (found) {
			EXPECT_EQ(found->id, c.id);
		}
	}
	EXPECT_EQ(map->size(), 4u);
	EXPECT_EQ(map->count(), 0xffffffffu);  // the list interface's "no count"
}

TEST(AMapIndex, SecondObjectWithAnIdInUseIsNotTaken)
{
	ref<AMap> map(new AMap);
	BaseObject* first = insert(*map, 40, "first");
	ref<BaseObject> second(new BaseObject(40, "second"));
	// The map refuses the newcomer rather than replacing the first holder of the id, so a caller
	// has to look at the result.
	EXPECT_FALSE(map->insertById(second.get()));
	EXPECT_EQ(map->find(40), first);
	EXPECT_EQ(second->refCount(), 1u);  // nothing retained
	EXPECT_EQ(map->size(), 1u);
}

TEST(AMapIndex, NextOfNoneIsTheFirstOrNone)
{
	ref<AMap> unordered(new AMap);
	ref<AMap> orderedMap(new AMap);
	orderedMap->ordered = true;
	EXPECT_EQ(unordered->next(nullptr), nullptr);
	EXPECT_EQ(orderedMap->next(nullptr), nullptr);
	EXPECT_EQ(orderedMap->previous(nullptr), nullptr);

	// The lowest id goes in second of three, so neither the first nor the last insertion can pass
	// for it.
	insert(*unordered, 300);
	BaseObject* lowest = insert(*unordered, 20);
	insert(*unordered, 100);
	EXPECT_EQ(unordered->next(nullptr), lowest);
	// With nullptr, previous() starts from the far end, here 300. Asked for the object before the
	// lowest it answers none, which is how a backward walk ends.
	EXPECT_EQ(unordered->previous(nullptr)->id, 300u);
	EXPECT_EQ(unordered->previous(lowest), nullptr);
}

// A walk by next() changed under its feet: each step answers the lowest id
// above the object it was given, whatever was added or removed meanwhile.
TEST(AMapIndex, AWalkChangedMidwayAnswersByIdAsAFreshSearchWould)
{
	enum class Change { None, RemoveCurrent, RemoveNext, AddBelow, AddNext };
	struct Case {
		const char* name;
		Change change;  // made once the walk stands at id 20
		std::vector<uint32_t> walked;
	};
	const Case cases[] = {
		{"unchanged", Change::None, {10, 20, 30, 40}},
		{"the object it stands on removed", Change::RemoveCurrent, {10, 20, 30, 40}},
		{"the next one removed", Change::RemoveNext, {10, 20, 40}},
		{"one added below", Change::AddBelow, {10, 20, 30, 40}},
		{"one added just after", Change::AddNext, {10, 20, 25, 30, 40}},
	};
	// Each case gets a fresh map with ids 10 to 40 and makes its change once, while the walk
	// stands at 20. The expected list thus shows which changes the rest of the walk notices: 25
	// added ahead is visited, 5 added behind is not.
	for (const Case& c : cases) {
		ref<AMap> map(new AMap);
		for (uint32_t id : {10u, 20u, 30u, 40u})
			insert(*map, id);
		std::vector<uint32_t> walked;
		ref<BaseObject> held;  // keeps a removed object readable, as a walker would
		for (BaseObject* o = map->next(nullptr); o; o = map->next(held.get())) {
			held = o;
			// The id is copied before the switch because removing the object may alter the id
			// stored in it, and the check after the switch still needs the 20.
			uint32_t id = o->id;
			walked.push_back(id);
			if (id != 20)
				continue;
			switch (c.change) {
			case Change::None:
				break;
			case Change::RemoveCurrent:
				map->unlinkObject(o);
				// next() searches by the id of the object it is given, so the removed object needs
				// its old id back. The lowest id above 20 is still 30, though 20 itself is no
				// longer indexed.
				o->id = 20;  // the walk goes on from where it stood
				break;
			case Change::RemoveNext:
				// The walker holds 20 but not 30, so a step that had remembered its successor
				// beforehand would now point at a removed object. Searching afresh from 20 answers
				// 40.
				map->unlinkObject(map->find(30));
				break;
			case Change::AddBelow:
				insert(*map, 5);
				break;
			case Change::AddNext:
				insert(*map, 25);
				break;
			}
			EXPECT_EQ(map->find(id) != nullptr, c.change != Change::RemoveCurrent) << c.name;
		}
		EXPECT_EQ(walked, c.walked) << c.name;
	}
}

TEST(AMapIndex, ClearEmptiesInAscendingIdOrder)
{
	// Records the order in which objects die (their names: the id is BADID by then).
	static std::vector<std::string> died;
	struct Mortal : BaseObject {
		using BaseObject::BaseObject;
		~Mortal() override { died.push_back(name); }
	};
	died.clear();
	ref<AMap> map(new AMap);
	for (uint32_t id : {30u, 10u, 20u}) {
		// The local reference ends with each turn of the loop, leaving the map as sole owner, so
		// clear() destroys these objects. The insertion order 30, 10, 20 differs from the expected
		// order of deaths.
		ref<BaseObject> o(new Mortal(id, std::to_string(id)));
		map->insertById(o.get());
	}
	ref<BaseObject> kept(new BaseObject(50, "kept"));
	map->insertById(kept.get());

	map->clear();
	EXPECT_EQ(died, (std::vector<std::string>{"10", "20", "30"}));
	EXPECT_EQ(map->size(), 0u);
	EXPECT_EQ(map->next(nullptr), nullptr);
	// An object that someone else holds survives clear(), but loses its id and the map's
	// reference. The one reference left is the test's own.
	EXPECT_EQ(kept->id, BADID);
	EXPECT_EQ(kept->refCount(), 1u);
}

class AMapOrder : public MapTest {
protected:
	// A (stored), B (not), C (stored), D (not), linked in that order.
	void SetUp() override
	{
		map->ordered = true;
		const char* names[] = {"A", "B", "C", "D"};
		// Gives A to D the ids 10 to 13. Indices 0 and 2 are even, which makes A and C the stored
		// ones.
		for (uint32_t i = 0; i < 4; i++) {
			ref<SwitchedDeviceType> o(new SwitchedDeviceType);
			o->id = 10 + i;
			o->name = names[i];
			o->stored = i % 2 == 0;
			map->insertById(o.get());
			// Entering the id index and taking a place in the order are separate steps. Linking
			// before nullptr appends at the end, so the loop order becomes the map order.
			map->linkBefore(o.get(), nullptr);
			objects[names[i]] = o.get();
		}
		// The same sign that shownName gives for no object, so the tables can use it both for a
		// null argument and for an expected null answer.
		objects["-"] = nullptr;
	}
	ref<AMap> map{new AMap};
	std::map<std::string, BaseObject*> objects;
};

TEST_F(AMapOrder, StoredNeighboursSkipRuntimeObjects)
{
	struct Case {
		const char* operation;
		const char* from;
		const char* expected;
	};
	// Plain next and previous stop at runtime objects too: previous of C is B, while storedBefore
	// of C passes over B to A. For storedBefore, nullptr means the end of the order, so it answers
	// C, the last stored object.
	const Case cases[] = {
		{"next", "-", "A"},
		{"next", "B", "C"},
		{"next", "D", "-"},
		{"previous", "-", "D"},
		{"previous", "A", "-"},
		{"previous", "C", "B"},
		{"storedAfter", "A", "C"},
		{"storedAfter", "B", "C"},
		{"storedAfter", "C", "-"},
		{"storedAfter", "D", "-"},
		// The front has no stored object before it, whatever follows.
		{"storedBefore", "A", "-"},
		{"storedBefore", "B", "A"},
		{"storedBefore", "C", "A"},
		{"storedBefore", "D", "C"},
		{"storedBefore", "-", "C"},
	};
	for (const Case& c : cases) {
		// Looking up a name the map lacks yields a null pointer, so a misspelt name in the table
		// would quietly act like "-".
		const BaseObject* from = objects[c.from];
		BaseObject* got = nullptr;
		// An operation that matches none of the three names compared below is run as storedBefore,
		// so a new kind of row needs a branch of its own.
		std::string op = c.operation;
		if (op == "next")
			got = map->next(from);
		else if (op == "previous")
			got = map->previous(from);
		else if (op == "storedAfter")
			got = map->storedAfter(from);
		else
			got = map->storedBefore(from);
		EXPECT_EQ(maptest::shownName(got), c.expected) << c.operation << "(" << c.from << ")";
	}
}

TEST_F(AMapOrder, LinkingBeforeAnObjectAndUnlinking)
{
	BaseObject* c = objects["C"];
	// Takes C out of the order alone. The id index keeps it, which is why find(12) still answers
	// while the walk passes over it.
	map->unlinkFromOrder(c);
	EXPECT_EQ(idsInOrder(*map), (std::vector<uint32_t>{10, 11, 13}));
	EXPECT_EQ(map->find(12), c);  // still indexed
	// C has the higher id yet comes out first: the walk of an ordered map follows the links and
	// not the ids.
	map->linkBefore(c, objects["A"]);
	EXPECT_EQ(idsInOrder(*map), (std::vector<uint32_t>{12, 10, 11, 13}));
}

TEST_F(AMapOrder, DestroyingTheMapTakesSurvivorsOutOfItsOrder)
{
	ref<BaseObject> survivor(objects["B"]);
	// The fixture held the only reference, so this destroys the map while B lives on through
	// survivor. B's link has to be taken out as well, or it would go on pointing into the order of
	// a map that is gone.
	map.reset();
	EXPECT_EQ(survivor->id, BADID);
	EXPECT_FALSE(static_cast<OrderedObject*>(survivor.get())->orderLink.isLinked());
}

// --- the listener walk ---

TEST_F(AMapListeners, ListenerReleasingItsOwnRecordIsNotCalledAgain)
{
	ref<ProbeMap<Tool>> map(served(new ProbeMap<Tool>(4)));
	std::vector<std::string> calls;
	// Declared ahead of the listeners because the second one captures its own record by reference
	// and releases it when called. At the time of capture the record is still empty.
	ref<ListenerRecord> first, second, third;
	first = map->addListener([&](uint32_t event, BaseObject*) { calls.push_back("1:" + std::to_string(event)); });
	second = map->addListener([&](uint32_t event, BaseObject*) {
		calls.push_back("2:" + std::to_string(event));
		second.reset();
	});
	third = map->addListener([&](uint32_t event, BaseObject*) { calls.push_back("3:" + std::to_string(event)); });
	// An empty function yields no record, so there is nothing to call or to release.
	EXPECT_FALSE(map->addListener({}));

	map->fireListeners(LISTEN_ADDED, nullptr);
	map->fireListeners(LISTEN_REMOVED, nullptr);
	// The digits after the colon are the event values, 0 for added and 2 for removed. The second
	// listener drops out after its first call, and the third is still reached in that same round.
	EXPECT_EQ(calls, (std::vector<std::string>{"1:0", "2:0", "3:0", "1:2", "3:2"}));
}

TEST_F(AMapListeners, ListenerReleasingTheNextRecordSkipsIt)
{
	ref<ProbeMap<Tool>> map(served(new ProbeMap<Tool>(4)));
	std::vector<int> calls;
	ref<ListenerRecord> first, second;
	// The second record goes away while the walk is still inside the first listener. The walk must
	// find its next record after the call returns; one picked beforehand would already be
	// released.
	first = map->addListener([&](uint32_t, BaseObject*) {
		calls.push_back(1);
		second.reset();
	});
	second = map->addListener([&](uint32_t, BaseObject*) { calls.push_back(2); });
	map->fireListeners(LISTEN_CHANGED, nullptr);
	EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST_F(AMapListeners, ListenersSeeTheObjectOfTheEvent)
{
	ref<ProbeMap<Tool>> map(served(new ProbeMap<Tool>(4)));
	Tool* tool = map->put("ping");
	BaseObject* seen = nullptr;
	// Differs from the event values used here, so a listener that was not called would show.
	uint32_t seenEvent = 99;
	ref<ListenerRecord> record = map->addListener([&](uint32_t event, BaseObject* object) {
		seenEvent = event;
		seen = object;
	});
	map->fireListeners(LISTEN_CHANGED, tool);
	EXPECT_EQ(seenEvent, LISTEN_CHANGED);
	EXPECT_EQ(seen, tool);
	// Dropping the record ends the listening.
	record.reset();
	map->fireListeners(LISTEN_REMOVED, tool);
	// Still the earlier event: the removal just fired did not reach the released listener.
	EXPECT_EQ(seenEvent, LISTEN_CHANGED);
}

// --- searches ---

TEST_F(AMapListeners, FindByNameSkipsTheExcludedId)
{
	ref<ProbeMap<Tool>> map(served(new ProbeMap<Tool>(4)));
	uint32_t a1 = map->put("a")->id;
	map->put("b");
	uint32_t a2 = map->put("a")->id;
	struct Case {
		const char* name;
		uint32_t excluded;
		uint32_t expected;
	};
	// Excluding BADID excludes no object, and then the first of the two equal names is answered.
	// Excluding either "a" gives the other. The row with "A" shows that the comparison minds case.
	const Case cases[] = {
		{"a", BADID, a1},
		{"a", a1, a2},
		{"a", a2, a1},
		{"A", BADID, BADID},
		{"c", BADID, BADID},
		{"", BADID, BADID},
	};
	for (const Case& c : cases) {
		BaseObject* found = map->findByName(c.name, c.excluded);
		EXPECT_EQ(found ? found->id : BADID, c.expected) << c.name << " excluding " << c.excluded;
	}
}

TEST_F(AMapListeners, FindByParentAndNameMatchesBoth)
{
	ref<ProbeMap<File>> files(served(new ProbeMap<File>(5)));
	auto putFile = [&](uint32_t parent, const char* name) {
		ref<File> f(new File);
		f->parentID = parent;
		f->name = name;
		// add() answers the id the map gave the file. The map keeps its own reference, so the
		// local one may end here.
		return files->add(f.get());
	};
	uint32_t x7 = putFile(7, "x");
	uint32_t x8 = putFile(8, "x");
	uint32_t y7 = putFile(7, "y");
	uint32_t top = putFile(BADID, "x");
	struct Case {
		uint32_t parent;
		const char* name;
		uint32_t expected;
	};
	// The pair has to match as a whole: parent 8 exists and so does the name y, but not together.
	// BADID as parent is compared like a number and finds the file stored with it, and a trailing
	// blank in a name counts.
	const Case cases[] = {
		{7, "x", x7},
		{8, "x", x8},
		{7, "y", y7},
		{BADID, "x", top},
		{8, "y", BADID},
		{7, "x ", BADID},
		{9, "x", BADID},
	};
	for (const Case& c : cases) {
		BaseObject* found = files->findByParentAndName(c.parent, c.name);
		EXPECT_EQ(found ? found->id : BADID, c.expected) << c.parent << "/" << c.name;
	}

	// A type without a parentID field finds nothing.
	ref<ProbeMap<Tool>> tools(served(new ProbeMap<Tool>(4)));
	tools->put("x");
	// The name does match here, so the null answer comes from the missing field. It must not be
	// taken for a parent of 0 or BADID.
	EXPECT_EQ(tools->findByParentAndName(BADID, "x"), nullptr);
	EXPECT_EQ(tools->findByParentAndName(0, "x"), nullptr);
}

// --- the filtered view ---

class FilteredListTest : public MapTest {
protected:
	// Notes of object 42 pass the filter.
	void SetUp() override
	{
		const ObjectProperty* objId = typeInterface(TypeIndex::Note)->findProperty("objID");
		ASSERT_NE(objId, nullptr);
		// The filter finds the field by its offset in the object, hence the property lookup. The
		// assertion above ends SetUp before a null property could be read.
		filter = new FieldFilter({objId->offset, 42});
		n1 = putNote("n1", 42);
		n2 = putNote("n2", 7);
		n3 = putNote("n3", 42);
		// The view is made after the notes, so it must read its source on construction. The test
		// starts listening later still, and events begins empty.
		view = new FilteredList(notes.get(), filter.get());
		record = view->addListener([this](uint32_t event, BaseObject* object) {
			// Indexed by the event value, so the order of these names has to follow the LISTEN_
			// constants from 0 to 3.
			static const char* names[] = {"added", "changed", "removed", "reset"};
			events.push_back(std::string(names[event]) + " " + maptest::shownName(object));
		});
	}
	Note* putNote(const char* name, uint32_t objId)
	{
		ref<Note> note(new Note);
		note->name = name;
		note->objID = objId;
		notes->add(note.get());
		return note.get();
	}
	std::vector<std::string> members() const
	{
		std::vector<std::string> out;
		for (BaseObject* o = view->next(nullptr); o; o = view->next(o))
			out.push_back(o->name);
		return out;
	}

	// Members are destroyed from the bottom up, so the source outlives the view that listens to
	// it.
	ref<ProbeMap<Note>> notes{served(new ProbeMap<Note>(27))};
	ref<FieldFilter> filter;
	ref<FilteredList> view;
	ref<ListenerRecord> record;
	Note *n1 = nullptr, *n2 = nullptr, *n3 = nullptr;
	std::vector<std::string> events;
};

TEST_F(FilteredListTest, HoldsTheObjectsThatPass)
{
	EXPECT_EQ(members(), (std::vector<std::string>{"n1", "n3"}));
	EXPECT_EQ(view->memberCount(), 2u);
	EXPECT_EQ(view->find(n1->id), n1);
	EXPECT_EQ(view->find(n2->id), nullptr);
	EXPECT_EQ(view->find(BADID), nullptr);
}

TEST_F(FilteredListTest, TurnsSourceEventsIntoItsOwn)
{
	struct Step {
		Note* object;  // none: an event without object
		uint32_t objId;
		uint32_t sourceEvent;
		const char* seen;  // what the view's listener sees; "" for nothing
		bool memberAfter;
	};
	// Filled after SetUp: the notes are members of the fixture.
	const Step steps[] = {
		{n2, 42, LISTEN_CHANGED, "added n2", true},     // starts passing
		{n1, 7, LISTEN_CHANGED, "removed n1", false},   // stops passing
		{n3, 42, LISTEN_CHANGED, "changed n3", true},   // passes still
		{n1, 7, LISTEN_CHANGED, "", false},             // refused, not a member
		{n1, 42, LISTEN_REMOVED, "", false},            // passes but leaves the source
		{n2, 42, LISTEN_REMOVED, "removed n2", false},  // a member leaves the source
		{n1, 42, LISTEN_ADDED, "added n1", true},
		{n3, 7, LISTEN_REMOVED, "removed n3", false},
	};
	// The steps build on one another. Members start as n1 and n3; step one adds n2, step two drops
	// n1, and after the last step only n1 is left. Reordering rows changes what the later ones
	// should see.
	for (const Step& s : steps) {
		events.clear();
		s.object->objID = s.objId;
		// Only announces the event: the note stays in the source map throughout, even for
		// LISTEN_REMOVED. The view has to judge by the event, the filter and its own membership.
		notes->fireListeners(s.sourceEvent, s.object);
		std::vector<std::string> expected;
		if (*s.seen)
			expected.push_back(s.seen);
		EXPECT_EQ(events, expected) << s.object->name << " event " << s.sourceEvent;
		EXPECT_EQ(view->find(s.object->id) != nullptr, s.memberAfter) << s.object->name;
	}
}

TEST_F(FilteredListTest, ResetRereadsTheSource)
{
	// Fields written directly send no event, so until the reset the view still holds n1 and n3.
	n2->objID = 42;
	n1->objID = 7;
	notes->fireListeners(LISTEN_RESET, nullptr);
	EXPECT_EQ(events, (std::vector<std::string>{"reset -"}));
	EXPECT_EQ(view->find(n2->id), n2);
	EXPECT_EQ(view->find(n1->id), nullptr);
	// The count is 2 before and after, so it could not show the exchange of n1 for n2; the two
	// finds above do.
	EXPECT_EQ(view->memberCount(), 2u);

	// Other events without an object are ignored.
	events.clear();
	notes->fireListeners(LISTEN_CHANGED, nullptr);
	EXPECT_TRUE(events.empty());
}

TEST_F(FilteredListTest, DestroyingTheViewEndsItsSubscription)
{
	// Drops the last reference to the view. n1 still passes the filter, so a subscription left in
	// place would report "changed n1" below.
	view.reset();
	// The view's record stays with the test; the source firing must not reach
	// the destroyed view.
	notes->fireListeners(LISTEN_CHANGED, n1);
	EXPECT_TRUE(events.empty());
	EXPECT_EQ(filter->holders(), 1u);  // the view let go of its filter
}

}  // namespace
