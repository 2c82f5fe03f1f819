// Id allocation over a range: order, wrap-around, exhaustion, given ids, reuse.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/courier/allocator.h"
#include "platform/courier/keys.h"

namespace {

using zt::Allocator;
using zt::BADID;

// One step on an allocator: allocate() (take), allocate(id) (mark) or free(id).
struct Op {
	enum Kind { Take, Mark, Free } kind;
	uint32_t id;        // Mark, Free
	uint32_t expected;  // Take: the id given; Mark: 1 if accepted
};
Op take(uint32_t expected) { return {Op::Take, 0, expected}; }
Op mark(uint32_t id, bool ok) { return {Op::Mark, id, ok ? 1u : 0u}; }
Op release(uint32_t id) { return {Op::Free, id, 0}; }

struct Case {
	std::string name;
	uint32_t first, last;
	std::vector<Op> ops;
};

TEST(Allocator, Cases)
{
	const std::vector<Case> cases = {
		{"in order from the start", 10, 20, {take(10), take(11), take(12)}},
		{"single id range", 5, 5, {take(5), take(BADID), release(5), take(5)}},
		{"exhaustion then free", 1, 3, {take(1), take(2), take(3), take(BADID), release(2), take(2), take(BADID)}},
		{"freed id not reused before wrapping", 1, 4, {take(1), take(2), release(1), take(3), take(4), take(1)}},
		{"wrap skips taken ids", 1, 4, {take(1), take(2), take(3), take(4), release(2), release(4), take(2), take(4)}},
		{"marked ids are skipped", 100, 110, {mark(101, true), mark(102, true), take(100), take(103)}},
		{"mark rejects taken and out of range", 100, 110,
			{take(100), mark(100, false), mark(99, false), mark(111, false), mark(110, true), mark(110, false)}},
		{"run of taken ids after the cursor", 0, 9,
			{mark(0, true), mark(1, true), mark(2, true), mark(3, true), take(4), release(1), take(5)}},
		{"range at the top ends below BADID", 0xfffffffd, 0xffffffff,
			{take(0xfffffffd), take(0xfffffffe), take(BADID), mark(0xffffffff, false)}},
		{"empty range", 10, 9, {take(BADID), mark(10, false)}},
		{"free of an unallocated id is harmless", 1, 2, {release(2), take(1), take(2), take(BADID)}},
		{"a run of taken ids across a word boundary", 60, 200,
			{mark(61, true), mark(62, true), mark(63, true), mark(64, true), mark(65, true), take(60), take(66)}},
		{"a whole word taken is stepped over", 0, 300,
			[] {
				std::vector<Op> ops;
				for (uint32_t id = 64; id < 128; id++)
					ops.push_back(mark(id, true));
				for (uint32_t id = 0; id < 64; id++)
					ops.push_back(take(id));
				ops.push_back(take(128));
				return ops;
			}()},
		{"the last word of the range ends the walk, then it wraps", 120, 129,
			{mark(120, true), take(121), release(121), take(122), take(123), take(124), take(125), take(126), take(127),
				take(128), take(129), take(121), take(BADID)}},
		{"freeing the last id of a word and taking it again", 0, 127,
			{mark(63, true), release(63), mark(63, true), take(0)}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Allocator a(c.first, c.last);
		size_t live = 0;
		for (size_t i = 0; i < c.ops.size(); i++) {
			const Op& op = c.ops[i];
			SCOPED_TRACE("op " + std::to_string(i));
			switch (op.kind) {
			case Op::Take: {
				uint32_t got = a.allocate();
				EXPECT_EQ(got, op.expected);
				if (got != BADID) {
					live++;
					EXPECT_TRUE(a.isAllocated(got));
				}
				break;
			}
			case Op::Mark:
				EXPECT_EQ(a.allocate(op.id), op.expected != 0);
				if (op.expected)
					live++;
				break;
			case Op::Free:
				if (a.isAllocated(op.id))
					live--;
				a.free(op.id);
				EXPECT_FALSE(a.isAllocated(op.id));
				break;
			}
			EXPECT_EQ(a.count(), live);
		}
	}
}

// The device's big range with thousands in use: the cursor moves past runs
// of given ids to the first gap, and freed ids wait for the wrap.
TEST(Allocator, LargeRangeWithManyInUse)
{
	Allocator a(10000, 0xfffffffe);
	for (uint32_t id = 10000; id < 15000; id++) {
		if (id == 12345)
			continue;
		ASSERT_TRUE(a.allocate(id));
	}
	EXPECT_EQ(a.allocate(), 12345u);
	EXPECT_EQ(a.allocate(), 15000u);
	for (uint32_t id = 10000; id < 15000; id += 2)
		a.free(id);
	EXPECT_EQ(a.count(), 2501u);
	EXPECT_EQ(a.allocate(), 15001u);
	ASSERT_TRUE(a.allocate(0xfffffffe));
	EXPECT_FALSE(a.isAllocated(0xfffffffd));
}

// A flood of short-lived objects (log entries, each freed as a newer one
// pushes it out) drives the cursor round the top of the id range, 2^32 - 2,
// again and again, beside long-lived objects with ids below and above the
// wrap. Every id handed out is free when it is handed out: the ids in use
// are stepped over, before and after each wrap, and no id is given twice.
// The range's bottom is raised so the cursor reaches the top within the
// test; the walk does not depend on where the range starts.
TEST(Allocator, AfterTheWrapAtTheTopIdsInUseAreSkippedAndNoneIsGivenTwice)
{
	const uint32_t top = BADID - 1, first = top - 4095;
	Allocator a(first, BADID);
	const std::set<uint32_t> longLived = {first, first + 1, first + 2, first + 64, first + 100, top - 64, top - 1, top};
	for (uint32_t id : longLived)
		ASSERT_TRUE(a.allocate(id));
	std::set<uint32_t> inUse = longLived;
	std::deque<uint32_t> kept;  // the short-lived ones, oldest first
	const size_t keptAtMost = 1000;
	std::vector<uint32_t> afterTheTop;  // the first ids handed out after each wrap
	uint32_t previous = 0;
	for (int i = 0; i < 5 * 4096; i++) {
		uint32_t id = a.allocate();
		ASSERT_NE(id, BADID) << "step " << i;
		ASSERT_GE(id, first);
		ASSERT_LE(id, top);
		ASSERT_TRUE(inUse.insert(id).second) << id << " was handed out while in use, step " << i;
		if (id < previous)
			afterTheTop.push_back(id);
		previous = id;
		kept.push_back(id);
		if (kept.size() > keptAtMost) {
			a.free(kept.front());
			inUse.erase(kept.front());
			kept.pop_front();
		}
		ASSERT_EQ(a.count(), inUse.size());
	}
	ASSERT_GE(afterTheTop.size(), 4u) << "the cursor went round several times";
	// The first wrap steps over the three long-lived ids at the bottom; later
	// ones also over the short-lived ids still kept from the last round.
	EXPECT_EQ(afterTheTop.front(), first + 3);
	for (uint32_t id : longLived)
		EXPECT_TRUE(a.isAllocated(id)) << id;
}

}  // namespace
