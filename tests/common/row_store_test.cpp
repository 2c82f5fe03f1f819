// The row store the maps write to: the in-memory store, and the process's
// store functions with their size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/msgmap/row_store.h"
#include "platform/courier/keys.h"

namespace {

zt::message rowNamed(const std::string& name)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{4});
	m.insert(zt::OBJ_ID, 10001u);
	m.insert(zt::OBJ_NAME, name);
	return m;
}

// A row whose flattened form is exactly bytes long.
zt::message rowOfSize(size_t bytes)
{
	zt::message m = rowNamed("");
	size_t overhead = m.flatSize();
	m = rowNamed(std::string(bytes - overhead, 'x'));
	// A longer string may need a longer length prefix: trim until it fits.
	while (m.flatSize() > bytes)
		m = rowNamed(std::string(m.get<std::string>(zt::OBJ_NAME).size() - (m.flatSize() - bytes), 'x'));
	return m;
}

TEST(MemoryRowStore, StoresReplacesAndDeletesRows)
{
	MemoryRowStore store;
	store.storeRow(10002, rowNamed("b").flatten());
	store.storeRow(10001, rowNamed("a").flatten());
	store.storeRow(10002, rowNamed("b2").flatten());
	store.deleteRow(10001);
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
	store.storeRow(30, rowNamed("c").flatten());
	store.storeRow(10, rowNamed("a").flatten());
	store.storeRow(20, "\xff garbage");
	std::string cut = rowNamed("cut short").flatten();
	store.storeRow(25, cut.substr(0, cut.size() - 3));

	EXPECT_TRUE(store.row(20).empty());
	EXPECT_TRUE(store.row(25).empty());
	std::vector<std::pair<uint32_t, std::string>> seen;
	store.forEach([&](uint32_t id, const zt::message& row) { seen.push_back({id, row.get<std::string>(zt::OBJ_NAME)}); });
	EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{10, "a"}, {30, "c"}}));
}

class ObjectRowsTest : public ::testing::Test {
protected:
	MemoryRowStore store;
	void TearDown() override { setObjectRowStore(nullptr); }
};

TEST_F(ObjectRowsTest, RowsAboveTheLimitAreRefused)
{
	struct Case {
		size_t bytes;
		bool stored;
	};
	const Case cases[] = {{100, true}, {kMaxRowBytes, true}, {kMaxRowBytes + 1, false}, {200000, false}};
	for (bool installed : {false, true}) {
		setObjectRowStore(installed ? &store : nullptr);
		for (const Case& c : cases) {
			SCOPED_TRACE(std::to_string(c.bytes) + (installed ? " with a store" : " without a store"));
			zt::message row = rowOfSize(c.bytes);
			ASSERT_EQ(row.flatSize(), c.bytes);
			store.clear();
			EXPECT_EQ(storeObjectRow(10001, row), c.stored);
			if (installed && c.stored)
				EXPECT_EQ(store.rows().at(10001), row.flatten());
			else
				EXPECT_FALSE(store.has(10001));
		}
	}
}

TEST_F(ObjectRowsTest, DeletesGoToTheInstalledStore)
{
	EXPECT_EQ(objectRowStore(), nullptr);
	deleteObjectRow(10001);  // nothing installed: nothing happens
	setObjectRowStore(&store);
	EXPECT_EQ(objectRowStore(), &store);
	ASSERT_TRUE(storeObjectRow(10001, rowNamed("a")));
	ASSERT_TRUE(storeObjectRow(10002, rowNamed("b")));
	deleteObjectRow(10001);
	EXPECT_FALSE(store.has(10001));
	EXPECT_TRUE(store.has(10002));
	EXPECT_EQ(store.deleteCount(), 1u);
	setObjectRowStore(nullptr);
	deleteObjectRow(10002);
	EXPECT_TRUE(store.has(10002));
}

}  // namespace
