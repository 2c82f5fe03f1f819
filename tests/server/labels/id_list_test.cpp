// Short id lists: the same ids in the same order whether they are kept in
// the list itself (one id) or on the heap (more), through every way of
// adding and taking out.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "server/labels/id_list.h"

namespace {

// Runs each way of changing a list on a fresh one and compares the outcome with a plain vector,
// copied out by idsOf, so that order and repeats count as well as membership.
std::vector<uint32_t> idsOf(const IdList& list) { return {list.ids().begin(), list.ids().end()}; }

TEST(IdListTest, KeepsItsIdsInOrderThroughEveryChange)
{
	struct Case {
		const char* what;
		std::function<void(IdList&)> make;
		std::vector<uint32_t> ids;
	};
	const Case cases[] = {
		{"empty", [](IdList&) {}, {}},
		{"one", [](IdList& l) { l.insertSorted(5); }, {5}},
		{"one twice", [](IdList& l) { l.insertSorted(5), l.insertSorted(5); }, {5}},
		{"sorted in", [](IdList& l) { l.insertSorted(9), l.insertSorted(3), l.insertSorted(5); }, {3, 5, 9}},
		{"appended", [](IdList& l) { l.appendUnlessLast(9), l.appendUnlessLast(3), l.appendUnlessLast(3); }, {9, 3}},
		{"the only one out", [](IdList& l) { l.insertSorted(5), l.eraseSorted(5); }, {}},
		{"another out", [](IdList& l) { l.insertSorted(5), l.eraseSorted(6); }, {5}},
		{"out of many", [](IdList& l) { l.insertSorted(3), l.insertSorted(5), l.eraseSorted(3); }, {5}},
		{"all out, then in again",
			[](IdList& l) {
				// Emptied after holding two ids, then used again: 7 is appended to nothing and 4
				// is sorted in before it, giving 4, 7.
				l.insertSorted(3), l.insertSorted(5), l.eraseSorted(3), l.eraseSorted(5);
				l.appendUnlessLast(7), l.insertSorted(4);
			},
			{4, 7}},
		{"from a vector",
			[](IdList& l) {
				// A vector is taken as it stands, neither sorted nor rid of its repeats.
				l = IdList(std::vector<uint32_t>{8, 2, 8});
			},
			{8, 2, 8}},
		{"from a vector of one", [](IdList& l) { l = IdList(std::vector<uint32_t>{8}); }, {8}},
	};
	for (const Case& c : cases) {
		IdList list;
		c.make(list);
		EXPECT_EQ(idsOf(list), c.ids) << c.what;
		EXPECT_EQ(list.empty(), c.ids.empty()) << c.what;
		// The right side is built from a vector in one go, so equality must not depend on the
		// changes that led to a list.
		EXPECT_TRUE(list == IdList(c.ids)) << c.what << ": equal to the same ids kept either way";
	}
}

TEST(IdListTest, ListsOfOtherIdsDiffer)
{
	EXPECT_FALSE(IdList(std::vector<uint32_t>{1}) == IdList(std::vector<uint32_t>{2}));
	EXPECT_FALSE(IdList(std::vector<uint32_t>{1}) == IdList(std::vector<uint32_t>{1, 2}));
	// An id of 0 is an id like others: a list holding it is not the empty list.
	EXPECT_FALSE(IdList() == IdList(std::vector<uint32_t>{0}));
}

}  // namespace
