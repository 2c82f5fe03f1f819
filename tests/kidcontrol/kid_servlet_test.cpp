// The kid-control servlet against a scripted exchange: its attempts, the
// page it renders and the HTTP errors it answers with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kidcontrol/kid_query.h"
#include "kidcontrol/kid_servlet.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/kitbag/address.h"
#include "tests/support/test_root.h"

namespace {

using namespace kidcontrol;

// Answers the scripted replies in turn, the last one for ever after.
class ScriptedExchange : public Context {
public:
	// The list needs at least one reply, because the index is worked out from its size.
	explicit ScriptedExchange(std::vector<zt::message> replies) : replies_(std::move(replies)) {}

	// The request is recorded first, so the count already includes this call: with two replies,
	// calls 1, 2 and 3 take indexes 0, 1 and 1.
	zt::message exchangeMessage(const zt::message& request, int timeoutMs) override
	{
		queries.push_back(request);
		timeouts.push_back(timeoutMs);
		return replies_[std::min(queries.size(), replies_.size()) - 1];
	}

	std::vector<zt::message> queries;
	std::vector<int> timeouts;

private:
	std::vector<zt::message> replies_;
};

// Carries a name and no flags, which the page shows as "active".
zt::message answer(const std::string& name)
{
	zt::message reply;
	reply.insert(zt::OBJ_NAME, name);
	return reply;
}

class KidServletTest : public ::testing::Test {
protected:
	// Writing the template also makes its folder, which later tests rely on when they put
	// something else at that path.
	void SetUp() override { ASSERT_TRUE(root.writeFile(kTemplatePath, "<p>%name% is %status%</p>")); }

	// Serves one GET from 192.0.2.7 against the scripted replies, calling
	// the servlet again as the host does while it asks to be retried.
	Response get(ScriptedExchange& exchange)
	{
		KidServlet servlet;
		Request request;
		request.setMethod("GET");
		request.setRemoteAddr(IPAddr6(zt::IPv6::mapped(*zt::IPv4::parse("192.0.2.7")).toAddr6()));
		for (int attempt = 1;; attempt++) {
			// The servlet learns from the request which attempt this is, while each attempt gets a
			// fresh response.
			request.setAttempt(attempt);
			Response response;
			servlet.doGet(exchange, request, response);
			// A negative delay means the response is final. The bound on attempts ends the loop
			// even if the servlet went on asking for retries.
			if (response.retryDelayMs() < 0 || attempt > kAttempts)
				return response;
			EXPECT_EQ(response.retryDelayMs(), 1000);
			// The pause is counted, not slept, so the tests run without the real second between
			// attempts.
			pauses++;
		}
	}

	wardex::test::TestRoot root;
	// Adds up over calls of get(), so a test that loops over cases sets it back to 0.
	int pauses = 0;
};

// The client's IPv4 address has to reach the service in its IPv6-mapped form. Status 0 means that
// the servlet left the status unset on success.
TEST_F(KidServletTest, AsksTheServiceAboutTheClient)
{
	ScriptedExchange exchange({answer("Kim")});
	Response response = get(exchange);
	ASSERT_EQ(exchange.queries.size(), 1u);
	const zt::message& query = exchange.queries[0];
	EXPECT_EQ(query.get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{134, 3}));
	EXPECT_EQ(query.get<uint32_t>(zt::SYS_COMMAND), 4u);
	EXPECT_EQ(zt::IPv6(query.get<zt::Addr6>(KID_ADDRESS)).toString(), "::ffff:192.0.2.7");
	EXPECT_EQ(exchange.timeouts[0], 6000);
	EXPECT_EQ(pauses, 0);
	EXPECT_EQ(response.status(), 0);
	EXPECT_EQ(response.body(), "<p>Kim is active</p>");
	std::string type;
	EXPECT_TRUE(response.getHeader("Content-Type", &type));
	EXPECT_EQ(type, "text/html");
}

TEST_F(KidServletTest, AFailedAttemptIsTriedAgain)
{
	ScriptedExchange exchange({zt::errorMsg(zt::ERR_TIMEOUT, "time-out"), answer("Kim")});
	Response response = get(exchange);
	EXPECT_EQ(exchange.queries.size(), 2u);
	EXPECT_EQ(pauses, 1);
	EXPECT_EQ(response.body(), "<p>Kim is active</p>");
}

