// A held charge that follows a queue up and down: a rise is checked against
// the requester's, the user's and the total's bytes as a new charge is; a
// refused rise leaves the charge as it was; a fall always holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/kitbag/client_account.h"

namespace {

constexpr uint64_t kMiB = 1u << 20;

struct RechargeCase {
	const char* what;
	const char* otherUser;  // of another requester holding otherBytes; nullptr: none
	uint64_t otherBytes;
	uint64_t to;
	std::string refusal;
};

TEST(ClientAccountRecharge, ARiseIsBoundedAsAChargeAndAFallAlwaysHolds)
{
	const RechargeCase cases[] = {
		{"a rise within every bound", nullptr, 0, 3 * kMiB, ""},
		{"past the requester's share", nullptr, 0, 5 * kMiB,
			"too many queued bytes (at most 4194304 bytes a requester)"},
		{"past the user's, with another requester of the user", "u", 3 * kMiB, 4 * kMiB,
			"too many queued bytes (at most 6291456 bytes a user)"},
		{"past the total, with another user", "v", 4 * kMiB, 4 * kMiB,
			"too many queued bytes (at most 7340032 bytes in all)"},
		{"a fall", "v", 4 * kMiB, kMiB / 2, ""},
	};
	zt::AccountBounds bounds;
	bounds.requesterItems = bounds.userItems = bounds.totalItems = 10;
	bounds.requesterBytes = 4 * kMiB;
	bounds.userBytes = 6 * kMiB;
	bounds.totalBytes = 7 * kMiB;
	for (const RechargeCase& c : cases) {
		SCOPED_TRACE(c.what);
		zt::ClientAccount account("queued bytes", bounds);
		zt::ClientAccount::Ticket other;
		if (c.otherUser)
			ASSERT_EQ(account.charge({2}, c.otherUser, c.otherBytes, other), "");
		zt::ClientAccount::Ticket queue;
		ASSERT_EQ(account.charge({1}, "u", kMiB, queue), "");

		EXPECT_EQ(account.recharge(queue, c.to), c.refusal);
		uint64_t held = c.refusal.empty() ? c.to : kMiB;
		EXPECT_EQ(queue.bytes(), held);
		EXPECT_EQ(account.bytes(), c.otherBytes + held);
		EXPECT_EQ(account.items(), c.otherUser ? 2u : 1u);
		queue.release();
		other.release();
		EXPECT_EQ(account.bytes(), 0u);
		EXPECT_EQ(account.items(), 0u);
	}
}

}  // namespace
