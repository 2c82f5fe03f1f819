// Where the server puts a new map item: off any item at exactly its spot of
// the same map, and on the first free grid cells when it comes without a
// position; moved, removed and undone items take their spot along. Placing
// an item looks at its own map's items near it, never at the whole store;
// the index of where items sit takes few bytes an item, and a change that
// moves nothing costs it no search for the item's old entry.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "common/maps/handlers.h"
#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/netmap/element_placement.h"
#include "server/netmap/item_spots.h"
#include "server/rules/network_map_element_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

// The server's elements map, counting the steps of every walk over it.
class CountingElements : public SrvNetworkMapElements {
public:
	BaseObject* next(const BaseObject* element) const override
	{
		walked++;
		return SrvNetworkMapElements::next(element);
	}
	mutable size_t walked = 0;
};

enum class Op { Add, Move, Remove, Undo, Restart };
enum : uint32_t { kLocal = 0, kOther = 1 };

struct Step {
	Op op;
	uint32_t map = kLocal;  // Add, Move: which map
	GridPoint at;           // Add: the position asked for (0,0: none); Move: the new one
	GridPoint placed;       // Add: where the item ends up
	size_t element = 0;     // Move, Remove: the item of that add, counted from 0
};

Step add(uint32_t map, GridPoint at, GridPoint placed) { return {Op::Add, map, at, placed}; }
Step move(size_t element, uint32_t map, GridPoint to) { return {Op::Move, map, to, {}, element}; }
Step removal(size_t element) { return {Op::Remove, kLocal, {}, {}, element}; }
const Step kUndo{Op::Undo, kLocal, {}, {}, 0}, kRestart{Op::Restart, kLocal, {}, {}, 0};

// The default grid: cells 130 wide and 60 high, the first at (75, 40), the
// next ones down the column.
constexpr GridPoint kCell0{75, 40}, kCell1{75, 100}, kCell2{75, 160}, kCell3{75, 220};

struct Case {
	const char* name;
	std::vector<Step> steps;
};

const Case kCases[] = {
	{"items at one spot move apart by twenty",
		{add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {3000, 3000}, {3020, 3020}),
			add(kLocal, {3000, 3000}, {3040, 3040}), add(kLocal, {3020, 3020}, {3060, 3060})}},
	{"a chain steps over every taken spot and stops at the first free one",
		{add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {3040, 3040}, {3040, 3040}),
			add(kLocal, {3000, 3000}, {3020, 3020}), add(kLocal, {3000, 3000}, {3060, 3060}),
			add(kLocal, {3010, 3010}, {3010, 3010})}},
	{"items of other maps block nothing",
		{add(kOther, {3000, 3000}, {3000, 3000}), add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {0, 0}, kCell0),
			add(kOther, {0, 0}, kCell0), add(kOther, {3000, 3000}, {3020, 3020})}},
	{"the grid starts the first run of free cells, past a taken one",
		{add(kLocal, kCell1, kCell1), add(kLocal, {0, 0}, kCell2), add(kLocal, {0, 0}, kCell3)}},
	{"an item off the grid takes the cells it is within one cell of",
		{add(kLocal, {70, 45}, {70, 45}), add(kLocal, {0, 0}, kCell2)}},
	{"a moved item leaves its spot free and takes the new one",
		{add(kLocal, {3000, 3000}, {3000, 3000}), move(0, kLocal, {5000, 5000}),
			add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {5000, 5000}, {5020, 5020})}},
	{"an item moved to another map blocks there only",
		{add(kLocal, {3000, 3000}, {3000, 3000}), move(0, kOther, {3000, 3000}),
			add(kLocal, {3000, 3000}, {3000, 3000}), add(kOther, {3000, 3000}, {3020, 3020})}},
	{"a moved item leaves its grid cell free",
		{add(kLocal, {0, 0}, kCell0), move(0, kLocal, {9000, 9000}), add(kLocal, {0, 0}, kCell0)}},
	{"a removed item leaves its spot free",
		{add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {3000, 3000}, {3020, 3020}), removal(0),
			add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {3000, 3000}, {3040, 3040})}},
	{"an undone removal blocks the spot again",
		{add(kLocal, {3000, 3000}, {3000, 3000}), removal(0), kUndo, add(kLocal, {3000, 3000}, {3020, 3020})}},
	{"an undone move takes the item back to its spot",
		{add(kLocal, {3000, 3000}, {3000, 3000}), move(0, kLocal, {5000, 5000}), kUndo,
			add(kLocal, {3000, 3000}, {3020, 3020}), add(kLocal, {5000, 5000}, {5000, 5000})}},
	{"stored items block after a restart",
		{add(kLocal, {3000, 3000}, {3000, 3000}), add(kLocal, {0, 0}, kCell0), kRestart,
			add(kLocal, {3000, 3000}, {3020, 3020}), add(kLocal, {0, 0}, kCell1)}},
};

