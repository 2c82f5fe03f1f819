// ObjectsByKey: what a lookup finds after each way an object comes, changes
// or leaves (a table of steps, and a long random run checked against a
// plain multimap), and the heap an indexed object costs.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "common/msgmap/amap.h"
#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/rules/objects_by_key.h"

namespace {

// An AMap whose events the test fires itself, as the map classes do.
struct ListenedMap : AMap {
	using AMap::fireListenerList;
};

// A map of plain objects whose keys the test sets by id.
class KeyedObjects : public ::testing::Test {
protected:
	KeyedObjects()
		: index(*map, [this](const BaseObject& o) {
			  auto found = keys.find(o.id);
			  return found == keys.end() ? std::nullopt : found->second;
		  })
	{
	}

	void add(uint32_t id, std::optional<uint64_t> key)
	{
		keys[id] = key;
		ref<BaseObject> o(new BaseObject(id, ""));
		ASSERT_TRUE(map->insertById(o.get()));
		map->fireListenerList(LISTEN_ADDED, o.get());
	}
	void change(uint32_t id, std::optional<uint64_t> key)
	{
		keys[id] = key;
		map->fireListenerList(LISTEN_CHANGED, map->find(id));
	}
	void remove(uint32_t id)
	{
		// Told before the object leaves the id index, as the maps tell it.
		ref<BaseObject> o(map->find(id));
		map->fireListenerList(LISTEN_REMOVED, o.get());
		map->unlinkObject(o.get());
		keys.erase(id);
	}
	// Every object of the map listed anew, as a load or an undo of a whole map does.
	void reset() { map->fireListenerList(LISTEN_RESET, nullptr); }
	std::vector<uint32_t> idsWith(uint64_t key) const
	{
		std::vector<uint32_t> ids;
		for (const ref<BaseObject>& o : index.objectsWith(key))
			ids.push_back(o->id);
		return ids;
	}

	ref<ListenedMap> map{new ListenedMap};
	std::map<uint32_t, std::optional<uint64_t>> keys;
	ObjectsByKey index;
};

TEST_F(KeyedObjects, FindsWhatEachStepLeaves)
{
	using Ids = std::vector<uint32_t>;
	constexpr uint64_t kBig = 0x300000000ull | 7;  // a key above 32 bits
	add(10, 1);
	add(3, 1);
	add(7, kBig);
	add(8, std::nullopt);
	EXPECT_EQ(idsWith(1), (Ids{3, 10}));
	EXPECT_EQ(idsWith(kBig), (Ids{7}));
	EXPECT_EQ(idsWith(7), Ids{});  // the same low half is another key
	EXPECT_EQ(index.listedCount(), 3u);

	change(10, kBig);  // moves to another key
	EXPECT_EQ(idsWith(1), (Ids{3}));
	EXPECT_EQ(idsWith(kBig), (Ids{7, 10}));
	change(8, 1);             // comes into the index
	change(7, std::nullopt);  // leaves it
	EXPECT_EQ(idsWith(1), (Ids{3, 8}));
	EXPECT_EQ(idsWith(kBig), (Ids{10}));
	change(3, 1);  // the same key again
	EXPECT_EQ(index.listedCount(), 3u);

	remove(3);
	EXPECT_EQ(idsWith(1), (Ids{8}));
	EXPECT_EQ(index.listedCount(), 2u);

	index.clear();
	EXPECT_EQ(idsWith(1), Ids{});
	EXPECT_EQ(index.listedCount(), 0u);
	reset();
	EXPECT_EQ(idsWith(1), (Ids{8}));
	EXPECT_EQ(idsWith(kBig), (Ids{10}));
	EXPECT_EQ(index.listedCount(), 2u);
}

// Many objects on few keys, so that probe runs grow long and wrap around
// the table, and removals move entries within them: after every step each
// key finds exactly the objects a plain multimap holds under it.
TEST_F(KeyedObjects, AgreesWithAMultimapOverARandomRun)
{
	std::mt19937 random(7);
	constexpr uint32_t kIds = 600, kKeys = 40, kSteps = 6000;
	auto pickKey = [&]() -> std::optional<uint64_t> {
		uint32_t k = random() % (kKeys + 1);
		if (k == kKeys)
			return std::nullopt;
		return uint64_t(k) << (k % 2 ? 32 : 0) | k;
	};
	for (uint32_t step = 0; step < kSteps; step++) {
		uint32_t id = 1 + random() % kIds;
		if (!map->find(id))
			add(id, pickKey());
		else if (random() % 3 == 0)
			remove(id);
		else
			change(id, pickKey());
		if (step % 500 == 499)
			reset();
		std::multimap<uint64_t, uint32_t> expected;
		for (const auto& [listed, key] : keys)
			if (key)
				expected.emplace(*key, listed);
		ASSERT_EQ(index.listedCount(), expected.size()) << "step " << step;
		for (uint32_t k = 0; k < kKeys; k++) {
			uint64_t key = uint64_t(k) << (k % 2 ? 32 : 0) | k;
			std::vector<uint32_t> want;
			for (auto [from, to] = expected.equal_range(key); from != to; ++from)
				want.push_back(from->second);
			ASSERT_EQ(idsWith(key), want) << "step " << step << " key " << key;
		}
	}
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// Each drawn device's element is listed: a listed object costs at most 32
// bytes of heap, where a node-based multimap and map cost 64 and more.
TEST_F(KeyedObjects, ListsAnObjectInAtMost32Bytes)
{
	constexpr uint32_t kObjects = 20000;
	for (uint32_t id = 1; id <= kObjects; id++) {
		keys[id] = uint64_t(id) | 1ull << 32;
		ref<BaseObject> o(new BaseObject(id, ""));
		ASSERT_TRUE(map->insertById(o.get()));
	}
	size_t before = heapFigures().inUse;
	reset();
	size_t after = heapFigures().inUse;
	EXPECT_EQ(index.listedCount(), kObjects);
	EXPECT_LE((after - before) / kObjects, 32u) << (after - before) << " bytes";

	// A store whose devices went gives the room back.
	for (uint32_t id = 11; id <= kObjects; id++)
		remove(id);
	EXPECT_EQ(index.listedCount(), 10u);
	EXPECT_EQ(idsWith(uint64_t(7) | 1ull << 32), std::vector<uint32_t>{7});
	const size_t held = heapFigures().inUse;
	index.clear();
	EXPECT_LE(held - heapFigures().inUse, 2048u) << "bytes the index held for 10 objects";
}

// A server that stops empties its indexes: they hold no room afterwards.
TEST_F(KeyedObjects, AnEmptiedIndexHoldsNoRoom)
{
	constexpr uint32_t kObjects = 20000;
	for (uint32_t id = 1; id <= kObjects; id++) {
		keys[id] = id;
		ref<BaseObject> o(new BaseObject(id, ""));
		ASSERT_TRUE(map->insertById(o.get()));
	}
	const long long before = static_cast<long long>(heapFigures().inUse);
	reset();
	index.clear();
	EXPECT_EQ(index.listedCount(), 0u);
	// A few blocks that the test's first walk of the map leaves, run alone;
	// the tables the index kept were some 530 KB.
	EXPECT_LE(static_cast<long long>(heapFigures().inUse) - before, 4096) << "bytes an emptied index holds";
}
#endif

}  // namespace
