// The index of the language's contexts and compiled expressions: every item
// stays found by its key through insertions and removals in any order, also
// when keys collide and their runs wrap around the table's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "server/calc/pointer_index.h"

namespace {

struct Item {
	int key;
};

// hashOf picks the slots: a constant one puts every key in one run.
size_t (*hashOf)(int) = nullptr;

struct ItemKey {
	using Key = int;
	static int key(const Item& item) { return item.key; }
	static size_t hash(int key) { return hashOf(key); }
};

using Index = PointerIndex<Item, ItemKey>;

// Every item of live is found by its key, no other key is, and forEach
// walks each exactly once.
void expectHolds(const Index& index, const std::vector<Item*>& live, int keys)
{
	ASSERT_EQ(index.size(), live.size());
	std::set<const Item*> walked;
	index.forEach([&walked](Item* item) { EXPECT_TRUE(walked.insert(item).second); });
	EXPECT_EQ(walked.size(), live.size());
	for (int key = 0; key < keys; ++key) {
		auto found = std::find_if(live.begin(), live.end(), [key](const Item* item) { return item->key == key; });
		EXPECT_EQ(index.find(key), found == live.end() ? nullptr : *found) << key;
	}
}

struct Spread {
	const char* name;
	size_t (*hash)(int);
};

class PointerIndexes : public ::testing::TestWithParam<Spread> {};

TEST_P(PointerIndexes, FindsEveryItemThroughInsertionsAndRemovals)
{
	hashOf = GetParam().hash;
	constexpr int kKeys = 300;
	std::vector<std::unique_ptr<Item>> items;
	for (int key = 0; key < kKeys; ++key)
		items.push_back(std::make_unique<Item>(Item{key}));
	Index index;
	EXPECT_EQ(index.find(0), nullptr);
	std::vector<Item*> live;
	std::mt19937 random(7);
	std::vector<size_t> order(kKeys);
	for (size_t i = 0; i < order.size(); ++i)
		order[i] = i;
	std::shuffle(order.begin(), order.end(), random);
	for (size_t i : order) {
		index.insert(items[i].get());
		live.push_back(items[i].get());
	}
	expectHolds(index, live, kKeys);
	EXPECT_LE(index.size() * 4, index.capacity() * 3) << "at most three quarters full";

	// Removed in another order, the rest checked as they thin out.
	std::shuffle(live.begin(), live.end(), random);
	while (!live.empty()) {
		Item* leaving = live.back();
		live.pop_back();
		EXPECT_TRUE(index.erase(leaving));
		EXPECT_FALSE(index.erase(leaving)) << "gone already";
		if (live.size() % 37 == 0)
			expectHolds(index, live, kKeys);
	}
	expectHolds(index, live, kKeys);
	EXPECT_LE(index.capacity(), 8u) << "an emptied index gives its room back";
}

TEST_P(PointerIndexes, RemovesTheItemItselfNotAnotherOfItsKey)
{
	hashOf = GetParam().hash;
	Item first{5}, other{5};
	Index index;
	index.insert(&first);
	EXPECT_FALSE(index.erase(&other));
	EXPECT_EQ(index.find(5), &first);
	EXPECT_TRUE(index.erase(&first));
	EXPECT_EQ(index.find(5), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Spreads, PointerIndexes,
	::testing::Values(
		Spread{"spread",
			[](int key) { return hashAddressPair(reinterpret_cast<const void*>(uintptr_t(key) << 3), nullptr); }},
		Spread{"all_in_one_slot", [](int) { return size_t(0); }},
		Spread{"runs_past_the_end", [](int key) { return size_t(-1) - size_t(key % 3); }},
		Spread{"pairs", [](int key) { return size_t(key / 2); }}),
	[](const ::testing::TestParamInfo<Spread>& info) { return info.param.name; });

}  // namespace
