/*
 * Checks what a servlet answers to whole requests, how a session's lock passes from one request to
 * another, and how sessions end by idling or by making room for others. A first visit opens a
 * session and returns its id in a cookie; posting an initialize message with that cookie then
 * moves the session to the longer idle limit. The reaper tests read time from a global fake tick
 * counter, which must be set before the request or reaper run that it is to date.
 */
#include "servlet_exchange.h"
#include "xml_check.h"

#include "tests/support/test_root.h"
#include "webtoolkit/engine/page_services.h"
#include "webtoolkit/engine/session_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace ovk {
namespace {

using test::BrowserRequest;
using test::cookieId;
using test::send;
using wardex::test::TestRoot;

// gtest builds a new fixture for each test, so every test has a servlet of its own and its session
// count starts at zero.
class ServletTest : public ::testing::Test {
protected:
	Reference<WebContainerServlet> servlet = new WebContainerServlet();

	// A first visit: the new session's cookie value.
	std::string newSession()
	{
		test::Exchange first = send(*servlet, {});
		return cookieId(first.header("Set-Cookie"));
	}
};

// A first visit to own, from the address from, whose window the browser then
// initializes.
std::string initializedSession(WebContainerServlet& own, const std::string& from = "")
{
	BrowserRequest visit;
	visit.from = from;
	// When the table has no room the visit brings no session cookie, so id is empty. The function
	// then returns that empty string, which the room test reads as a refusal.
	std::string id = cookieId(send(own, visit).header("Set-Cookie"));
	BrowserRequest initialize = test::post("OVKSESSION=" + id, "serviceId=OVK.Synchronize",
		"<client-message type=\"initialize\"/>");
	// The address is set on both requests, so the session's visit and its initialize message come
	// from the same client.
	initialize.from = from;
	send(own, initialize);
	return id;
}

TEST_F(ServletTest, FirstVisitGetsTheHostPageAndACookie)
{
	test::Exchange first = send(*servlet, {});
	std::vector<std::string> cookies = first.headers("Set-Cookie");
	ASSERT_EQ(cookies.size(), 1u);
	std::string id = cookieId(cookies[0]);
	ASSERT_FALSE(id.empty());
	// The id is a plain decimal number; the room test turns it back into one with std::stoull to
	// look its session up.
	EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
	EXPECT_EQ(cookies[0], "OVKSESSION=" + id + "; Path=/app; Version=1");
	EXPECT_EQ(first.header("Content-Type"), "text/html; charset=UTF-8");
	EXPECT_EQ(first.body(),
		std::string(kXhtmlDoctype) +
			"\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
			"<meta content=\"Brenvik Web toolkit v0.0.1 beta\" name=\"generator\" />"
			"<meta content=\"width=device-width; initial-scale=1.0;\" name=\"viewport\" />"
			"<title> </title><script src=\"/ovk/core/js/ovk.js\" type=\"text/javascript\"> </script></head>"
			"<body onload=\"OVKClientEngine.init('app/app', false);\" style=\"font-family:verdana, arial, "
			"helvetica, sans-serif;font-size:10pt;height:100%;margin:0px;overflow:hidden;padding:0px;"
			"position:absolute;width:100%;\"><form action=\"#\" id=\"c_root\" onsubmit=\"return false;\" "
			"style=\"padding:0px;margin:0px;\"><div id=\"loadstatus\">//</div></form></body></html>\n");
	EXPECT_EQ(servlet->sessionCount(), 1u);

	// The same browser coming back with its cookie gets the same page, but neither a second cookie
	// nor a second session.
	test::Exchange again = send(*servlet, test::get("OVKSESSION=" + id));
	EXPECT_TRUE(again.headers("Set-Cookie").empty());
	EXPECT_EQ(again.body(), first.body());
	EXPECT_EQ(servlet->sessionCount(), 1u);
}

TEST_F(ServletTest, StaleOrEmptyCookieGetsThePageWithoutASession)
{
	// A cookie that names no live session is not the same as no cookie: the page comes back, but
	// no session is opened. Its content type has no charset, unlike that of a page served with a
	// session.
	for (const std::string cookie : {"OVKSESSION=12345", "OVKSESSION=", "OVKSESSION=abc"}) {
		test::Exchange page = send(*servlet, test::get(cookie));
		EXPECT_TRUE(page.headers("Set-Cookie").empty()) << cookie;
		EXPECT_EQ(page.header("Content-Type"), "text/html") << cookie;
		EXPECT_NE(page.body().find("OVKClientEngine.init"), std::string::npos) << cookie;
	}
	EXPECT_EQ(servlet->sessionCount(), 0u);
}

TEST_F(ServletTest, ClientRequestWithoutSessionExpiresTheCookie)
{
	// A service request needs a live session, so unlike a page request it is refused with 400. The
	// reply also clears the cookie.
	test::Exchange expired = send(*servlet, test::post("OVKSESSION=9", "serviceId=OVK.Synchronize", "", "/app/x"));
	EXPECT_EQ(expired.status(), 400);
	EXPECT_EQ(expired.response->statusText(), "Session Expired");
	EXPECT_EQ(expired.body(), "");
	std::vector<std::string> expected;
	for (std::string path : {"/app", "/", "/app/", "/app/app/"})
		expected.push_back("OVKSESSION=; Path=" + path + "; Version=1; Max-Age=0; Expires=0; ");
	// The browser keeps cookies of one name apart by path, so the cookie is expired once for each
	// of four paths. The vectors are compared whole, which fixes the order of the headers too.
	EXPECT_EQ(expired.headers("Set-Cookie"), expected);
}

TEST_F(ServletTest, PathFilter)
{
	// /memberhub and /user are served alone or when followed by a slash or a question mark, but
	// not when the name runs on, as in /userx. A path that has neither prefix, such as /other, is
	// served.
	struct Case {
		std::string path;
		bool served;
	} cases[] = {
		{"/memberhubx", false},
		{"/userx", false},
		{"/memberhub", true},
		{"/user", true},
		{"/user/x", true},
		{"/memberhub?x", true},
		{"/other", true},
	};
	for (const Case& c : cases) {
		// The cookie names no session, so a served path gives the page without opening one, and
		// the presence of content alone tells the two outcomes apart.
		test::Exchange e = send(*servlet, test::get("OVKSESSION=1", "", c.path));
		EXPECT_EQ(e.response->hasContent(), c.served) << c.path;
	}
}

TEST_F(ServletTest, CachingHeadersOnlyForVersionedServices)
{
	std::string id = newSession();
	test::Exchange blank = send(*servlet, test::get("OVKSESSION=" + id, "serviceId=OVK.WindowPane.IFrame"));
	EXPECT_EQ(blank.header("Cache-Control"), "max-age=3600");
	EXPECT_EQ(blank.header("Last-Modified"), httpDate(startupTime));
	// The response's expiry lies more than 86000 seconds ahead, nearly a day, and so well beyond
	// the max-age of 3600 seconds in the header.
	EXPECT_GT(blank.response->expires, time(nullptr) + 86000);
	EXPECT_EQ(blank.body(),
		std::string(kXhtmlDoctype) +
			"\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title></title></head>"
			"<body></body></html>");
	EXPECT_EQ(test::xmllintErrors(blank.body()), "");

	test::Exchange monitor = send(*servlet, test::get("OVKSESSION=" + id, "serviceId=OVK.AsyncMonitor"));
	// header returns an empty string when there is no such header, so this and the zero expiry say
	// that the monitor's reply carries no caching hints.
	EXPECT_EQ(monitor.header("Cache-Control"), "");
	EXPECT_EQ(monitor.response->expires, 0);
	EXPECT_EQ(monitor.body(), "<async-monitor request-sync=\"false\"/>");
	EXPECT_EQ(monitor.header("Content-Type"), "text/xml; charset=UTF-8");
}

TEST_F(ServletTest, OnloadPathCannotInjectScript)
{
	// The path ends up in a JavaScript string inside an XHTML attribute. A raw single quote would
	// close the string and a raw double quote the attribute, so quotes, angle brackets and the
	// ampersand must come out as \x escapes: the single quote as \x27, for example.
	test::Exchange page = send(*servlet, test::get("OVKSESSION=1", "", "/app/x');alert(1);//\"<b>&"));
	std::string body = page.body();
	EXPECT_NE(body.find("OVKClientEngine.init('app/app/x\\x27);alert(1);//\\x22\\x3cb\\x3e\\x26', false);"),
		std::string::npos)
		<< body;
	EXPECT_EQ(test::xmllintErrors(body), "");
}

TEST_F(ServletTest, OnloadPathStaysUtf8)
{
	// The path holds a valid two-byte UTF-8 character, a byte that UTF-8 never uses and a control
	// character. The first three bytes come out percent-encoded and the last as \x01, because
	// neither a stray 0xff nor a raw 0x01 may stand in an XML document.
	test::Exchange page = send(*servlet, test::get("OVKSESSION=1", "", "/app/\xc3\xa9\xff\x01"));
	EXPECT_NE(page.body().find("OVKClientEngine.init('app/app/%c3%a9%ff\\x01', false);"), std::string::npos)
		<< page.body();
	EXPECT_EQ(test::xmllintErrors(page.body()), "");
}

TEST_F(ServletTest, SessionIdsAreDistinctAndNeverReserved)
{
	// Zero lifts both bounds; otherwise fifty visits without an address could run into a limit.
	servlet->setSessionLimits({0, 0});
	std::set<std::string> ids;
	for (int i = 0; i < 50; ++i)
		ids.insert(newSession());
	// A set drops duplicates, so fifty entries after fifty visits mean that no id came twice.
	EXPECT_EQ(ids.size(), 50u);
	EXPECT_FALSE(ids.count("0"));
	// This is the largest 64-bit unsigned value, 2^64 - 1.
	EXPECT_FALSE(ids.count("18446744073709551615"));
}

TEST_F(ServletTest, DebugPageIsASetting)
{
	TestRoot root;
	root.writeFile("/srv/debug.html", "<p>one</p>\n<p>two</p>\n");
	std::string id = newSession();
	// With no debug page set, the service answers with an empty body.
	EXPECT_EQ(send(*servlet, test::get("OVKSESSION=" + id, "serviceId=OVK.Debug")).body(), "");
	servlet->setDebugPagePath("/srv/debug.html");
	test::Exchange page = send(*servlet, test::get("OVKSESSION=" + id, "serviceId=OVK.Debug"));
	// The file's line breaks are gone from the reply.
	EXPECT_EQ(page.body(), "<p>one</p><p>two</p>");
	EXPECT_EQ(page.header("Cache-Control"), "max-age=3600");
}

// Whether a request of another thread gets the session's lock. One that
// never does stays blocked for good, holding its own reference to the
// session: the test fails instead of hanging.
bool anotherRequestGetsIn(Reference<Container> session)
{
	std::promise<void> served;
	std::future<void> done = served.get_future();
	// The thread owns the promise and its own session reference instead of pointing into this
	// function's frame. That is what allows it to be left running after the function has returned.
	std::thread other([session, served = std::move(served)]() mutable {
		session->lockSession();
		session->unlockSession();
		served.set_value();
	});
	if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
		// Destroying a std::thread that is still joinable ends the whole program, and a join would
		// wait for a lock that may never come.
		other.detach();
		return false;
	}
	other.join();
	return true;
}

