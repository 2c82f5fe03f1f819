// The name index's open-addressed table: after any mix of inserts and
// removals (runs of one home that wrap round the end, tables that grow) it
// answers as a plain multiset of the same entries does; and a map's unique-
// name rule stays right over many renames of one object, which leave stale
// entries until the index is built anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>

#include "common/msgmap/amap.h"
#include "common/msgmap/name_index.h"

namespace {

using Entry = std::pair<uint32_t, uint32_t>;  // (hash, id)

void expectSameNames(const NameIndex& index, const std::multiset<Entry>& model, const char* when)
{
	SCOPED_TRACE(when);
	ASSERT_EQ(index.size(), model.size());
	for (uint32_t hash = 0; hash < 6; hash++) {
		for (uint32_t id = 1; id <= 12; id++) {
			EXPECT_EQ(index.contains(hash, id), model.count({hash, id}) != 0) << hash << "," << id;
			std::multiset<uint32_t> others, asked;
			for (const Entry& e : model)
				if (e.first == hash && e.second != id)
					others.insert(e.second);
			EXPECT_FALSE(index.anyOther(hash, id, [&](uint32_t other) {
				asked.insert(other);
				return false;
			}));
			EXPECT_EQ(asked, others) << hash << " without " << id;
		}
	}
}

TEST(NameIndex, AnswersAsAMultisetThroughInsertsRemovalsAndGrowth)
{
	// Few hashes and ids: long runs of entries sharing a home, and removals
	// from their middle, in tables of every size the growth passes through.
	std::mt19937 random(81);
	for (size_t reserved : {size_t(0), size_t(1), size_t(40)}) {
		NameIndex index;
		index.reset(reserved);
		std::multiset<Entry> model;
		for (int step = 0; step < 3000; step++) {
			const Entry entry{random() % 6, 1 + random() % 12};
			if (random() % 3 != 0 && model.size() < 60) {
				index.insert(entry.first, entry.second);
				model.insert(entry);
			} else {
				auto at = model.find(entry);
				EXPECT_EQ(index.erase(entry.first, entry.second), at != model.end());
				if (at != model.end())
					model.erase(at);
			}
			if (step % 50 == 0)
				expectSameNames(index, model, "during");
		}
		expectSameNames(index, model, "at the end");
	}
}

TEST(NameIndex, AFreshIndexIsEmpty)
{
	NameIndex index;
	EXPECT_FALSE(index.contains(NameIndex::hashOf("Core"), 1));
	EXPECT_FALSE(index.erase(NameIndex::hashOf("Core"), 1));
	EXPECT_FALSE(index.anyOther(NameIndex::hashOf("Core"), 2, [](uint32_t) { return true; }));
}

TEST(NameIndex, AMapAnswersRightAfterManyRenamesOfOneObject)
{
	AMap map;
	ref<BaseObject> moving(new BaseObject(10, "name 0")), still(new BaseObject(11, "still"));
	ASSERT_TRUE(map.insertById(moving.get()));
	ASSERT_TRUE(map.insertById(still.get()));
	EXPECT_TRUE(map.hasOtherNamed("name 0", 11));  // builds the index
	for (int i = 1; i <= 500; i++) {
		moving->name = "name " + std::to_string(i);
		map.nameChanged(moving.get());
		ASSERT_TRUE(map.hasOtherNamed(moving->name, 11)) << i;
		ASSERT_FALSE(map.hasOtherNamed("name " + std::to_string(i - 1), BADID)) << i;
	}
	EXPECT_TRUE(map.hasOtherNamed("still", BADID));
	EXPECT_FALSE(map.hasOtherNamed("still", 11));
	map.unlinkObject(moving.get());
	EXPECT_FALSE(map.hasOtherNamed("name 500", BADID));
	map.clear();
}

}  // namespace