// Five attempts have four pauses between them. The first four replies carry 0xfe0004, which alone
// would give 503, so any other status shows that the last code was used. Codes without a text of
// their own, such as 0x1234, fall back to 500.
TEST_F(KidServletTest, FiveFailuresAnswerTheLastError)
{
	struct Case {
		uint32_t code;
		int status;
		const char* text;
	};
	const Case cases[] = {
		{0xfe0004, 503, "Kid-control is not enabled"},
		{0xfe0005, 500, "Kid-control: internal error: device not found"},
		{0xfe0006, 404, "Kid-control: no user assigned to this device"},
		{0xfe000b, 403, "Kid-control knows nothing about your IP address"},
		{0xfe000d, 500, "Kid-control: unknown error"},
		{0x1234, 500, "Kid-control: unknown error"},
	};
	for (const Case& c : cases) {
		pauses = 0;
		// Only the last reply's code counts.
		ScriptedExchange exchange({zt::errorMsg(0xfe0004, "first"), zt::errorMsg(0xfe0004, "second"),
			zt::errorMsg(0xfe0004, "third"), zt::errorMsg(0xfe0004, "fourth"), zt::errorMsg(c.code, "last")});
		Response response = get(exchange);
		EXPECT_EQ(exchange.queries.size(), 5u) << c.code;
		EXPECT_EQ(pauses, 4) << c.code;
		EXPECT_EQ(response.status(), c.status) << c.code;
		EXPECT_EQ(response.body(), std::string(c.text) + "\n") << c.code;
	}
}

// This code is final on the first attempt, so the good reply scripted behind it must never be
// fetched.
TEST_F(KidServletTest, AnUnknownAddressIsAnsweredAtOnce)
{
	ScriptedExchange exchange({zt::errorMsg(0xfe000b, "unknown"), answer("Kim")});
	Response response = get(exchange);
	EXPECT_EQ(exchange.queries.size(), 1u);
	EXPECT_EQ(pauses, 0);
	EXPECT_EQ(response.status(), 403);
	EXPECT_EQ(response.body(), "Kid-control knows nothing about your IP address\n");
}

TEST_F(KidServletTest, MissingOrEmptyTemplateGives404WithoutBody)
{
	struct Case {
		const char* what;
		const char* content;  // nullptr: no file
	};
	const Case cases[] = {{"missing", nullptr}, {"empty", ""}};
	for (const Case& c : cases) {
		// Clears away the template from SetUp or the row before; without this the "missing" row
		// would find one.
		std::remove(root(kTemplatePath).c_str());
		if (c.content) {
			ASSERT_TRUE(root.writeFile(kTemplatePath, c.content));
		}
		ScriptedExchange exchange({answer("Kim")});
		Response response = get(exchange);
		EXPECT_EQ(response.status(), 404) << c.what;
		EXPECT_EQ(response.statusText(), "") << c.what;
		EXPECT_FALSE(response.hasContent()) << c.what;
	}
}

TEST_F(KidServletTest, ATemplateThatIsNoPlainFileOrTooLargeGivesAnErrorPageSayingWhy)
{
	std::string path = root(kTemplatePath);
	std::string outside = root("/outside.html");
	// The link's target is a usable template, so following the link would give a normal page and
	// fail the test.
	ASSERT_TRUE(root.writeFile("/outside.html", "<p>%name%</p>"));
	struct Case {
		const char* what;
		std::function<void()> place;
		const char* why;
	};
	// The lambdas hold path and outside by reference and run only inside the loop below, while
	// both are still alive.
	const Case cases[] = {
		{"link", [&] { std::filesystem::create_symlink(outside, path); }, "a symbolic link"},
		{"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "not a plain file"},
		{"folder", [&] { std::filesystem::create_directory(path); }, "not a plain file"},
		{"too large", [&] { ASSERT_TRUE(root.writeFile(kTemplatePath, std::string(kMaxTemplateBytes + 1, 'x'))); },
			"larger than 1048576 bytes"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Copes with whatever the row before left, a folder included. It removes a link itself and
		// not its target.
		std::filesystem::remove_all(path);
		c.place();
		ScriptedExchange exchange({answer("Kim")});
		Response response = get(exchange);
		EXPECT_EQ(response.status(), 500);
		EXPECT_EQ(response.body(), std::string("Kid-control: the page's template cannot be read: ") + c.why + "\n");
	}
}

// The template from SetUp is still in place, so both exist and the body shows which one was read.
// The override lives under /flash/override at the same path.
TEST_F(KidServletTest, OverriddenTemplateWins)
{
	ASSERT_TRUE(root.writeFile(std::string("/flash/override") + kTemplatePath, "override for %name%"));
	ScriptedExchange exchange({answer("Kim")});
	EXPECT_EQ(get(exchange).body(), "override for Kim");
}

}  // namespace
