// The id index in sorted runs: the answers of find, first, after, before and
// last after inserts and removals in every order, checked against a plain
// ordered map of the same entries, across many runs and their splits.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "base/object/base_object.h"
#include "common/msgmap/id_index.h"

namespace {

// Stand-in objects: only their addresses are compared. Each id gets a cell
// of its own, so the addresses are distinct and never null with 32-bit
// pointers too (where id * 16 + 16 wraps for ids near the top).
std::map<uint32_t, char> cells;
std::map<const BaseObject*, uint32_t> idsOfCells;
BaseObject* objectFor(uint32_t id)
{
	auto* object = reinterpret_cast<BaseObject*>(&cells[id]);
	idsOfCells[object] = id;
	return object;
}
uint32_t idOf(const BaseObject* object) { return idsOfCells.at(object); }

// Checks every query of index against model.
void expectSame(const IdIndex& index, const std::map<uint32_t, BaseObject*>& model, const std::string& when)
{
	SCOPED_TRACE(when);
	ASSERT_EQ(index.size(), model.size());
	EXPECT_EQ(index.first(), model.empty() ? nullptr : model.begin()->second);
	EXPECT_EQ(index.last(), model.empty() ? nullptr : model.rbegin()->second);
	// A walk by after() from the first, as a map's next() makes it.
	std::vector<BaseObject*> walked;
	for (BaseObject* o = index.first(); o; o = index.after(idOf(o)))
		walked.push_back(o);
	std::vector<BaseObject*> expected;
	for (const auto& [id, object] : model)
		expected.push_back(object);
	EXPECT_EQ(walked, expected);
	std::vector<BaseObject*> visited;
	index.forEach([&](uint32_t id, BaseObject* object) {
		EXPECT_EQ(object, objectFor(id));
		visited.push_back(object);
	});
	EXPECT_EQ(visited, expected);
	// Lookups around every id held, and at the ends of the id space.
	std::vector<uint32_t> probes = {0, 1, UINT32_MAX - 1, UINT32_MAX};
	for (const auto& [id, object] : model)
		for (uint32_t near : {id - 1, id, id + 1})
			probes.push_back(near);
	for (uint32_t id : probes) {
		auto it = model.find(id);
		EXPECT_EQ(index.find(id), it == model.end() ? nullptr : it->second) << "find " << id;
		auto above = model.upper_bound(id);
		EXPECT_EQ(index.after(id), above == model.end() ? nullptr : above->second) << "after " << id;
		auto atOrAbove = model.lower_bound(id);
		EXPECT_EQ(index.before(id), atOrAbove == model.begin() ? nullptr : std::prev(atOrAbove)->second)
			<< "before " << id;
	}
}

struct Fill {
	const char* name;
	std::vector<uint32_t> inserted;  // in this order
	std::vector<uint32_t> erased;    // then these, in this order
};

std::vector<uint32_t> range(uint32_t from, uint32_t count, int32_t step = 1)
{
	std::vector<uint32_t> ids;
	for (uint32_t i = 0; i < count; i++)
		ids.push_back(uint32_t(from + int64_t(i) * step));
	return ids;
}

std::vector<uint32_t> shuffled(std::vector<uint32_t> ids, uint32_t seed)
{
	std::mt19937 random(seed);
	std::shuffle(ids.begin(), ids.end(), random);
	return ids;
}

TEST(IdIndexTest, AnswersAsAnOrderedMapOfTheSameEntries)
{
	const uint32_t many = 3 * IdIndex::kRunSize + 7;
	const Fill fills[] = {
		{"empty", {}, {}},
		{"ascending, as a store loads", range(100, many), {}},
		{"descending", range(100 + many, many, -1), {}},
		{"shuffled, splitting runs in the middle", shuffled(range(1000, many, 3), 1), {}},
		{"emptied from the lowest id, as a map is cleared", range(100, many), range(100, many)},
		{"emptied from the highest id", range(100, many), range(99 + many, many, -1)},
		{"every other one removed", range(100, many), range(100, many / 2, 2)},
		{"removed in a random order", range(100, many), shuffled(range(100, many), 2)},
		{"the ends of the id space", {UINT32_MAX, 0, UINT32_MAX - 1, 1}, {0}},
		{"front removals then inserts into the same run", range(100, IdIndex::kRunSize),
			range(100, IdIndex::kRunSize / 2)},
	};
	for (const Fill& fill : fills) {
		IdIndex index;
		std::map<uint32_t, BaseObject*> model;
		for (uint32_t id : fill.inserted) {
			EXPECT_TRUE(index.insert(id, objectFor(id))) << fill.name << " " << id;
			model[id] = objectFor(id);
		}
		EXPECT_FALSE(!fill.inserted.empty() && index.insert(fill.inserted.front(), nullptr)) << fill.name;
		expectSame(index, model, std::string(fill.name) + ", filled");
		for (uint32_t id : fill.erased) {
			EXPECT_TRUE(index.erase(id)) << fill.name << " " << id;
			model.erase(id);
		}
		EXPECT_FALSE(index.erase(UINT32_MAX - 2)) << fill.name;
		expectSame(index, model, std::string(fill.name) + ", after removals");
		// The index stays usable: what was removed can come back, between the rest.
		for (uint32_t id : fill.erased) {
			EXPECT_TRUE(index.insert(id, objectFor(id))) << fill.name << " " << id;
			model[id] = objectFor(id);
		}
		expectSame(index, model, std::string(fill.name) + ", refilled");
	}
}

// A lookup answered from the place of the one before (the same id, or the
// next one up) must not trust that place once the index changed under it.
TEST(IdIndexTest, LookupsAfterChangesAtThePlaceFoundLast)
{
	struct Step {
		char op;  // 'f' find, 'i' insert, 'e' erase
		uint32_t id;
	};
	struct Case {
		const char* name;
		std::vector<Step> steps;
		std::vector<uint32_t> erasedFirst;  // from the two full runs of 100 on, before the steps
	};
	const uint32_t run = IdIndex::kRunSize;
	const Case cases[] = {
		{"the id found is removed", {{'f', 150}, {'e', 150}, {'f', 150}, {'f', 151}}, {}},
		{"an id is put in before the one found", {{'f', 150}, {'e', 120}, {'f', 150}, {'i', 120}, {'f', 151}}, {}},
		{"the next one up is removed", {{'f', 150}, {'e', 151}, {'f', 151}, {'f', 152}}, {}},
		{"the run found in is split",
			{{'f', 100 + run - 2}, {'e', 101}, {'i', 101}, {'i', 99}, {'i', 98}, {'f', 100 + run - 1},
				{'f', 100 + run}},
			{}},
		{"the run found in empties", {{'f', 100 + run}, {'e', 100 + run}, {'f', 100 + run}, {'f', 101 + run}},
			range(101 + run, run - 1)},
		{"ascending past the end of a run", {{'f', 100 + run - 1}, {'f', 100 + run}, {'f', 101 + run}}, {}},
		{"from the front, removed from the front", {{'f', 100}, {'e', 100}, {'f', 101}, {'e', 101}, {'f', 102}}, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		IdIndex index;
		std::map<uint32_t, BaseObject*> model;
		for (uint32_t id : range(100, 2 * run)) {
			index.insert(id, objectFor(id));
			model[id] = objectFor(id);
		}
		for (uint32_t id : c.erasedFirst) {
			index.erase(id);
			model.erase(id);
		}
		for (const Step& step : c.steps) {
			if (step.op == 'i') {
				EXPECT_EQ(index.insert(step.id, objectFor(step.id)), !model.count(step.id));
				model[step.id] = objectFor(step.id);
			} else if (step.op == 'e') {
				EXPECT_EQ(index.erase(step.id), model.erase(step.id) == 1);
			}
			for (uint32_t near : {step.id - 1, step.id, step.id + 1, step.id + 2}) {
				auto it = model.find(near);
				EXPECT_EQ(index.find(near), it == model.end() ? nullptr : it->second)
					<< step.op << " " << step.id << ", find " << near;
			}
		}
		expectSame(index, model, "at the end");
	}
}

}  // namespace