class ElementPlacementTest : public RulesTest {
protected:
	void SetUp() override
	{
		hooks.substitute = [](uint32_t number) -> AMsgMap* {
			return number == kElements ? new CountingElements : nullptr;
		};
		start();
		maps[kLocal] = named<NetworkMap>(kNetMaps, "Local")->id;
		NetworkMap other;
		other.name = "Other";
		message fields;
		other.save(fields, MASK_CLIENT);
		fields.remove(zt::OBJ_ID);
		maps[kOther] = call(kNetMaps, zt::CMD_ADDOBJ, fields).get<uint32_t>(zt::OBJ_ID);
	}
	CountingElements& elements() { return static_cast<CountingElements&>(*map(kElements)); }
	// A static item added as a client adds it; its id.
	uint32_t addItem(uint32_t mapIndex, GridPoint at)
	{
		NetworkMapElement e;
		e.mapID = maps[mapIndex];
		e.type = kItemElement;
		e.itemType = kStaticItem;
		e.itemX = at.x;
		e.itemY = at.y;
		message fields;
		e.save(fields, MASK_CLIENT);
		fields.remove(zt::OBJ_ID);
		message reply = call(kElements, zt::CMD_ADDOBJ, fields);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID, BADID);
	}
	GridPoint spotOf(uint32_t id)
	{
		auto* e = static_cast<NetworkMapElement*>(map(kElements)->find(id));
		return e ? GridPoint{e->itemX, e->itemY} : GridPoint{BADID, BADID};
	}
	void moveItem(uint32_t id, uint32_t mapIndex, GridPoint to)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		m.insert(key(TypeIndex::NetworkMapElement, "mapID"), maps[mapIndex]);
		m.insert(key(TypeIndex::NetworkMapElement, "itemX"), to.x);
		m.insert(key(TypeIndex::NetworkMapElement, "itemY"), to.y);
		message reply = call(kElements, zt::CMD_SETOBJ, m);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	}
	void removeItem(uint32_t id)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		EXPECT_FALSE(zt::isError(call(kElements, zt::CMD_REMOVEOBJ, m)));
	}
	// The user's undo of the last command.
	void undoLast() { EXPECT_FALSE(zt::isError(call(kRoot, HANDLERS_CMD_UNDO))); }
	// The steps over an elements map walked for the add of one item.
	size_t walksOfAdd(uint32_t mapIndex, GridPoint at)
	{
		elements().walked = 0;
		addItem(mapIndex, at);
		return elements().walked;
	}

	uint32_t maps[2] = {BADID, BADID};
};

