// The flattened form read in place: its typed reads agree with message::get,
// and a spliced frame holds the very bytes of the merged message. (That it
// refuses what parse refuses, with the same reason, is in message_flat_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/courier/flat_view.h"
#include "platform/courier/frame.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace {

using zt::FlatView;
using zt::message;
using zt::ParseError;

// The name is used twice, as text and inside a one-entry string array, so two items differ in each
// of their fields and a swap between them shows.
message item(uint32_t id, const std::string& name)
{
	message m;
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::OBJ_NAME, name);
	m.insert_vector(0x100003, std::vector<std::string>{name + ".example.net"});
	return m;
}

// A get-all reply page as a server sends it.
message page()
{
	// SYS_TO, SYS_IS_REPLY and SYS_REQID have the kinds the typed reads ask for, while OBJ_ITEMS
	// holds messages that no read below asks for by kind. BUS_VIA is set so that the splice cases
	// have something to drop or replace.
	message m;
	m.insert_vector(zt::OBJ_ITEMS, std::vector<message>{item(1, "a"), item(2, "b")});
	m.insert(zt::OBJ_CONTINUE, 3u);
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{0x10001});
	m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{15});
	m.insert(zt::SYS_IS_REPLY, true);
	m.insert(zt::SYS_REQID, 7u);
	m.insert(zt::BUS_VIA, 104u);
	return m;
}

// The system fields with kinds other than the ones routing reads.
message forged()
{
	// These keys are present, so has() answers true, but a typed read meets another kind: text
	// where a number array is read, a number where a flag is read. The view has to answer whatever
	// message::get answers.
	message m;
	m.insert(zt::SYS_TO, std::string("103,15"));
	m.insert(zt::SYS_SOURCE, 5u);
	m.insert(zt::SYS_WANTS_REPLY, 1u);
	m.insert(zt::SYS_USER, 9u);
	m.insert(zt::SYS_PERMISSIONS, std::string("all"));
	m.insert(zt::BUS_VIA, true);
	return m;
}

message stamps()
{
	message m;
	// An empty array is still a field, so laid over a page it has to act as merge does and not
	// pass for an absent key.
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{});
	m.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{103, 15});
	m.insert(zt::SYS_USER, std::string("root"));
	m.insert(zt::SYS_PERMISSIONS, 0xffffffffu);
	zt::Addr6 loopback;
	loopback.bytes[15] = 1;
	m.insert(zt::SYS_SENDER_ADDR, loopback);
	return m;
}

TEST(FlatView, TypedReadsAgreeWithTheParsedMessage)
{
	// The empty message makes every key in the list a missing one; forged() gives present keys of
	// unexpected kinds.
	for (const message& m : {page(), forged(), message()}) {
		std::string flat = m.flatten();
		FlatView view;
		// The view reads the bytes in place, so flat has to stay alive and unchanged while the
		// view is used.
		ASSERT_EQ(view.open(flat), ParseError::None);
		ASSERT_EQ(view.fields().size(), m.size());
		for (uint32_t key : {zt::SYS_TO, zt::SYS_SOURCE, zt::SYS_WANTS_REPLY, zt::SYS_IS_REPLY, zt::SYS_REQID,
				 zt::SYS_USER, zt::BUS_VIA, zt::OBJ_ITEMS, zt::OBJ_CONTINUE, 0x123u}) {
			SCOPED_TRACE(key);
			EXPECT_EQ(view.has(key), m.has(key));
			// None of the messages stores 77, so a view that ignored the caller's default, or
			// answered 0 for a missing key, would be told apart.
			EXPECT_EQ(view.getU32(key, 77), m.get<uint32_t>(key, 77));
			EXPECT_EQ(view.getBool(key), m.get<bool>(key));
			EXPECT_EQ(view.getU32Array(key), m.get<std::vector<uint32_t>>(key));
		}
	}
}

