// zt::message in memory: one field per key in key order, typed reads, merge,
// remove, and the log dump.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "tests/support/addresses.h"

namespace {

using zt::Addr6;
using zt::Be32;
using zt::FieldKind;
using zt::message;
using zt::Raw;

using wardex::test::ip4;
using wardex::test::ip6;

// The number is what tells one nested message from another, so a test can see which element or
// copy it got back.
message leaf(uint32_t n)
{
	message m;
	m.insert(zt::OBJ_ID, n);
	return m;
}

// A field of every kind; key k holds kind k, so tables can name both at once.
message everyKind()
{
	// Every value must differ from the default that TypedReadsAcceptOnlyTheirKinds passes for its
	// kind. That test knows a successful read only by its result not being the default. The
	// removal test also relies on there being 13 fields.
	message m;
	m.insert(1, uint32_t(7));
	// Bit 40 lies outside 32 bits, so a value cut to uint32_t on the way would come back as 0.
	m.insert(2, uint64_t(1) << 40);
	m.insert(3, true);
	m.insert(4, std::string("text"));
	m.insert(5, Raw{"\x01\x02"});
	m.insert(6, ip4("127.0.0.1"));
	m.insert(7, ip6("::1"));
	m.insert_vector(8, std::vector<uint32_t>{1, 2});
	m.insert_vector(9, std::vector<uint64_t>{3});
	m.insert_vector(10, std::vector<Be32>{ip4("127.0.0.2")});
	m.insert_vector(11, std::vector<std::string>{"a", "b"});
	m.insert(12, leaf(5));
	m.insert_vector(13, std::vector<message>{leaf(1), leaf(2)});
	return m;
}

// Plain integer literals must name their width; the template overload is deleted.
template <class T>
concept Insertable = requires(message m, T v)
{
	// The expression is only checked for validity and never run. A call that resolves to a deleted
	// overload is invalid, so the concept is false for such a T instead of stopping the build.
	m.insert(1u, v);
};
static_assert(!Insertable<int>);
static_assert(!Insertable<long>);
static_assert(Insertable<uint32_t> && Insertable<uint64_t> && Insertable<bool> && Insertable<const char*>);

TEST(Message, FieldsStayInKeyOrderWhateverTheInsertOrder)
{
	message m;
	// The order is neither rising nor falling and includes both ends of the key range. Each value
	// equals its key, so the lookups at the end also show that a value moved together with its
	// key.
	for (uint32_t key : {50u, 3u, 0xffffffffu, 0u, 17u, 4u})
		m.insert(key, key);
	std::vector<uint32_t> keys;
	for (const auto& f : m)
		keys.push_back(f.key);
	EXPECT_EQ(keys, (std::vector<uint32_t>{0, 3, 4, 17, 50, 0xffffffff}));
	for (uint32_t key : keys)
		EXPECT_EQ(m.get<uint32_t>(key), key);
}

TEST(Message, ReservedRoomChangesNothingButTheStorage)
{
	message plain, reserved;
	reserved.reserve(8);
	EXPECT_TRUE(reserved.empty());
	// Both messages get the same inserts, out of key order, so fields have to be shifted inside
	// the reserved room as well. The comparison of flatten() afterwards shows that the reserve
	// does not leak into the encoded form.
	for (message* m : {&plain, &reserved}) {
		m->insert(30, uint32_t(3));
		m->insert(10, std::string("ten"));
		m->insert(20, true);
	}
	EXPECT_EQ(reserved, plain);
	EXPECT_EQ(reserved.flatten(), plain.flatten());
	// Room below the current size keeps every field.
	reserved.reserve(1);
	EXPECT_EQ(reserved, plain);
}

// Lookups in messages of every small size, for keys below, between, on and
// above the stored ones.
TEST(Message, EveryStoredKeyIsFoundAndNoOther)
{
	// A message of size n holds the even keys 2 to 2n and is asked for every key from 0 to 2n + 2.
	// For size 3 the stored keys are 2, 4 and 6: 0 and 1 lie below, 3 and 5 between, 7 and 8
	// above. Size 0 checks lookups in an empty message.
	for (uint32_t size = 0; size <= 20; size++) {
		message m;
		for (uint32_t i = 1; i <= size; i++)
			m.insert(2 * i, i);
		for (uint32_t key = 0; key <= 2 * size + 2; key++) {
			// The lower bound is needed because 0 is even but never stored.
			bool stored = key % 2 == 0 && key >= 2 && key <= 2 * size;
			EXPECT_EQ(m.has(key), stored) << "size " << size << ", key " << key;
			// Stored values start at 1, so the default 0 cannot be mistaken for a found field.
			EXPECT_EQ(m.get<uint32_t>(key, 0), stored ? key / 2 : 0u) << "size " << size << ", key " << key;
		}
		// Inserting between and removing keep the order.
		m.insert(3, true);
		// Key 3 is odd and so always new. It is the only field at size 0, goes last at size 1 and
		// lands between 2 and 4 from size 2 on.
		EXPECT_TRUE(m.get<bool>(3));
		EXPECT_TRUE(m.remove(3));
		EXPECT_FALSE(m.has(3));
	}
}

TEST(Message, InsertReplacesAFieldOfAnyKind)
{
	// Whatever kind a key held, a new insert leaves exactly one field of the new kind.
	for (const auto& old : everyKind()) {
		// Built afresh on each pass, since the pass before replaced one of the fields.
		message m = everyKind();
		m.insert(old.key, std::string("replaced"));
		// An unchanged count shows that the new field took the old one's place and was not added
		// beside it.
		EXPECT_EQ(m.size(), everyKind().size()) << "key " << old.key;
		EXPECT_EQ(m.kind(old.key), FieldKind::String) << "key " << old.key;
		EXPECT_EQ(m.get<std::string>(old.key), "replaced");

		m.insert_vector(old.key, std::vector<uint32_t>{9});
		EXPECT_EQ(m.size(), everyKind().size());
		EXPECT_EQ(m.kind(old.key), FieldKind::U32Array);
		EXPECT_EQ(m.get<std::vector<uint32_t>>(old.key), std::vector<uint32_t>{9});
		// The string stored a moment ago must be gone, so reading it gives the default.
		EXPECT_EQ(m.get<std::string>(old.key, "none"), "none");
	}
}

// Which kinds each typed read accepts; every other kind gives the default.
template <class T>
void expectReadOnlyFrom(const message& m, std::initializer_list<uint32_t> accepted, const T& dflt)
{
	for (uint32_t key = 1; key <= 13; ++key) {
		bool reads = std::find(accepted.begin(), accepted.end(), key) != accepted.end();
		// This shows only that something other than the default came back.
		// TypedReadsGiveTheStoredValues checks the exact values.
		if (reads)
			EXPECT_NE(m.get<T>(key, dflt), dflt) << "key " << key << " should be read";
		else
			EXPECT_EQ(m.get<T>(key, dflt), dflt) << "key " << key << " is of another kind";
	}
	EXPECT_EQ(m.get<T>(99, dflt), dflt) << "missing field";
}

TEST(Message, TypedReadsAcceptOnlyTheirKinds)
{
	message m = everyKind();
	// Numbers are not widened or narrowed: a uint32_t read refuses the U64 field and a uint64_t
	// read refuses the U32 one. String and Raw are the one pair that read each other, hence keys 4
	// and 5 in both of their lists.
	expectReadOnlyFrom<uint32_t>(m, {1}, 12345);
	expectReadOnlyFrom<uint64_t>(m, {2}, 12345);
	expectReadOnlyFrom<std::string>(m, {4, 5}, "dflt");
	expectReadOnlyFrom<Raw>(m, {4, 5}, Raw{"dflt"});
	expectReadOnlyFrom<Be32>(m, {6}, ip4("127.9.9.9"));
	expectReadOnlyFrom<Addr6>(m, {7}, ip6("::9"));
	expectReadOnlyFrom<std::vector<uint32_t>>(m, {8}, {});
	expectReadOnlyFrom<std::vector<uint64_t>>(m, {9}, {});
	expectReadOnlyFrom<std::vector<Be32>>(m, {10}, {});
	expectReadOnlyFrom<std::vector<std::string>>(m, {11}, {});
	expectReadOnlyFrom<message>(m, {12}, message());
	expectReadOnlyFrom<std::vector<message>>(m, {13}, {});
	// bool's default false would hide a wrong read of a true value; use true as the default.
	for (uint32_t key = 1; key <= 13; ++key)
		EXPECT_EQ(m.get<bool>(key, key == 3 ? false : true), true) << "key " << key;
}

TEST(Message, TypedReadsGiveTheStoredValues)
{
	message m = everyKind();
	EXPECT_EQ(m.get<uint32_t>(1), 7u);
	EXPECT_EQ(m.get<uint64_t>(2), uint64_t(1) << 40);
	EXPECT_TRUE(m.get<bool>(3));
	EXPECT_EQ(m.get<std::string>(4), "text");
	EXPECT_EQ(m.get<Raw>(4), Raw{"text"});
	EXPECT_EQ(m.get<std::string>(5), "\x01\x02");
	EXPECT_EQ(m.get<Raw>(5), Raw{"\x01\x02"});
	// Reading the field as a string does not change what is stored; its kind is still Raw.
	EXPECT_EQ(m.kind(5), FieldKind::Raw);
	EXPECT_EQ(m.get<Be32>(6), ip4("127.0.0.1"));
	EXPECT_EQ(m.get<Addr6>(7), ip6("::1"));
	EXPECT_EQ(m.get<message>(12), leaf(5));
	EXPECT_EQ(m.get<std::vector<message>>(13), (std::vector<message>{leaf(1), leaf(2)}));
}

TEST(Message, StringsKeepNulBytes)
{
	message m;
	// The length of 4 keeps both NULs, the last one included. Built from the bare literal, the
	// string would be "a".
	std::string withNul("a\0b\0", 4);
	m.insert(1, withNul);
	m.insert_vector(2, std::vector<std::string>{withNul, std::string(1, '\0')});
	EXPECT_EQ(m.get<std::string>(1), withNul);
	EXPECT_EQ(m.get<std::vector<std::string>>(2)[1].size(), 1u);
}

TEST(Message, RemoveSaysWhetherItRemoved)
{
	message m = everyKind();
	EXPECT_TRUE(m.remove(12));
	EXPECT_FALSE(m.has(12));
	EXPECT_FALSE(m.remove(12));
	EXPECT_FALSE(m.remove(99));
	// One of the 13 fields is gone; the two calls that returned false took nothing.
	EXPECT_EQ(m.size(), 12u);
	EXPECT_EQ(m.find(12), nullptr);
	EXPECT_EQ(m.kind(12), std::nullopt);
	// This has to be an ASSERT because the next line dereferences the pointer. It also shows that
	// the removed field's neighbour can still be found.
	ASSERT_NE(m.find(13), nullptr);
	EXPECT_EQ(m.find(13)->kind, FieldKind::MessageArray);
}

TEST(Message, MergeTakesEveryFieldAndOtherWinsOnSharedKeys)
{
	struct Case {
		const char* name;
		message mine, other, want;
	};
	// Builds a message of U32 fields from key and value pairs, so a table row shows both inputs
	// and the result at a glance.
	auto make = [](std::initializer_list<std::pair<uint32_t, uint32_t>> kv) {
		message m;
		for (auto [k, v] : kv)
			m.insert(k, v);
		return m;
	};
	message kindChange = make({{1, 1}, {2, 2}});
	message kindOther;
	kindOther.insert(2, std::string("two"));
	message kindWant = make({{1, 1}});
	kindWant.insert(2, std::string("two"));

	Case cases[] = {
		{"both empty", {}, {}, {}},
		{"into empty", {}, make({{1, 1}}), make({{1, 1}})},
		{"from empty", make({{1, 1}}), {}, make({{1, 1}})},
		{"disjoint interleaved", make({{1, 1}, {5, 5}}), make({{3, 3}, {7, 7}}),
			make({{1, 1}, {3, 3}, {5, 5}, {7, 7}})},
		{"shared keys", make({{1, 1}, {2, 2}, {3, 3}}), make({{2, 20}, {4, 40}}),
			make({{1, 1}, {2, 20}, {3, 3}, {4, 40}})},
		{"other kind wins", kindChange, kindOther, kindWant},
	};
	for (auto& c : cases) {
		message m = c.mine;
		m.merge(c.other);
		EXPECT_EQ(m, c.want) << c.name;
	}

	message self = everyKind();
	// Source and target are the same object here, so merge must cope with reading the fields it is
	// writing. The result has to equal the original.
	self.merge(self);
	EXPECT_EQ(self, everyKind());
}

TEST(Message, MergeIsShallowForNestedMessages)
{
	message mine, other;
	message inner;
	inner.insert(1, uint32_t(1));
	inner.insert(2, uint32_t(2));
	mine.insert(10, inner);
	other.insert(10, leaf(3));
	mine.merge(other);
	// The nested message is replaced as a whole: keys 1 and 2 of mine's inner message are gone,
	// not joined with the one from other.
	EXPECT_EQ(mine.get<message>(10), leaf(3));
}

TEST(Message, NestedMessageMayBeACopyOfItself)
{
	message m = leaf(1);
	// The argument is the very message being changed, so its content has to be taken as it was
	// before the insert. Field 2 ends up holding just leaf(1), and field 3 holds the message with
	// field 2 in it but no field 3.
	m.insert(2, m);
	m.insert(3, m);
	EXPECT_EQ(m.get<message>(2), leaf(1));
	EXPECT_EQ(m.get<message>(3).get<message>(2), leaf(1));
}

TEST(Message, DumpShowsOneFieldPerLineAndIndentsNestedMessages)
{
	message inner;
	inner.insert(zt::OBJ_ID, uint32_t(7));
	// The newline and the 01 byte must come out escaped, or a string could break the rule of one
	// line per field.
	inner.insert(zt::OBJ_NAME, std::string("r1\n\x01"));
	message m;
	// Inserted first but dumped last, as the dump follows key order. Keys are printed in hex and
	// numbers in decimal, so the command shows as 16646148, which is 0xfe0004.
	m.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, 15});
	m.insert(1, uint64_t(18446744073709551615ull));
	m.insert(2, false);
	m.insert(3, Raw{"\x0a\xff"});
	m.insert(4, ip4("127.0.0.1"));
	m.insert(5, ip6("2001:db8:0:0:1:0:0:1"));
	m.insert_vector(6, std::vector<std::string>{"a", "\"q\""});
	m.insert_vector(7, std::vector<Be32>{ip4("127.0.0.1"), ip4("127.0.0.2")});
	m.insert(8, message());
	m.insert(9, inner);
	m.insert_vector(zt::OBJ_ITEMS, std::vector<message>{inner, message()});

	// The prefix opens every line, and each nesting level adds two spaces after it. Inside an
	// array the element's index takes one level and its fields the next. An empty nested message
	// stays on one line as {}.
	EXPECT_EQ(m.dump2("> "),
		"> 0x1 U64 18446744073709551615\n"
		"> 0x2 Bool false\n"
		"> 0x3 Raw 0aff\n"
		"> 0x4 Be32 127.0.0.1\n"
		"> 0x5 Addr6 2001:db8::1:0:0:1\n"
		"> 0x6 StringArray [\"a\", \"\\\"q\\\"\"]\n"
		"> 0x7 Be32Array [127.0.0.1, 127.0.0.2]\n"
		"> 0x8 Message {}\n"
		"> 0x9 Message {\n"
		">   0xfe0001 U32 7\n"
		">   0xfe0010 String \"r1\\n\\x01\"\n"
		"> }\n"
		"> 0xfe0002 MessageArray [2]\n"
		">   [0] {\n"
		">     0xfe0001 U32 7\n"
		">     0xfe0010 String \"r1\\n\\x01\"\n"
		">   }\n"
		">   [1] {}\n"
		"> 0xff0001 U32Array [103, 15]\n"
		"> 0xff0007 U32 16646148\n");
	// With no fields there is no line at all, not even the prefix.
	EXPECT_EQ(message().dump2("x"), "");
}

}  // namespace