class ItemPlacementTest : public ElementPlacementTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ItemPlacementTest, NewItemsArePlacedAsTheTableSays)
{
	const Case& c = GetParam();
	SCOPED_TRACE(c.name);
	std::vector<uint32_t> ids;
	for (size_t i = 0; i < c.steps.size(); i++) {
		const Step& step = c.steps[i];
		SCOPED_TRACE("step " + std::to_string(i));
		switch (step.op) {
		case Op::Add: {
			ids.push_back(addItem(step.map, step.at));
			GridPoint placed = spotOf(ids.back());
			EXPECT_EQ(placed, step.placed) << placed.x << "," << placed.y;
			break;
		}
		case Op::Move:
			moveItem(ids.at(step.element), step.map, step.at);
			break;
		case Op::Remove:
			removeItem(ids.at(step.element));
			break;
		case Op::Undo:
			undoLast();
			break;
		case Op::Restart:
			restart();
			break;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemPlacementTest, ::testing::ValuesIn(kCases));

// An add looks at no element of other maps and walks no map: its cost does
// not grow with the store, however many items share its spot or its grid.
TEST_F(ElementPlacementTest, AnAddWalksNoElementsOfTheStore)
{
	for (int i = 0; i < 3; i++) {
		addItem(kLocal, {3000, 3000});
		addItem(kLocal, {0, 0});
	}
	size_t sameSpotFew = walksOfAdd(kLocal, {3000, 3000});
	size_t gridFew = walksOfAdd(kLocal, {0, 0});
	for (int i = 0; i < 200; i++)
		addItem(kOther, {40 + 10 * uint32_t(i), 40});
	size_t sameSpotMany = walksOfAdd(kLocal, {3000, 3000});
	size_t gridMany = walksOfAdd(kLocal, {0, 0});
	EXPECT_EQ(sameSpotMany, sameSpotFew);
	EXPECT_EQ(gridMany, gridFew);
}

// The index answers what a look at every item of the map with the grid's
// rule would, at the edges of what a coordinate holds too.
TEST_F(ElementPlacementTest, TheIndexFindsWhatTheGridRuleFinds)
{
	constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
	ItemSpots spots(*map(kElements));
	const std::vector<GridPoint> items = {{0, 1}, {1, 59}, {129, 0}, {500, 500}, {500, 530}, {630, 440}, {kMax, kMax},
		{kMax - 129, 7}, {3000, kMax - 1}};
	std::vector<uint32_t> ids;
	for (GridPoint at : items) {
		ids.push_back(addItem(kLocal, at));
		addItem(kOther, {at.x / 2 + 1, at.y / 2 + 1});
	}
	const GridShape shapes[] = {{130, 60, 5, 6, 10}, {1, 1, 1, 1, 1}, {0, 0, 1, 1, 1}, {kMax, 3, 1, 1, 1}};
	const std::vector<GridPoint> points = {{0, 0}, {65, 30}, {130, 60}, {370, 470}, {500, 501}, {760, 500},
		{kMax, kMax}, {kMax - 1, 0}, {3000, kMax}, {2870, kMax - 60}, {250, 5}};
	for (const GridShape& shape : shapes)
		for (GridPoint point : points)
			for (uint32_t except : {BADID, ids[3]}) {
				bool taken = false;
				for (size_t i = 0; i < items.size(); i++)
					taken = taken || (ids[i] != except && gridCellTaken(shape, point, spotOf(ids[i])));
				EXPECT_EQ(spots.itemNear(maps[kLocal], shape, point, except), taken)
					<< shape.itemWidth << "x" << shape.itemHeight << " at " << point.x << "," << point.y;
			}
}

// A change that leaves an item where it was, as a label's refresh or a
// client's new colour, finds the item's entry at its spot; only a move
// looks for the old one.
TEST_F(ElementPlacementTest, OnlyAMoveSearchesTheIndexForAnItemsOldEntry)
{
	ItemSpots spots(*map(kElements));
	std::vector<uint32_t> ids;
	for (uint32_t i = 0; i < 20; i++)
		ids.push_back(addItem(i % 2 ? kOther : kLocal, {3000 + 40 * i, 3000}));
	EXPECT_EQ(spots.searchesById(), 0u) << "after the adds";
	auto* element = static_cast<NetworkMapElement*>(map(kElements)->find(ids[4]));
	ASSERT_NE(element, nullptr);
	element->label = "refreshed";
	elements().objectChanged(element, false);
	EXPECT_EQ(spots.searchesById(), 0u) << "after a label's refresh";
	message colour;
	colour.insert(zt::OBJ_ID, ids[5]);
	colour.insert(key(TypeIndex::NetworkMapElement, "itemUpColor"), uint32_t(0x00ff00));
	colour.insert(key(TypeIndex::NetworkMapElement, "itemUseUpColor"), true);
	EXPECT_FALSE(zt::isError(call(kElements, zt::CMD_SETOBJ, colour)));
	EXPECT_EQ(spots.searchesById(), 0u) << "after a new colour";
	moveItem(ids[4], kLocal, {9000, 9000});
	EXPECT_EQ(spots.searchesById(), 1u) << "after a move";
	EXPECT_TRUE(spots.itemAt(maps[kLocal], {9000, 9000}, BADID));
	EXPECT_FALSE(spots.itemAt(maps[kLocal], {3160, 3000}, BADID));
	removeItem(ids[6]);
	EXPECT_EQ(spots.searchesById(), 1u) << "after a removal";
	EXPECT_FALSE(spots.itemAt(maps[kLocal], {3240, 3000}, BADID));
}

// An item made into a line no longer blocks its spot, and blocks it again
// once it is an item again.
TEST_F(ElementPlacementTest, AnItemMadeIntoALineLeavesItsSpotFree)
{
	ItemSpots spots(*map(kElements));
	const uint32_t id = addItem(kLocal, {3000, 3000});
	auto makeInto = [&](uint32_t type) {
		message m;
		m.insert(zt::OBJ_ID, id);
		m.insert(key(TypeIndex::NetworkMapElement, "type"), type);
		message reply = call(kElements, zt::CMD_SETOBJ, m);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	};
	makeInto(kDependencyElement);
	EXPECT_FALSE(spots.itemAt(maps[kLocal], {3000, 3000}, BADID));
	EXPECT_FALSE(spots.itemNear(maps[kLocal], {130, 60, 5, 6, 10}, {3000, 3000}, BADID));
	makeInto(kItemElement);
	EXPECT_TRUE(spots.itemAt(maps[kLocal], {3000, 3000}, BADID));
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// Every item of every map is listed, drawn devices with it: the index costs
// each item a few words, not a tree node and a hash entry of its own.
TEST_F(ElementPlacementTest, TheIndexTakesFewBytesAnItem)
{
	constexpr uint32_t kItems = 3000;
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	for (uint32_t i = 0; i < kItems; i++)
		addItem(i % 10 ? kLocal : kOther, {3000 + 20 * (i % 100), 3000 + 40 * (i / 100)});
	const size_t before = heapFigures().inUse;
	ItemSpots spots(*map(kElements));
	elements().fireListeners(LISTEN_RESET, nullptr);  // lists every item there is
	EXPECT_TRUE(spots.itemAt(maps[kLocal], {3020, 3000}, BADID));
	const size_t perItem = (heapFigures().inUse - before) / kItems;
	EXPECT_LE(perItem, 24u);
}
#endif

}  // namespace
}  // namespace rulestest
