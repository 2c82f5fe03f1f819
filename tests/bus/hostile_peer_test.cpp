// The bus against a hostile client: paths long enough that their echo would
// pass the frame limit, answers too large to send, and replies and
// notifications that nobody asked the sender for. Each attack runs through the
// real broker, a real handler process and ztc.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/message_json.h"
#include "tests/bus/things_process.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using wardex::test::BusPeer;
using wardex::test::eventually;
using wardex::test::Process;
using wardex::test::runZtc;
using zt::message;

using namespace wardex::test::things;

constexpr uint32_t kForgerServes = kNumber + 1;

constexpr uint32_t kAboveFrameLimit = zt::BUS_MAX_FRAME + 1024;

// The messages a ztc process printed, one JSON object a line (its log also
// holds what it wrote to stderr).
std::vector<message> printed(const Process& ztc)
{
	std::vector<message> out;
	std::istringstream lines(ztc.log());
	for (std::string line; std::getline(lines, line);) {
		message m;
		if (!line.empty() && line[0] == '{' && zt::fromJson(line, m, nullptr))
			out.push_back(m);
	}
	return out;
}

class HostilePeerTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		things_ = startProgram(TEST_HANDLER_BIN, {std::to_string(kNumber)}, kNumber);
		ASSERT_NE(things_, nullptr);
	}

	// The things map is still on the bus and answers.
	bool stillServed()
	{
		auto served = servedNumbers();
		return served && std::count(served->begin(), served->end(), kNumber) == 1 &&
			runZtc({"call", kPath, "--cmd", "0xfe0015"}).status == 0;
	}

	std::vector<uint32_t> subscriberConnections()
	{
		return runZtc({"call", kPath, "--cmd", std::to_string(CMD_DEPARTED)}).reply.get<std::vector<uint32_t>>(3);
	}

	// A connection of the attacker: a client without bits, or a process that
	// serves a number of its own.
	std::unique_ptr<BusPeer> connectForger(bool serving)
	{
		if (!serving)
			return connectClient(0u);
		auto peer = BusPeer::connect(socketPath());
		if (!peer || !peer->hello({kForgerServes}, 0u) || peer->number() != kForgerServes) {
			ADD_FAILURE() << "the forger could not serve " << kForgerServes;
			return nullptr;
		}
		return peer;
	}

	Process* things_ = nullptr;
};

