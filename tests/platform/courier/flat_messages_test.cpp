// Messages carried already flattened (zt::FlatMessages) in a MessageArray
// field: the field must flatten, measure, read, compare, copy and dump
// exactly as the same messages held whole do.
#include <gtest/gtest.h>

#include "platform/courier/message.h"
#include "platform/courier/message_json.h"
#include "tests/support/addresses.h"

namespace {

using zt::FlatMessages;
using zt::message;

message withU32(uint32_t key, uint32_t v)
{
	message m;
	m.insert(key, v);
	return m;
}

message deviceWithSecret(const std::string& name, const std::string& secret)
{
	message m;
	m.insert(1, uint32_t(7));
	m.insert(2, name);
	m.insert(3, zt::Raw{secret});
	m.insert(4, wardex::test::ip4("127.0.0.1"));
	m.insert_vector(5, std::vector<std::string>{"a", ""});
	m.insert(6, withU32(1, 9));
	m.insert_vector(7, std::vector<message>{message(), withU32(2, 3)});
	return m;
}

FlatMessages flattened(const std::vector<message>& items)
{
	FlatMessages flat;
	for (const message& item : items)
		flat.appendWithin(item, SIZE_MAX);
	return flat;
}

// The same reply twice: once with its items whole, once flattened.
struct Reply {
	message whole;
	message flat;
};

Reply replyOf(const std::vector<message>& items)
{
	Reply r;
	for (message* m : {&r.whole, &r.flat}) {
		m->insert(1, uint32_t(5));
		m->insert(9, std::string("after"));
	}
	r.whole.insert_vector(4, items);
	r.flat.insert_vector(4, flattened(items));
	return r;
}

const std::vector<std::vector<message>> kItemLists = {
	{},
	{message()},
	{withU32(1, 1)},
	{deviceWithSecret("r1", "s3cret"), message(), deviceWithSecret(std::string(300, 'x'), "")},
};

TEST(FlatMessagesTest, FlattenAndSizeMatchTheWholeMessages)
{
	for (const auto& items : kItemLists) {
		Reply r = replyOf(items);
		std::string flat;
		r.flat.flattenTo(flat);
		EXPECT_EQ(flat, r.whole.flatten()) << items.size() << " items";
		EXPECT_EQ(r.flat.flatSize(), r.whole.flatSize()) << items.size() << " items";
		// Read back off the wire, the items are whole again and the same.
		message parsed;
		ASSERT_EQ(parsed.parse(flat), zt::ParseError::None);
		EXPECT_EQ(parsed, r.whole);
	}
}

TEST(FlatMessagesTest, ReadsGiveTheMessagesBack)
{
	for (const auto& items : kItemLists) {
		Reply r = replyOf(items);
		EXPECT_EQ(r.flat.get<std::vector<message>>(4), items);
		EXPECT_EQ(r.flat.kind(4), zt::FieldKind::MessageArray);
		EXPECT_EQ(r.flat.dump2("  "), r.whole.dump2("  "));
		EXPECT_EQ(zt::toJson(r.flat), zt::toJson(r.whole));
		EXPECT_EQ(flattened(items).count(), items.size());
	}
}

TEST(FlatMessagesTest, EqualityComparesTheMessagesNotTheirForm)
{
	const std::vector<message> items = {deviceWithSecret("r1", "a"), deviceWithSecret("r2", "b")};
	Reply r = replyOf(items);
	EXPECT_EQ(r.flat, r.whole);
	EXPECT_EQ(r.whole, r.flat);
	message copy = r.flat;
	EXPECT_EQ(copy, r.flat);
	EXPECT_EQ(copy.flatten(), r.whole.flatten());

	// One item differing, one missing, one more: unequal either way round.
	const std::vector<std::vector<message>> others = {
		{deviceWithSecret("r1", "a"), deviceWithSecret("r2", "c")},
		{deviceWithSecret("r1", "a")},
		{deviceWithSecret("r1", "a"), deviceWithSecret("r2", "b"), message()},
	};
	for (const auto& other : others) {
		Reply o = replyOf(other);
		EXPECT_NE(r.flat, o.whole) << other.size();
		EXPECT_NE(o.whole, r.flat) << other.size();
		EXPECT_NE(r.flat, o.flat) << other.size();
	}
	// A field of another kind under the key is never equal.
	message strings = r.whole;
	strings.insert_vector(4, std::vector<std::string>{});
	EXPECT_NE(r.flat, strings);
}

TEST(FlatMessagesTest, AppendsOnlyWhatFitsTheRoom)
{
	const message item = deviceWithSecret("r1", "s3cret");
	const size_t size = item.flatSize();
	struct Case {
		size_t room;
		bool kept;
	};
	for (Case c : {Case{size - 1, false}, Case{size, true}, Case{SIZE_MAX, true}, Case{0, false}}) {
		FlatMessages flat;
		flat.appendWithin(message(), SIZE_MAX);
		EXPECT_EQ(flat.appendWithin(item, c.room), size) << c.room;
		EXPECT_EQ(flat.count(), c.kept ? 2u : 1u) << c.room;
		std::vector<message> kept = {message()};
		if (c.kept)
			kept.push_back(item);
		EXPECT_EQ(flat.unpack(), kept) << c.room;
	}
}

}  // namespace
