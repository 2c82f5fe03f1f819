// The row store the maps write to: the in-memory store, and the process's
// store in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/msgmap/map_services.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/keys.h"

namespace {

// The id inside the message is the same for every row; the store goes by the id passed to
// writeRow, as the tests storing several of these rows show.
zt::message rowNamed(const std::string& name)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{4});
	m.insert(zt::OBJ_ID, 10001u);
	m.insert(zt::OBJ_NAME, name);
	return m;
}

TEST(MemoryRowStore, StoresReplacesAndDeletesRows)
{
	MemoryRowStore store;
	store.writeRow(10002, rowNamed("b").flatten());
	store.writeRow(10001, rowNamed("a").flatten());
	store.writeRow(10002, rowNamed("b2").flatten());
	store.deleteRow(10001);
	// A delete of a missing row is harmless and still counted, so deleteCount is 2. Likewise
	// storeCount is 3, since replacing row 10002 counts as a store.
	store.deleteRow(10999);  // no such row

	EXPECT_EQ(store.size(), 1u);
	EXPECT_FALSE(store.has(10001));
	EXPECT_TRUE(store.has(10002));
	EXPECT_EQ(store.row(10002).get<std::string>(zt::OBJ_NAME), "b2");
	EXPECT_TRUE(store.row(10001).empty());
	EXPECT_EQ(store.storeCount(), 3u);
	EXPECT_EQ(store.deleteCount(), 2u);
	store.clear();
	EXPECT_EQ(store.size(), 0u);
}

TEST(MemoryRowStore, UnreadableRowsReadAsEmptyAndAreSkipped)
{
	MemoryRowStore store;
	store.writeRow(30, rowNamed("c").flatten());
	store.writeRow(10, rowNamed("a").flatten());
	store.writeRow(20, "\xff garbage");
	std::string cut = rowNamed("cut short").flatten();
	// The last three bytes are missing, so the row starts as a proper message but cannot be read
	// to its end.
	store.writeRow(25, cut.substr(0, cut.size() - 3));

	EXPECT_TRUE(store.row(20).empty());
	EXPECT_TRUE(store.row(25).empty());
	std::vector<std::pair<uint32_t, std::string>> seen;
	store.forEach([&](uint32_t id, const zt::message& row) {
		seen.push_back({id, row.get<std::string>(zt::OBJ_NAME)});
	});
	// Rows come in ascending id order although 30 was written first, and the unreadable 20 and 25
	// are passed over without ending the walk.
	EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{10, "a"}, {30, "c"}}));
}

TEST(MapServicesRows, WritesAndDeletesGoToTheGivenStore)
{
	MemoryRowStore store;
	MapServices none;
	none.rowStore().writeRow(10001, rowNamed("a").flatten());  // no store given: discarded
	none.rowStore().deleteRow(10001);
	MapServices services{.rows = &store};
	services.rowStore().writeRow(10001, rowNamed("a").flatten());
	services.rowStore().writeRow(10002, rowNamed("b").flatten());
	services.rowStore().deleteRow(10001);
	EXPECT_FALSE(store.has(10001));
	EXPECT_TRUE(store.has(10002));
	EXPECT_EQ(store.deleteCount(), 1u);
	// Services without a store do not fall back on another one: row 10002 stays in the store given
	// to the other services.
	none.rowStore().deleteRow(10002);
	EXPECT_TRUE(store.has(10002));
}

}  // namespace
