// Paged listings of a remote handler over a connection the test plays: the
// page requests, items in order over three pages, the fallback path on
// "no handler", and the errors that end a listing.
#include "server/link/remote_get_all.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/keys.h"
#include "tests/server/link/fake_connection.h"

namespace {

using wardex::test::FakeConnection;
using zt::message;

// Plays the remote side of a paged listing. RemoteGetAll sends one request at a time through the
// channel; a page's items go to the item callback, and its OBJ_CONTINUE value goes into the next
// request. A page without that value, or an error, ends the listing with one call of the done
// callback. The exception is a missing handler on the target, which starts the listing again on
// the fallback path. The caller's reference keeps the listing going, and dropping it cancels the
// request.
constexpr uint32_t kMask = 5;
const zt::Path kPackages{24, 23};
const zt::Path kFallback{21};

// Builds one answer page. Without a continuation the key is left out, which marks the last page.
message page(std::vector<uint32_t> ids, std::optional<uint32_t> continuation)
{
	std::vector<message> items;
	for (uint32_t id : ids) {
		message item;
		item.insert(zt::OBJ_ID, id);
		items.push_back(item);
	}
	message m;
	m.insert_vector(zt::OBJ_ITEMS, items);
	if (continuation)
		m.insert(zt::OBJ_CONTINUE, *continuation);
	return m;
}

class RemoteGetAllTest : public ::testing::Test {
protected:
	// Hold the result for as long as answers are expected. Items are reduced to their ids, while
	// done messages are kept whole so that tests can read the error in them.
	ref<RemoteGetAll> list(const zt::Path& target, const zt::Path& fallback)
	{
		return RemoteGetAll::start(
			channel, [this](const message& item) { items.push_back(item.get<uint32_t>(zt::OBJ_ID)); }, target, fallback,
			kMask, [this](const message& m) { done.push_back(m); });
	}
	// The reference is good only until the next request is sent.
	const message& lastRequest() const { return connection->sent.back(); }

	ref<FakeConnection> connection = new FakeConnection;
	// Has to stay below connection, as members are initialized in the order of declaration.
	ref<RequestChannel> channel = new RequestChannel(connection);
	std::vector<uint32_t> items;
	std::vector<message> done;
};

TEST_F(RemoteGetAllTest, ThreePagesGiveEveryItemInOrderThenOneDone)
{
	ref<RemoteGetAll> listing = list(kPackages, kFallback);
	const std::vector<message> pages = {page({1, 2}, 3), page({3, 4}, 5), page({5}, std::nullopt)};
	// Each request carries the value of the page before it: none at first, then 3 from page one
	// and 5 from page two.
	const std::optional<uint32_t> continuations[] = {std::nullopt, 3, 5};
	for (size_t i = 0; i < pages.size(); i++) {
		// Pages are not asked for ahead: request i + 1 goes out only after page i was answered.
		ASSERT_EQ(connection->sent.size(), i + 1);
		const message& request = lastRequest();
		EXPECT_EQ(request.get<std::vector<uint32_t>>(zt::SYS_TO), kPackages);
		EXPECT_EQ(request.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_GETALL);
		EXPECT_EQ(request.get<uint32_t>(zt::OBJ_LIMIT), 100u);
		EXPECT_EQ(request.get<uint32_t>(zt::OBJ_FIELD_MASK), kMask);
		// BADID stands in on both sides for a missing key, so the first request is checked to have
		// none.
		EXPECT_EQ(request.get<uint32_t>(zt::OBJ_CONTINUE, zt::BADID), continuations[i].value_or(zt::BADID));
		EXPECT_TRUE(done.empty());
		connection->answerLast(pages[i]);
	}
	EXPECT_EQ(items, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
	ASSERT_EQ(done.size(), 1u);
	EXPECT_TRUE(done[0].get<bool>(zt::OBJ_DONE));
	EXPECT_EQ(connection->sent.size(), 3u);
	EXPECT_EQ(channel->pendingCount(), 0u);
}

TEST_F(RemoteGetAllTest, NoHandlerOnTheTargetStartsAgainOnTheFallbackOnce)
{
	ref<RemoteGetAll> listing = list(kPackages, kFallback);
	// The target fails only on its second page, so the restart happens with a listing already
	// under way.
	connection->answerLast(page({1}, 2));
	connection->answerLast(zt::errorMsg(zt::ERR_NO_HANDLER, "no handler for path 24,23"));
	ASSERT_EQ(connection->sent.size(), 3u);
	EXPECT_EQ(lastRequest().get<std::vector<uint32_t>>(zt::SYS_TO), kFallback);
	// The 2 was a position in the target's listing and means nothing to the fallback.
	EXPECT_FALSE(lastRequest().has(zt::OBJ_CONTINUE)) << "from the beginning";
	EXPECT_TRUE(done.empty());

	connection->answerLast(zt::errorMsg(zt::ERR_NO_HANDLER, "no handler for path 21"));
	// Still two requests to the target and one to the fallback: a second "no handler" is final.
	EXPECT_EQ(connection->sent.size(), 3u);
	ASSERT_EQ(done.size(), 1u);
	EXPECT_EQ(zt::getError(done[0]), zt::ERR_NO_HANDLER);
	EXPECT_EQ(zt::getErrorText(done[0]), "no handler for path 21");
	// Items already handed over are not taken back by the restart.
	EXPECT_EQ(items, (std::vector<uint32_t>{1}));
}

TEST_F(RemoteGetAllTest, ErrorsThatEndTheListing)
{
	struct Case {
		const char* name;
		zt::Path target, fallback;
		uint32_t error;
	};
	// A restart needs ERR_NO_HANDLER and a fallback that is neither empty nor the target itself;
	// each case breaks one of these conditions.
	const Case cases[] = {
		{"another error", kPackages, kFallback, zt::ERR_NOT_PERMITTED},
		{"no fallback", {20, 1}, {}, zt::ERR_NO_HANDLER},
		{"fallback is the target", kFallback, kFallback, zt::ERR_NO_HANDLER},
	};
	for (const Case& c : cases) {
		done.clear();
		// Cleared so that a count of 1 below means this case's first request and no restart.
		connection->sent.clear();
		ref<RemoteGetAll> listing = list(c.target, c.fallback);
		connection->answerLast(zt::errorMsg(c.error, "refused"));
		EXPECT_EQ(connection->sent.size(), 1u) << c.name;
		ASSERT_EQ(done.size(), 1u) << c.name;
		EXPECT_EQ(zt::getError(done[0]), c.error) << c.name;
	}
}

TEST_F(RemoteGetAllTest, DroppingTheListingStopsIt)
{
	ref<RemoteGetAll> listing = list(kPackages, kFallback);
	// A copy, because the answer is built from it after the listing has gone.
	message request = lastRequest();
	listing = nullptr;
	EXPECT_EQ(channel->pendingCount(), 0u);
	// A late answer with the right request id finds no pending request and reaches neither
	// callback.
	connection->deliver(FakeConnection::answer(request, page({1}, std::nullopt)));
	EXPECT_TRUE(items.empty());
	EXPECT_TRUE(done.empty());
}

TEST_F(RemoteGetAllTest, TheDoneCallbackMayDropTheListing)
{
	// Declared before the start so that the callback can clear it. That releases the last
	// reference while the listing is still handling the answer, and it must get through this.
	ref<RemoteGetAll> listing;
	listing = RemoteGetAll::start(
		channel, [](const message&) {}, kPackages, kFallback, kMask, [&](const message&) { listing = nullptr; });
	connection->answerLast(page({1}, std::nullopt));
	EXPECT_FALSE(listing);
}

}  // namespace