TEST_F(ServletTest, ASecondSessionOnAConnectionReleasesTheFirst)
{
	Reference<Container> first = new Container(1);
	Reference<Container> second = new Container(2);
	Request request;
	Response response;
	test::NoBusContext context;
	{
		Reference<Connection> connection = new Connection(servlet.get(), request, response, context);
		connection->setContainer(first.get());
		connection->setContainer(second.get());
		// This is asked while the connection is still open and holds the second session, so the
		// first can only have been released by the second setContainer call.
		EXPECT_TRUE(anotherRequestGetsIn(first)) << "the first session stayed locked";
	}
	// Both are unlocked once the connection ends.
	EXPECT_TRUE(anotherRequestGetsIn(first));
	EXPECT_TRUE(anotherRequestGetsIn(second));
}

// Atomic, so that a read of the tick source from another thread would be no data race.
std::atomic<uint32_t> fakeTicks{0};
uint32_t readFakeTicks() { return fakeTicks.load(); }

class ReaperTest : public ServletTest {
protected:
	// The tick source is set by a free function and not on one servlet, so it is taken back in
	// TearDown lest later tests run on the fake clock.
	void SetUp() override { setTickSource(readFakeTicks); }
	void TearDown() override { setTickSource(nullptr); }
};

TEST_F(ReaperTest, IdleSessionsExpireAtTheLimitAcrossTheTickWrap)
{
	// Ticks are hundredths of a second in a 32-bit counter that wraps. From 0xffffff00, 500 ticks
	// later the counter reads 244, and 244 - 0xffffff00 in unsigned arithmetic is 500 again. A
	// session ends when its idle time reaches the limit exactly, and is alive one tick before.
	struct Case {
		uint32_t touchedAt;
		uint32_t idle;
		bool alive;
	} cases[] = {
		{1000, WebContainerServlet::kSessionTimeout - 10, true},
		{1000, WebContainerServlet::kSessionTimeout, false},
		{1000, WebContainerServlet::kSessionTimeout + 10, false},
		{0xffffff00u, WebContainerServlet::kSessionTimeout - 1, true},
		{0xffffff00u, 500, true},
		{0xffffff00u, WebContainerServlet::kSessionTimeout, false},
	};
	for (const Case& c : cases) {
		fakeTicks = c.touchedAt;
		Reference<WebContainerServlet> own = new WebContainerServlet();
		initializedSession(*own);
		fakeTicks = c.touchedAt + c.idle;
		// massacre returns the seconds until it should run again: the time the surviving session
		// has left, rounded up past its end, but no more than the regular period. With 10 ticks
		// left that is 10 / 100 + 1 = 1 second.
		unsigned nextRun = own->massacre();
		EXPECT_EQ(own->sessionCount(), c.alive ? 1u : 0u) << c.touchedAt << " + " << c.idle;
		if (c.alive)
			EXPECT_EQ(nextRun,
				std::min(WebContainerServlet::kReaperPeriodSeconds,
					(WebContainerServlet::kSessionTimeout - c.idle) / 100 + 1));
		else
			EXPECT_EQ(nextRun, WebContainerServlet::kReaperPeriodSeconds);
	}
}

