// Paged get-all: page sizes, the 16 KiB byte limit and continuation.
#include <gtest/gtest.h>

#include "platform/courier/errors.h"
#include "platform/courier/paging.h"

namespace {

using zt::message;

std::map<uint32_t, message> objects(uint32_t n, size_t payload = 10)
{
	std::map<uint32_t, message> m;
	for (uint32_t i = 0; i < n; i++) {
		message o;
		o.insert(zt::OBJ_ID, 10000 + i);
		if (payload)
			o.insert(1, zt::Raw{std::string(payload, 'p')});
		m[10000 + i] = o;
	}
	return m;
}

TEST(Paging, PageSizeAndContinuation)
{
	struct Case {
		uint32_t count, start, limit;
		size_t items;
		uint32_t next;  // BADID: no OBJ_CONTINUE
	};
	const Case cases[] = {
		{3, zt::BADID, 1, 1, 10001},
		{3, 10001, 1, 1, 10002},
		{3, 10002, 1, 1, zt::BADID},
		{3, zt::BADID, 3, 3, zt::BADID},    // exactly the limit: no continuation
		{1500, zt::BADID, 0, 1000, 11000},  // bare ids: 1000 fit in 16 KiB
		{1500, zt::BADID, 5000, 1000, 11000},
		{0, zt::BADID, 10, 0, zt::BADID},
	};
	for (const Case& c : cases) {
		message page = zt::getAllPage(objects(c.count, 0), c.start, c.limit);
		ASSERT_FALSE(zt::isError(page));
		EXPECT_TRUE(page.has(zt::OBJ_ITEMS)) << "items are always present";
		EXPECT_EQ(page.get<std::vector<message>>(zt::OBJ_ITEMS).size(), c.items);
		EXPECT_EQ(page.get<uint32_t>(zt::OBJ_CONTINUE, zt::BADID), c.next);
	}
}

TEST(Paging, StopsBeforeTheObjectThatPassesSixteenKilobytes)
{
	message page = zt::getAllPage(objects(3, 10000), zt::BADID, 0);
	EXPECT_EQ(page.get<std::vector<message>>(zt::OBJ_ITEMS).size(), 1u);
	EXPECT_EQ(page.get<uint32_t>(zt::OBJ_CONTINUE), 10001u);

	// One object larger than a page still goes out alone, so clients advance.
	page = zt::getAllPage(objects(2, 40000), 10000, 0);
	EXPECT_EQ(page.get<std::vector<message>>(zt::OBJ_ITEMS).size(), 1u);
	EXPECT_EQ(page.get<uint32_t>(zt::OBJ_CONTINUE), 10001u);
}

TEST(Paging, UnknownStartIsNotFound) { EXPECT_EQ(zt::getError(zt::getAllPage(objects(3), 4, 0)), zt::ERR_NOT_FOUND); }

}  // namespace
