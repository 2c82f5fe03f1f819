// A reply written flat, field by field, against the same reply built as a
// message, addressed by its route and flattened: the bytes must be the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/flat_writer.h"
#include "platform/courier/keys.h"
#include "platform/courier/reply_route.h"

namespace {

using zt::message;

// One row feeds both sides: route, from, code and text go to writeReply and to the built message,
// while elapsed, name and received are the reply's own fields, each written only when set.
struct ReplyCase {
	const char* what;
	zt::ReplyRoute route;
	std::vector<uint32_t> from;
	uint32_t code = 0;
	std::string text;
	// Presence counts, not value: the served number case carries an elapsed of 0, so field 2 must
	// still be written there, while none leaves it out.
	std::optional<uint32_t> elapsed;
	std::optional<std::string> name;
	bool received = false;
};

TEST(ReplyWriter, AWrittenReplyHasTheBytesOfTheAddressedMessage)
{
	const auto none = std::nullopt;
	const std::vector<ReplyCase> cases = {
		{"a bare answer", {{0x10001, 7}, 41, 2, none, true}, {}, 0, "", none, none, false},
		{"with its own fields", {{0x10001, 7}, 41, 1, none, true}, {}, 0, "", 12, "FILESERVER", true},
		{"through a served number", {{0x10002}, 9, 1, 104, true}, {3}, 0, "", 0, none, false},
		{"a served number of 0", {{0x10002}, 9, 1, 0, true}, {}, 0, "", none, none, false},
		{"an error", {{0x10001, 7}, 5, 2, none, true}, {}, zt::ERR_FAILED, "bad port 70000", 3, none, false},
		{"an error without text", {{0x10001}, 5, 2, 104, true}, {}, zt::ERR_TIMEOUT, "", none, none, false},
		{"a long path and no requester", {std::vector<uint32_t>(40, 0xfffffffe), 0, 0, none, false}, {1, 2}, 0, "",
			none, none, false},
		{"an empty path", {{}, 1, 1, none, true}, {}, 0, "", none, none, false},
	};
	for (const ReplyCase& c : cases) {
		SCOPED_TRACE(c.what);
		// The error enters the two sides at different points: here before field 2, on the written
		// side after it, through writeReply. With code 5's elapsed of 3 the bytes must agree all
		// the same.
		message built = c.code ? zt::errorMsg(c.code, c.text) : message();
		std::string written;
		zt::FlatWriter writer(written);
		if (c.elapsed) {
			built.insert(2u, *c.elapsed);
			writer.u32(2, *c.elapsed);
		}
		if (c.received) {
			built.insert(13u, true);
			writer.boolean(13, true);
		}
		if (c.name) {
			built.insert(zt::OBJ_NAME, *c.name);
			writer.string(zt::OBJ_NAME, *c.name);
		}
		c.route.writeReply(writer, c.from, c.code, c.text);
		// The address call works on a temporary copy, as c is const and shared with the table.
		zt::ReplyRoute(c.route).address(built, c.from);
		EXPECT_EQ(written, built.flatten());
	}
}

}  // namespace