TEST_F(ReaperTest, ASessionNeverInitializedEndsSoon)
{
	// The last two cases idle equally long and differ only in the initialize message, so that
	// message alone decides which limit applies.
	struct Case {
		bool initialized;
		uint32_t idle;
		bool alive;
	} cases[] = {
		{false, WebContainerServlet::kUninitializedSessionTimeout - 10, true},
		{false, WebContainerServlet::kUninitializedSessionTimeout, false},
		{true, WebContainerServlet::kUninitializedSessionTimeout, true},
	};
	for (const Case& c : cases) {
		fakeTicks = 1000;
		Reference<WebContainerServlet> own = new WebContainerServlet();
		if (c.initialized)
			initializedSession(*own);
		else
			send(*own, {});
		fakeTicks = 1000 + c.idle;
		own->massacre();
		EXPECT_EQ(own->sessionCount(), c.alive ? 1u : 0u) << c.initialized << " " << c.idle;
	}
}

TEST_F(ReaperTest, ASessionNeverInitializedEndsSoonBesideAnInitializedOne)
{
	fakeTicks = 1000;
	initializedSession(*servlet);
	// massacre answers in seconds and the clock counts ticks, hence the factor of 100.
	uint32_t nextRun = fakeTicks + servlet->massacre() * 100;
	// A first visit arrives while the reaper sleeps.
	fakeTicks = 2000;
	// The visit does not move nextRun, so the reaper first sees this session at a time chosen
	// before it existed.
	send(*servlet, {});
	ASSERT_EQ(servlet->sessionCount(), 2u);
	const uint32_t ends = fakeTicks + WebContainerServlet::kUninitializedSessionTimeout;
	// The reaper runs at the times it sets itself.
	while (servlet->sessionCount() == 2 && nextRun < ends + WebContainerServlet::kSessionTimeout) {
		fakeTicks = nextRun;
		nextRun = fakeTicks + servlet->massacre() * 100;
	}
	EXPECT_EQ(servlet->sessionCount(), 1u);
	// The reaper may wake just before the session's end and then sleep for up to a full period, so
	// the session may outlive its limit by that long, with one second more for the rounding.
	EXPECT_LE(fakeTicks.load(), ends + 100 * (WebContainerServlet::kReaperPeriodSeconds + 1));
}