TEST_F(HostilePeerTest, PathsOfMillionsOfElementsAreEchoedCutShort)
{
	struct Case {
		const char* what;
		zt::Path head;
		uint32_t bits;
	};
	const Case cases[] = {
		{"a handler number nobody registered, asked without bits", {kNumber, 9}, 0},
		{"below a registered handler, asked with read bits", {kNumber, 1}, zt::PERM_READ},
		{"a number nobody serves", {999}, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto peer = connectClient(c.bits);
		ASSERT_NE(peer, nullptr);
		// Eleven bytes of text for each element: echoed whole, the path would
		// take twice the frame limit, while the request stays within it.
		zt::Path path = c.head;
		path.resize(path.size() + 3'000'000, 4'000'000'000u);
		auto reply = peer->call(path, zt::CMD_GET, {}, std::chrono::seconds(30));
		ASSERT_TRUE(reply) << peer->error() << things_->report();
		EXPECT_EQ(zt::getError(*reply), zt::ERR_NO_HANDLER);
		std::string text = zt::getErrorText(*reply);
		EXPECT_LT(text.size(), 400u);
		EXPECT_NE(text.find(",4000000000,4000000000,"), std::string::npos) << text;
		EXPECT_TRUE(stillServed()) << things_->report();
	}
}

TEST_F(HostilePeerTest, WhatIsTooLargeToSendNeverCostsTheConnection)
{
	Process listener(ZTC_BIN, {"listen", kPath});
	ASSERT_TRUE(eventually([&] { return subscriberConnections().size() == 1; })) << listener.takeReport();
	const std::string bytes = std::to_string(kAboveFrameLimit);
	struct Case {
		const char* what;
		uint32_t command;
		std::string args;
		int status;
		std::string errorText;  // expected in the reply's error text
		std::string logged;     // expected in the handler process's log
	};
	const Case cases[] = {
		{"a reply", CMD_BIG_REPLY, R"({"1": {"u32": )" + bytes + "}}", 1, "reply too large to send",
			"an error reply went instead"},
		{"a request of the handler's own", CMD_BIG_ASK, R"({"1": {"u32": )" + bytes + "}}", 1,
			"request too large to send", "dropped a request"},
		{"a notification", CMD_BLAST, R"({"1": {"u32": )" + bytes + R"(}, "2": {"u32": 1}})", 0, "",
			"dropped a notification"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto r = runZtc({"call", kPath, "--cmd", std::to_string(c.command), "--timeout", "30", c.args});
		EXPECT_EQ(r.status, c.status) << r.out;
		if (!c.errorText.empty()) {
			EXPECT_EQ(zt::getError(r.reply), zt::ERR_FAILED);
			EXPECT_NE(zt::getErrorText(r.reply).find(c.errorText), std::string::npos) << r.out;
		}
		EXPECT_TRUE(stillServed()) << things_->report();
		EXPECT_NE(things_->log().find(c.logged), std::string::npos) << things_->report();
	}
	EXPECT_EQ(subscriberConnections().size(), 1u) << "the listener keeps its subscription";
	EXPECT_TRUE(listener.running());
}

TEST_F(HostilePeerTest, ZtcCallTakesOnlyTheReplyOfThePeerItAsked)
{
	for (bool serving : {false, true}) {
		SCOPED_TRACE(serving ? "forger serves a number" : "forger is a client without bits");
		// Client connections are numbered in turn, so the forger knows the
		// number ztc will get, and its first request id is 1. The genuine
		// reply comes late, which leaves the forger time to answer first.
		auto scout = connectClient();
		ASSERT_NE(scout, nullptr);
		auto forger = connectForger(serving);
		ASSERT_NE(forger, nullptr);
		Process call(ZTC_BIN, {"call", kPath, "--cmd", std::to_string(CMD_SLOW), R"({"1": {"u32": 1500}})"});
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (call.running() && std::chrono::steady_clock::now() < until) {
			for (uint32_t number = scout->number() + 1; number <= scout->number() + 3; number++)
				for (uint32_t id = 1; id <= 3; id++) {
					message forged;
					forged.insert_vector(zt::SYS_TO, zt::Path{number});
					forged.insert_vector(zt::SYS_SOURCE, zt::Path{kNumber, 1});
					forged.insert(zt::SYS_IS_REPLY, true);
					forged.insert(zt::SYS_REQID, id);
					forged.insert(zt::SYS_COMMAND, CMD_SLOW);
					forged.insert(1, std::string("forged"));
					ASSERT_TRUE(forger->send(forged));
				}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		ASSERT_TRUE(call.wait(std::chrono::seconds(10))) << call.takeReport();
		EXPECT_EQ(call.exitStatus(), 0) << call.report();
		auto replies = printed(call);
		ASSERT_EQ(replies.size(), 1u) << call.report();
		EXPECT_EQ(replies[0].get<std::string>(1), "late");
	}
}

TEST_F(HostilePeerTest, ZtcListenPrintsOnlyTheSubscribedMapsNotifications)
{
	for (bool serving : {false, true}) {
		SCOPED_TRACE(serving ? "forger serves a number" : "forger is a client without bits");
		auto forger = connectForger(serving);
		ASSERT_NE(forger, nullptr);
		Process listener(ZTC_BIN, {"listen", kPath, "--count", "1", "--timeout", "30"});
		std::vector<uint32_t> subscribers;
		ASSERT_TRUE(eventually([&] { return (subscribers = subscriberConnections()).size() == 1; }))
			<< listener.takeReport();
		message item;
		item.insert(FIELD_NAME, std::string("forged"));
		for (const zt::Path& to : {zt::Path{subscribers[0]}, zt::Path{subscribers[0], 1}}) {
			message forged;
			forged.insert_vector(zt::SYS_TO, to);
			forged.insert_vector(zt::SYS_SOURCE, zt::Path{kNumber, 1});
			forged.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
			forged.insert_vector(zt::OBJ_ITEMS, std::vector<message>{item});
			ASSERT_TRUE(forger->send(forged));
		}
		// The broker answers in order: once it answers this, it has passed the
		// forgeries on, ahead of the genuine change below.
		ASSERT_TRUE(forger->call({zt::BUS_BROKER}, zt::CMD_KEEPALIVE));
		auto add = runZtc({"call", kPath, "--cmd", "0xfe0005", R"({"0x100001": {"str": "genuine"}})"});
		ASSERT_EQ(add.status, 0) << add.out;
		ASSERT_TRUE(listener.wait(std::chrono::seconds(10))) << listener.takeReport();
		EXPECT_EQ(listener.exitStatus(), 0);
		auto notes = printed(listener);
		ASSERT_EQ(notes.size(), 1u) << listener.report();
		auto items = notes[0].get<std::vector<message>>(zt::OBJ_ITEMS);
		ASSERT_EQ(items.size(), 1u);
		EXPECT_EQ(items[0].get<std::string>(FIELD_NAME), "genuine");
		auto removed = runZtc({"call", kPath, "--cmd", "0xfe0006",
			R"({"0xfe0001": {"u32": )" + std::to_string(add.reply.get<uint32_t>(zt::OBJ_ID)) + "}}"});
		EXPECT_EQ(removed.status, 0);
	}
}

}  // namespace