TEST(FlatView, FieldsCoverTheBodyInOrder)
{
	std::string flat = page().flatten();
	FlatView view;
	ASSERT_EQ(view.open(flat), ParseError::None);
	std::string body;
	// Joining the slices shows a gap, an overlap or a changed order between fields, which reading
	// them key by key would not.
	for (const FlatView::Field& f : view.fields())
		body.append(f.flat);
	EXPECT_EQ(body, flat.substr(1 + 4));  // after the version and the field count
}

TEST(FlatView, ASplicedFrameIsTheMergedMessage)
{
	struct Case {
		const char* name;
		message base;
		message over;
		// Keys taken out of base before over is laid on. A dropped key that over also holds still
		// arrives: with viaStamp the page's BUS_VIA of 104 goes and 103 takes its place.
		std::vector<uint32_t> drop;
	};
	message viaStamp = stamps();
	viaStamp.insert(zt::BUS_VIA, 103u);
	const Case cases[] = {
		{"stamps over a page", page(), stamps(), {zt::BUS_VIA}},
		{"stamps over forged kinds", forged(), stamps(), {zt::BUS_VIA}},
		{"a via of the broker's own", page(), viaStamp, {zt::BUS_VIA}},
		{"nothing dropped", page(), stamps(), {}},
		{"onto an empty message", message(), stamps(), {zt::BUS_VIA}},
		{"nothing over", page(), message(), {zt::BUS_VIA, zt::SYS_REQID}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		message merged = c.base;
		// The removal has to come before the merge; the other way round it would also take out the
		// BUS_VIA that viaStamp brings.
		for (uint32_t key : c.drop)
			merged.remove(key);
		merged.merge(c.over);
		std::string want;
		zt::appendFrame(want, merged);

		std::string baseFlat = c.base.flatten(), overFlat = c.over.flatten();
		FlatView base, over;
		ASSERT_EQ(base.open(baseFlat), ParseError::None);
		ASSERT_EQ(over.open(overFlat), ParseError::None);
		// An initializer_list cannot be made from a vector of run-time length, so the lengths in
		// use are spelled out. The default branch passes exactly two keys, so a case with more
		// would need a branch of its own.
		auto withDrop = [&c](const std::function<void(std::initializer_list<uint32_t>)>& splice) {
			switch (c.drop.size()) {
			case 0:
				return splice({});
			case 1:
				return splice({c.drop[0]});
			default:
				return splice({c.drop[0], c.drop[1]});
			}
		};
		// Text already in the output shows that the splice appends and leaves what stands before
		// it alone.
		std::string got = "kept";
		withDrop([&](std::initializer_list<uint32_t> drop) { zt::appendSplicedFrame(got, base, over, drop); });
		EXPECT_EQ(got, "kept" + want);
		withDrop([&](std::initializer_list<uint32_t> drop) {
			// want began empty, so its size is one whole frame, length prefix included.
			EXPECT_EQ(zt::splicedFrameBytes(base, over, drop), want.size());
		});

		// In place, in a frame with room for the stamps, and in one without.
		for (size_t room : {want.size(), want.size() - 1}) {
			std::string frame;
			// The base frame has to fit in any case. With "nothing over" the result is smaller
			// than the base, so both rooms come out large enough.
			frame.reserve(std::max(room, zt::kFramePrefixBytes + baseFlat.size()));
			zt::appendFrame(frame, c.base);
			std::string read = frame;
			FlatView inFrame;
			// The view points into the very buffer the splice rewrites, so nothing between here
			// and the splice may make frame reallocate.
			ASSERT_EQ(inFrame.open(std::string_view(frame).substr(zt::kFramePrefixBytes)), ParseError::None);
			// reserve() may give more than was asked, so the expected answer comes from the real
			// capacity and not from room.
			bool fits = frame.capacity() >= want.size();
			withDrop([&](std::initializer_list<uint32_t> drop) {
				EXPECT_EQ(zt::spliceFrameInPlace(frame, inFrame, over, drop), fits) << "room " << room;
			});
			// A refused splice must leave the bytes as they were, so that the caller can still use
			// the frame it read.
			EXPECT_EQ(frame, fits ? want : read) << "room " << room;
		}
	}
}

}  // namespace