TEST_F(ReaperTest, ARequestKeepsItsSessionAlive)
{
	fakeTicks = 5000;
	std::string id = initializedSession(*servlet);
	// The request comes on the last tick on which the session is still alive. At the reaper's run
	// it has idled for 101 ticks since then, though 100 more than the limit since it was
	// initialized.
	fakeTicks = 5000 + WebContainerServlet::kSessionTimeout - 1;
	send(*servlet, test::get("OVKSESSION=" + id));
	fakeTicks = 5000 + WebContainerServlet::kSessionTimeout + 100;
	servlet->massacre();
	EXPECT_EQ(servlet->sessionCount(), 1u);
}

// Room for a newcomer is taken from the session whose last request is
// oldest, each idle from its last request to now across the tick counter's
// wrap, and never from one used within the last minute.
TEST_F(ReaperTest, RoomIsTakenFromTheSessionIdleLongestSinceItsLastRequest)
{
	// The same window is given to the servlet and used to place the newcomers, so the cases sit
	// exactly on either side of it.
	constexpr uint32_t inUse = kSessionInUseTicks;
	struct Case {
		const char* name;
		uint32_t start;
		uint32_t newcomersAt;  // ticks after start
		// For each newcomer in turn: whether it got a session, then whether
		// each of a1..a3 is still there.
		std::vector<bool> servedAndLeft;
	};
	// a1 is started first and used again last: a2, then a3, are idle longest.
	const Case cases[] = {
		{"all out of use", 1000, 400 + inUse + 100, {true, true, false, true, true, true, false, false}},
		{"all out of use, across the wrap", 0xffffff00u, 400 + inUse + 100,
			{true, true, false, true, true, true, false, false}},
		{"a2 just out of use, a3 and a1 in use", 1000, 100 + inUse,
			{true, true, false, true, false, true, false, true}},
		{"a2 just out of use, across the wrap", 0xffffff80u, 100 + inUse,
			{true, true, false, true, false, true, false, true}},
		{"every one in use", 1000, 100 + inUse - 1, {false, true, true, true, false, true, true, true}},
	};
	for (const Case& c : cases) {
		Reference<WebContainerServlet> own = new WebContainerServlet();
		// Four sessions in all, sixteen for one address: the table fills up long before an address
		// reaches its own bound.
		own->setSessionLimits({4, 16, inUse});
		std::vector<std::string> a;
		for (uint32_t i = 0; i < 3; i++) {
			fakeTicks = c.start + 100 * i;
			a.push_back(initializedSession(*own, "127.0.0.2"));
		}
		fakeTicks = c.start + 300;
		// The fourth session fills the table from another address. Being the only one there, it is
		// not taken for a newcomer.
		initializedSession(*own, "127.0.0.3");
		fakeTicks = c.start + 400;
		// This moves a1 from the longest idle to the most recently used, so going by the time of
		// creation would end the wrong session.
		send(*own, test::get("OVKSESSION=" + a[0]));
		ASSERT_EQ(own->sessionCount(), 4u) << c.name;

		fakeTicks = c.start + c.newcomersAt;
		std::vector<bool> got;
		// Newcomers that take their sessions up, as browsers do.
		for (const char* from : {"127.0.0.4", "127.0.0.5"}) {
			got.push_back(!initializedSession(*own, from).empty());
			for (const std::string& id : a)
				got.push_back(bool(own->getContainer(std::stoull(id))));
		}
		EXPECT_EQ(got, c.servedAndLeft) << c.name;
	}
}

}  // namespace
}  // namespace ovk
