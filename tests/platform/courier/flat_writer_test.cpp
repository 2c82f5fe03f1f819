// Writing flattened messages field by field (zt::FlatMessageWriter, and an
// entry of zt::FlatMessages written in place): the bytes must be those of
// the same message built whole and flattened, for every kind it writes.
#include <gtest/gtest.h>

#include "platform/courier/flat_writer.h"
#include "platform/courier/message.h"

namespace {

using zt::FlatMessages;
using zt::FlatMessageWriter;
using zt::message;

const zt::Addr6 kAddr6{{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
// 127.0.0.1 and 10.0.0.1 as held in memory, network order.
const std::vector<uint32_t> kWords = {0x0100007f, 0x0100000a};

// Every kind the writer writes, under ascending keys, once whole and once
// through the writer; empty texts and lists beside filled ones.
message wholeOfEveryKind()
{
	message m;
	m.insert(1, uint32_t(0xdeadbeef));
	m.insert(2, uint64_t(0x0102030405060708));
	m.insert(3, true);
	m.insert(4, false);
	m.insert(5, std::string("name\0with nul", 13));
	m.insert(6, std::string());
	m.insert(7, zt::Raw{"\x01\x02"});
	m.insert(8, zt::Be32{kWords[0]});
	m.insert(9, kAddr6);
	m.insert_vector(10, std::vector<uint32_t>{1, 0xffffffff});
	m.insert_vector(11, std::vector<zt::Be32>{{kWords[0]}, {kWords[1]}});
	m.insert_vector(12, std::vector<std::string>{"a", "", "bc"});
	m.insert_vector(13, std::vector<std::string>{});
	m.insert_vector(0xfe0001, std::vector<uint32_t>{});
	return m;
}

void writeEveryKind(FlatMessageWriter& w)
{
	w.u32(1, 0xdeadbeef);
	w.u64(2, 0x0102030405060708);
	w.boolean(3, true);
	w.boolean(4, false);
	w.string(5, std::string_view("name\0with nul", 13));
	w.string(6, {});
	w.raw(7, "\x01\x02");
	w.be32(8, kWords[0]);
	w.addr6(9, kAddr6.bytes);
	w.u32Array(10, {1, 0xffffffff});
	w.be32Array(11, kWords);
	w.stringArray(12, {"a", "", "bc"});
	w.stringArray(13, {});
	w.u32Array(0xfe0001, {});
}

TEST(FlatMessageWriterTest, WritesTheBodyOfTheSameMessageFlattened)
{
	struct Case {
		const char* what;
		message whole;
		void (*write)(FlatMessageWriter&);
	};
	const Case cases[] = {
		{"no fields", message(), [](FlatMessageWriter&) {}},
		{"every kind", wholeOfEveryKind(), writeEveryKind},
	};
	for (const Case& c : cases) {
		std::string out = "before";
		FlatMessageWriter writer(out);
		c.write(writer);
		size_t body = writer.finish();
		// The body is what follows the version byte.
		EXPECT_EQ(out, "before" + c.whole.flatten().substr(1)) << c.what;
		EXPECT_EQ(body, c.whole.flatSize() - 1) << c.what;
	}
}

TEST(FlatMessageWriterTest, AnEntryWrittenInPlaceIsKeptOnlyWithinTheRoom)
{
	const message item = wholeOfEveryKind();
	const size_t size = item.flatSize();
	struct Case {
		size_t room;
		bool first;  // the entry is the first of the payload
	};
	const Case cases[] = {{size - 1, false}, {size, false}, {SIZE_MAX, false}, {0, false}, {size - 1, true},
		{size, true}};
	for (Case c : cases) {
		SCOPED_TRACE(testing::Message() << "room " << c.room << (c.first ? ", first" : ""));
		FlatMessages inPlace, whole;
		if (!c.first) {
			inPlace.appendWithin(message(), SIZE_MAX);
			whole.appendWithin(message(), SIZE_MAX);
		}
		EXPECT_EQ(zt::appendWithin(inPlace, c.room, writeEveryKind), size);
		EXPECT_EQ(whole.appendWithin(item, c.room), size);
		// A dropped entry leaves the payload as it was, to the byte.
		EXPECT_EQ(inPlace.payload(), whole.payload());
		EXPECT_EQ(inPlace.count(), whole.count());
		EXPECT_EQ(inPlace.unpack(), whole.unpack());
	}
}

}  // namespace
