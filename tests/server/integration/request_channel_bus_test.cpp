// The server's request channel on a real broker: a paged listing that falls
// back when the broker finds nobody on its first path, and an answer that
// only the party asked can give, with a forger on the bus trying first (for
// the channel and for a plain handler of the same looper).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "server/link/remote_get_all.h"
#include "server/link/request_channel.h"
#include "server/link/srv_connection.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using wardex::test::BusPeer;
using zt::message;

constexpr uint32_t kServer = 103;
constexpr uint32_t kRouter = 21;
constexpr uint32_t kNobody = 24;
constexpr uint32_t kTag = 1;

message replyTo(const message& request, message fields)
{
	fields.insert_vector(zt::SYS_TO, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
	fields.insert(zt::SYS_IS_REPLY, true);
	fields.insert(zt::SYS_REQID, request.get<uint32_t>(zt::SYS_REQID));
	fields.insert(zt::SYS_COMMAND, request.get<uint32_t>(zt::SYS_COMMAND));
	return fields;
}

message tagged(uint32_t tag)
{
	message m;
	m.insert(kTag, tag);
	return m;
}

class RequestChannelBusTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		looper = std::make_unique<zt::Looper>();
		std::string error;
		ASSERT_TRUE(looper->connect({kServer}, &error)) << error;
		channel = new RequestChannel(new SrvConnection(*looper));
		router = BusPeer::connect(socketPath(), &error);
		ASSERT_NE(router, nullptr) << error;
		ASSERT_TRUE(router->hello({kRouter}));
	}
	void TearDown() override
	{
		if (peerThread.joinable())
			peerThread.join();
		channel = nullptr;
		looper.reset();
		BusFixture::TearDown();
	}
	bool serveUntil(const std::function<bool()>& condition) { return wardex::test::serveUntil(*looper, condition); }

	std::unique_ptr<zt::Looper> looper;
	ref<RequestChannel> channel;
	std::unique_ptr<BusPeer> router;
	std::thread peerThread;
};

TEST_F(RequestChannelBusTest, ListingFallsBackWhenTheBrokerFindsNobodyAndFollowsThreePages)
{
	std::atomic<int> pagesServed{0};
	peerThread = std::thread([&] {
		const std::vector<std::vector<uint32_t>> pages = {{1, 2}, {3}, {4, 5}};
		for (size_t i = 0; i < pages.size(); i++) {
			auto request = router->receive();
			if (!request || request->get<uint32_t>(zt::SYS_COMMAND) != zt::CMD_GETALL)
				return;
			std::vector<message> items;
			for (uint32_t id : pages[i]) {
				message item;
				item.insert(zt::OBJ_ID, id);
				items.push_back(item);
			}
			message page;
			page.insert_vector(zt::OBJ_ITEMS, items);
			if (i + 1 < pages.size())
				page.insert(zt::OBJ_CONTINUE, pages[i + 1].front());
			// Counted before it leaves: the listing may end the moment the
			// last page arrives, before this thread runs again.
			pagesServed++;
			router->send(replyTo(*request, page));
		}
	});
	std::vector<uint32_t> items;
	std::vector<message> done;
	ref<RemoteGetAll> listing = RemoteGetAll::start(
		channel, [&](const message& item) { items.push_back(item.get<uint32_t>(zt::OBJ_ID)); }, {kNobody, 23},
		{kRouter}, 5, [&](const message& m) { done.push_back(m); });
	ASSERT_TRUE(serveUntil([&] { return !done.empty(); }));
	EXPECT_EQ(pagesServed.load(), 3);
	EXPECT_EQ(listing->target(), (zt::Path{kRouter}));
	EXPECT_EQ(items, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
	ASSERT_EQ(done.size(), 1u);
	EXPECT_TRUE(done[0].get<bool>(zt::OBJ_DONE));
}

TEST_F(RequestChannelBusTest, OnlyThePeerAskedCanAnswer)
{
	// The same check holds for the channel's requests and for a plain
	// handler's on the same looper.
	constexpr uint32_t kAsker = 9;
	struct Asker : zt::Handler {
	} handler;
	looper->addHandler(kAsker, &handler);
	using Ask = std::function<void(const message&, std::function<void(const message&)>)>;
	ref<PendingRequest> pending;
	struct Case {
		const char* asker;
		Ask ask;
	};
	const Case cases[] = {
		{"the channel", [&](const message& m, auto done) { pending = channel->sendRequest(m, done, 10000); }},
		{"a handler", [&](const message& m, auto done) { handler.sendMessage(m, done, 10000); }},
	};
	auto forger = connectClient();
	ASSERT_NE(forger, nullptr);
	for (const Case& c : cases) {
		peerThread = std::thread([&] {
			auto request = router->receive();
			if (!request)
				return;
			// The right id and address from a connection not asked, and a
			// guessed id.
			forger->send(replyTo(*request, tagged(666)));
			message otherId = replyTo(*request, tagged(667));
			otherId.insert(zt::SYS_REQID, request->get<uint32_t>(zt::SYS_REQID) + 1);
			forger->send(otherId);
			// The broker keeps one sender's order: once the server has answered
			// this, it has seen the forged answers too.
			forger->call({kServer, 999}, zt::CMD_GET);
			router->send(replyTo(*request, tagged(7)));
		});
		std::vector<message> got;
		message request;
		request.insert_vector(zt::SYS_TO, zt::Path{kRouter, 1});
		request.insert(zt::SYS_COMMAND, zt::CMD_GET);
		c.ask(request, [&](const message& reply) { got.push_back(reply); });
		ASSERT_TRUE(serveUntil([&] { return !got.empty(); })) << c.asker;
		peerThread.join();
		ASSERT_EQ(got.size(), 1u) << c.asker;
		EXPECT_FALSE(zt::isError(got[0])) << c.asker << ": " << zt::getErrorText(got[0]);
		EXPECT_EQ(got[0].get<uint32_t>(kTag), 7u) << c.asker;
	}
	EXPECT_EQ(channel->pendingCount(), 0u);
}

}  // namespace
