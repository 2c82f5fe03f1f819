// The demo plug-in in a real webhost on loopback, driven as a browser and its
// client engine would drive it.
#include "demo_client.h"
#include "xml_check.h"

#include "tests/support/log_files.h"
#include "tests/support/test_root.h"
#include "webtoolkit/engine/web_container_servlet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace ovk::test {
namespace {

using wardex::test::occurrences;

using wardex::test::TestRoot;
using wardex::test::WebhostProcess;

class DemoBlackBox : public ::testing::Test {
protected:
	void SetUp() override
	{
		host = std::make_unique<WebhostProcess>(root,
			std::vector<std::pair<std::string, std::string>>{{"/demo", OVKDEMO_PLUGIN}});
		ASSERT_TRUE(host->ok());
	}
	// Every reply of the toolkit is well-formed XML; pages are valid XHTML.
	void expectXml(const HttpReply& reply, bool valid = false)
	{
		EXPECT_EQ(xmllintErrors(reply.body, valid), "") << reply.body.substr(0, 400);
	}
	// The page for a session that does not exist: answered, and starts none.
	bool hostAnswers() { return fetch(*host, "-H 'Cookie: OVKSESSION=1'", "/demo").status == 200; }

	TestRoot root;
	std::unique_ptr<WebhostProcess> host;
};

TEST_F(DemoBlackBox, FirstVisitStartsASessionOnce)
{
	DemoClient browser(*host, "/demo");
	HttpReply page = browser.loadPage();
	EXPECT_EQ(page.status, 200);
	std::vector<std::string> cookies = page.all("Set-Cookie");
	ASSERT_EQ(cookies.size(), 1u);
	std::string id = browser.cookie().substr(std::string("OVKSESSION=").size());
	EXPECT_FALSE(id.empty());
	EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
	EXPECT_EQ(cookies[0], "OVKSESSION=" + id + "; Path=/demo; Version=1");
	EXPECT_EQ(page.first("Content-Type"), "text/html; charset=UTF-8");
	expectXml(page, true);
	EXPECT_NE(page.body.find("OVKClientEngine.init('demo/demo', false);"), std::string::npos);

	HttpReply again = browser.loadPage();
	EXPECT_TRUE(again.all("Set-Cookie").empty());
	EXPECT_EQ(again.body, page.body);
}

TEST(DemoAtTheRoot, CookiePathIsTheRoot)
{
	TestRoot root;
	WebhostProcess host(root, {{"/", OVKDEMO_PLUGIN}});
	ASSERT_TRUE(host.ok());
	DemoClient browser(host, "/");
	HttpReply page = browser.loadPage();
	std::string id = browser.cookie().substr(std::string("OVKSESSION=").size());
	EXPECT_EQ(page.all("Set-Cookie"), std::vector<std::string>{"OVKSESSION=" + id + "; Path=/; Version=1"});
	EXPECT_EQ(xmllintErrors(page.body, true), "");
}

// A session leaves the toolkit's reaper timer on the host's looper, code of
// the plug-in: the host stops cleanly after serving it, its plug-ins
// closed only once the looper is gone.
TEST_F(DemoBlackBox, TheHostStopsCleanlyAfterServingASession)
{
	ASSERT_EQ(fetch(*host, "", "/demo").status, 200);
	EXPECT_EQ(host->process().stop(std::chrono::seconds(20)), 0) << host->process().takeReport();
	EXPECT_EQ(occurrences(host->process().log(), "stopped"), 1u);
}

TEST_F(DemoBlackBox, StaleOrEmptyCookieGetsThePageWithoutACookie)
{
	for (const std::string cookie : {"OVKSESSION=12345", "OVKSESSION="}) {
		DemoClient browser(*host, "/demo");
		browser.setCookie(cookie);
		HttpReply page = browser.loadPage();
		EXPECT_EQ(page.status, 200) << cookie;
		EXPECT_TRUE(page.all("Set-Cookie").empty()) << cookie;
		expectXml(page, true);
	}
}

TEST_F(DemoBlackBox, SynchronizeWithAStaleCookieExpiresIt)
{
	DemoClient browser(*host, "/demo");
	browser.setCookie("OVKSESSION=12345");
	HttpReply expired = browser.update();
	EXPECT_EQ(expired.status, 400);
	EXPECT_EQ(expired.statusLine, "HTTP/1.1 400 Session Expired");
	EXPECT_EQ(expired.body, "");
	EXPECT_EQ(expired.all("Set-Cookie"),
		(std::vector<std::string>{"OVKSESSION=; Path=/demo; Version=1; Max-Age=0; Expires=0; ",
			"OVKSESSION=; Path=/; Version=1; Max-Age=0; Expires=0; ",
			"OVKSESSION=; Path=/demo/; Version=1; Max-Age=0; Expires=0; ",
			"OVKSESSION=; Path=/demo/demo/; Version=1; Max-Age=0; Expires=0; "}));
}

TEST_F(DemoBlackBox, TransactionIdsFollowEachOtherAndAStaleOneReloads)
{
	DemoClient browser(*host, "/demo");
	browser.loadPage();
	HttpReply init = browser.initialize();
	EXPECT_EQ(init.status, 200);
	EXPECT_EQ(init.first("Content-Type"), "text/xml; charset=UTF-8");
	expectXml(init);
	EXPECT_EQ(browser.transactionId(), "1");
	EXPECT_NE(init.body.find("browserMozillaFirefox"), std::string::npos);
	expectXml(browser.update());
	EXPECT_EQ(browser.transactionId(), "2");
	expectXml(browser.update());
	EXPECT_EQ(browser.transactionId(), "3");
	browser.setTransactionId("2");
	HttpReply stale = browser.update();
	expectXml(stale);
	EXPECT_EQ(browser.transactionId(), "4");
	EXPECT_NE(stale.body.find("reload"), std::string::npos);
	EXPECT_EQ(stale.body.find("set-message"), std::string::npos);
}

TEST_F(DemoBlackBox, AsyncMonitorAndBlankPage)
{
	DemoClient browser(*host, "/demo");
	browser.loadPage();
	HttpReply monitor = browser.get("OVK.AsyncMonitor");
	EXPECT_EQ(monitor.body, "<async-monitor request-sync=\"false\"/>");
	expectXml(monitor);
	HttpReply blank = browser.get("OVK.WindowPane.IFrame");
	EXPECT_EQ(blank.first("Cache-Control"), "max-age=3600");
	EXPECT_FALSE(blank.first("Last-Modified").empty());
	EXPECT_FALSE(blank.first("Expires").empty());
	expectXml(blank, true);
}

TEST_F(DemoBlackBox, BadClientMessagesGet400AndTheHostStaysUp)
{
	DemoClient browser(*host, "/demo");
	browser.loadPage();
	browser.initialize();
	std::string deep;
	for (int i = 0; i < 300; ++i)
		deep += "<e>";
	struct Case {
		std::string name, body;
	} cases[] = {
		{"truncated", "<client-message trans-id=\"1\"><message-part processor=\"OVKAction\"><act"},
		{"deep", "<client-message trans-id=\"1\">" + deep},
		{"oversized", "<client-message trans-id=\"1\">" + std::string(200000, ' ') + "</client-message>"},
		{"not xml", "hello"},
	};
	for (const Case& c : cases) {
		HttpReply reply = browser.post(c.body);
		EXPECT_EQ(reply.status, 400) << c.name;
		EXPECT_TRUE(hostAnswers()) << c.name;
	}
	EXPECT_EQ(browser.get("OVK.Synchronize").status, 400);
	// None of them was applied: the next id still follows the initialize.
	browser.update();
	EXPECT_EQ(browser.transactionId(), "2");
}

TEST_F(DemoBlackBox, OneRequestAtATimePerSession)
{
	DemoClient browser(*host, "/demo");
	browser.loadPage();
	browser.initialize();
	auto postOne = [&] {
		DemoClient same(*host, "/demo");
		same.setCookie(browser.cookie());
		same.setTransactionId("1");
		same.update();
		return same.transactionId();
	};
	auto a = std::async(std::launch::async, postOne);
	auto b = std::async(std::launch::async, postOne);
	std::set<std::string> ids = {a.get(), b.get()};
	EXPECT_EQ(ids, (std::set<std::string>{"2", "3"}));
}

// Sets a variable of this process's environment (and so of the programs it
// starts) for one test.
class ScopedEnvironment {
public:
	ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
	~ScopedEnvironment() { unsetenv(name_); }

private:
	const char* name_;
};

// First visits from one address, n at once through curl's URL globbing: how
// many got a session (200) and how many were refused (503).
std::pair<int, int> firstVisits(const WebhostProcess& host, const std::string& from, int n)
{
	wardex::test::CurlResult r = host.curl("--interface " + from + " -w '\\n@@%{http_code}\\n'",
		"/demo?visit=[1-" + std::to_string(n) + "]");
	return {int(occurrences(r.output, "@@200")), int(occurrences(r.output, "@@503"))};
}

TEST(DemoSessions, PageLoadsMakeRoomForNewcomersButLiveSessionsStay)
{
	ScopedEnvironment total("OVK_MAX_SESSIONS", "40");
	ScopedEnvironment perClient("OVK_MAX_CLIENT_SESSIONS", "10");
	TestRoot root;
	WebhostProcess host(root, {{"/demo", OVKDEMO_PLUGIN}});
	ASSERT_TRUE(host.ok());
	DemoClient browser(host, "/demo");
	browser.loadPage();
	browser.initialize();

	EXPECT_EQ(firstVisits(host, "127.0.0.2", 30), std::make_pair(10, 20));
	// Six more addresses fill what is left of the total, 40 - 11, and then
	// end the oldest page loads that never became sessions to get theirs.
	int served = 0, refused = 0;
	for (int i = 3; i <= 8; i++) {
		auto [ok, no] = firstVisits(host, "127.0.0." + std::to_string(i), 10);
		served += ok;
		refused += no;
	}
	EXPECT_EQ(served, 60);
	EXPECT_EQ(refused, 0);
	EXPECT_NE(host.process().log().find("session table full (40 sessions): ended the oldest one never initialized"),
		std::string::npos)
		<< host.process().log();

	// The live session goes on, and a newcomer still gets one.
	HttpReply update = browser.update();
	EXPECT_EQ(update.status, 200);
	EXPECT_EQ(browser.transactionId(), "2");
	EXPECT_EQ(update.body.find("reload"), std::string::npos);
	HttpReply newcomer = fetch(host, "", "/demo");
	EXPECT_EQ(newcomer.statusLine, "HTTP/1.1 200 OK");
	EXPECT_EQ(newcomer.all("Set-Cookie").size(), 1u);
}

TEST(DemoSessions, ATableOfLiveSessionsTurnsNewcomersAway)
{
	ScopedEnvironment total("OVK_MAX_SESSIONS", "2");
	TestRoot root;
	WebhostProcess host(root, {{"/demo", OVKDEMO_PLUGIN}});
	ASSERT_TRUE(host.ok());
	DemoClient first(host, "/demo"), second(host, "/demo");
	for (DemoClient* browser : {&first, &second}) {
		browser->loadPage();
		browser->initialize();
	}
	HttpReply newcomer = fetch(host, "", "/demo");
	EXPECT_EQ(newcomer.statusLine, "HTTP/1.1 503 Too Many Sessions");
	EXPECT_TRUE(newcomer.all("Set-Cookie").empty());
	EXPECT_NE(host.process().log().find("session table full (2 sessions, every one in use): refused a new session"),
		std::string::npos)
		<< host.process().log();
	for (DemoClient* browser : {&first, &second})
		EXPECT_EQ(browser->update().status, 200);
}

// Starts n sessions from one address, n page loads at once through curl's
// URL globbing, and has each initialized by its client engine, as n
// browsers would: how many sessions were initialized.
int liveSessions(const WebhostProcess& host, const TestRoot& root, const std::string& from, int n)
{
	wardex::test::CurlResult pages = host.curl("-i --interface " + from, "/demo?visit=[1-" + std::to_string(n) + "]");
	std::vector<std::string> cookies;
	const std::string mark = "Set-Cookie: OVKSESSION=";
	for (size_t at = pages.output.find(mark); at != std::string::npos; at = pages.output.find(mark, at + 1)) {
		size_t start = at + std::string("Set-Cookie: ").size();
		cookies.push_back(pages.output.substr(start, pages.output.find(';', start) - start));
	}
	if (cookies.empty())
		return 0;
	const std::string message = "/tmp/initialize-" + from;
	if (!root.writeFile(message,
			"<client-message type=\"initialize\"><message-part processor=\"OVKClientAnalyzer\">"
			"<property name=\"navigatorUserAgent\" type=\"text\" value=\"Mozilla/5.0 Firefox/115.0\"/>"
			"</message-part></client-message>"))
		return 0;
	const std::string each = "--interface " + from +
		" -w '\\n@@%{http_code}\\n' -H 'Content-Type: text/xml' "
		"--data-binary @" +
		root(message) + " -H ";
	const std::string synchronize = "/demo?serviceId=OVK.Synchronize";
	std::string arguments;
	for (size_t i = 0; i < cookies.size(); i++) {
		arguments += each + wardex::test::shellQuoted("Cookie: " + cookies[i]);
		if (i + 1 < cookies.size())
			arguments += " " + wardex::test::shellQuoted(host.url(synchronize)) + " --next ";
	}
	return int(occurrences(host.curl(arguments, synchronize).output, "@@200"));
}

// A user at work in three sessions from one address, a table filled by
// others from an address each, and first visits from ever fresh addresses:
// no session used within the last minute is ended for a newcomer, so the
// newcomers are turned away and the user works on undisturbed.
TEST(DemoSessions, SessionsInUseStayWhileFreshAddressesFindTheTableFull)
{
	ScopedEnvironment total("OVK_MAX_SESSIONS", "24");
	TestRoot root;
	WebhostProcess host(root, {{"/demo", OVKDEMO_PLUGIN}});
	ASSERT_TRUE(host.ok());
	std::vector<std::unique_ptr<DemoClient>> user;
	for (int i = 0; i < 3; i++) {
		user.push_back(std::make_unique<DemoClient>(host, "/demo", "127.0.0.2"));
		user.back()->loadPage();
		ASSERT_EQ(user.back()->initialize().status, 200) << i;
	}
	for (int i = 1; i <= 21; i++)
		ASSERT_EQ(liveSessions(host, root, "127.1.0." + std::to_string(i), 1), 1) << i;

	// The user works in each session between one newcomer and the next.
	auto work = [&](const std::string& after) {
		for (size_t s = 0; s < user.size(); s++) {
			HttpReply update = user[s]->update();
			EXPECT_EQ(update.statusLine, "HTTP/1.1 200 OK") << "the user's session " << s << " after " << after;
			EXPECT_EQ(update.body.find("reload"), std::string::npos) << update.body;
		}
	};
	work("the table filled");
	for (int i = 1; i <= 12; i++) {
		const std::string fresh = "127.2.0." + std::to_string(i);
		EXPECT_EQ(firstVisits(host, fresh, 1), std::make_pair(0, 1)) << fresh;
		work(fresh);
	}
	for (const auto& browser : user)
		EXPECT_EQ(browser->transactionId(), "14");
	const std::string log = host.process().log();
	EXPECT_NE(log.find("session table full (24 sessions, "), std::string::npos) << log;
	EXPECT_NE(log.find(": refused a new session for 127.2.0.1"), std::string::npos) << log;
	EXPECT_EQ(log.find(": ended "), std::string::npos) << log;
}

// Sessions out of use for longer than the window (here a second) make room
// for newcomers that take theirs up, the address holding the most giving
// first, and each one ended is in the log with its address.
TEST(DemoSessions, SessionsOutOfUseLeaveRoomForNewcomersEachLoggedWithItsAddress)
{
	ScopedEnvironment window("OVK_SESSION_IN_USE_SECONDS", "1");
	TestRoot root;
	WebhostProcess host(root, {{"/demo", OVKDEMO_PLUGIN}});
	ASSERT_TRUE(host.ok());
	const WebContainerServlet::SessionLimits limits;
	// Sixteen addresses at their limit of live sessions fill the table.
	const size_t addresses = limits.total / limits.perClient;
	for (size_t i = 1; i <= addresses; i++)
		ASSERT_EQ(liveSessions(host, root, "127.0.0." + std::to_string(i), int(limits.perClient)),
			int(limits.perClient))
			<< i;
	// Past the window the first address's sessions are idle longest, then the
	// second's: the first newcomer takes from the first address, which then
	// holds fewer than the others.
	std::this_thread::sleep_for(std::chrono::milliseconds(1200));
	for (size_t i = 1; i <= 3; i++)
		EXPECT_EQ(liveSessions(host, root, "127.0.0." + std::to_string(addresses + i), 1), 1) << i;
	const std::string log = host.process().log();
	for (size_t i = 1; i <= 3; i++) {
		const std::string tail = " of an address holding " + std::to_string(limits.perClient) + ", of 127.0.0." +
			std::to_string(i) + ", for a new one of 127.0.0." + std::to_string(addresses + i);
		EXPECT_EQ(occurrences(log, tail), 1u) << tail << "\n" << log;
	}
	EXPECT_EQ(occurrences(log,
				  "session table full (" + std::to_string(limits.total) + " sessions): ended the one idle longest ("),
		3u)
		<< log;
}

TEST(DemoSessions, EachBoundReportsItsOwnRefusals)
{
	ScopedEnvironment total("OVK_MAX_SESSIONS", "2");
	ScopedEnvironment perClient("OVK_MAX_CLIENT_SESSIONS", "1");
	TestRoot root;
	WebhostProcess host(root, {{"/demo", OVKDEMO_PLUGIN}});
	ASSERT_TRUE(host.ok());
	ASSERT_EQ(liveSessions(host, root, "127.0.0.2", 1), 1);
	ASSERT_EQ(liveSessions(host, root, "127.0.0.3", 1), 1);

	// One refusal under each bound, one right after the other: each is the
	// first of its bound, so the log has each at once, neither counted as
	// the other's.
	EXPECT_EQ(firstVisits(host, "127.0.0.2", 1), std::make_pair(0, 1));
	EXPECT_EQ(firstVisits(host, "127.0.0.4", 1), std::make_pair(0, 1));
	const std::string log = host.process().log();
	EXPECT_EQ(occurrences(log, "one address holds 1 sessions at most: refused a new session"), 1u) << log;
	EXPECT_EQ(occurrences(log, "session table full (2 sessions, every one in use): refused a new session"), 1u) << log;
	EXPECT_EQ(occurrences(log, "times more since the last report"), 0u) << log;
}

// A session with the window initialized, and the ids of the demo's parts.
class DemoWindow : public DemoBlackBox {
protected:
	void SetUp() override
	{
		DemoBlackBox::SetUp();
		browser = std::make_unique<DemoClient>(*host, "/demo");
		browser->loadPage();
		init = browser->initialize();
		Reference<XMLNode> root = DemoClient::parse(init);
		ASSERT_TRUE(root);
		label = DemoClient::idOfText(root.get(), "Type something");
		field = DemoClient::idsOf(root.get(), [](const XMLNode& n) { return n.getName() == "input"; }).at(0);
		for (const char* name : {"Copy", "Slow", "Result", "Open"})
			buttons[name] = DemoClient::idOfText(root.get(), name);
		lists = DemoClient::idsOf(root.get(), [](const XMLNode& n) { return n.getAttr("type") == "list-box"; });
	}
	static std::string action(const std::string& id)
	{
		return "<message-part processor=\"OVKAction\"><action component-id=\"" + id + "\"/></message-part>";
	}
	static std::string property(const std::string& id, const std::string& content)
	{
		return "<message-part processor=\"OVKPropertyUpdate\"><property component-id=\"" + id + "\" " + content +
			"</property></message-part>";
	}

	std::unique_ptr<DemoClient> browser;
	HttpReply init;
	std::string label, field;
	std::map<std::string, std::string> buttons;
	std::vector<std::string> lists;
};

TEST_F(DemoWindow, InitializeRendersTheWholeWindowOnce)
{
	expectXml(init);
	EXPECT_FALSE(label.empty());
	EXPECT_FALSE(field.empty());
	EXPECT_NE(init.body.find("maxlength=\"40\""), std::string::npos);
	for (const auto& [name, id] : buttons)
		EXPECT_FALSE(id.empty()) << name;
	EXPECT_NE(init.body.find("<property name=\"screenWidth\" value=\"1280\" />"), std::string::npos);
	// Two lists of equal items share one content; the third has its own.
	EXPECT_EQ(lists.size(), 3u);
	EXPECT_EQ(occurrences(init.body, "<load-content "), 2u);
	EXPECT_EQ(occurrences(init.body, "content-id=\"0\""), 3u) << "one load and two lists";
	EXPECT_EQ(occurrences(init.body, "content-id=\"1\""), 2u);
}

// The renderers read the browser's reported properties from the session: the
// grid lays out its cells, the table and the list boxes get their sizes and
// the text area its first text.
TEST_F(DemoWindow, InitializeRendersWhatNeedsTheBrowsersProperties)
{
	Reference<XMLNode> root = DemoClient::parse(init);
	ASSERT_TRUE(root);
	auto elements = [&](const std::string& name) {
		return DemoClient::idsOf(root.get(), [&](const XMLNode& n) { return n.getName() == name; });
	};
	EXPECT_FALSE(DemoClient::idOfText(root.get(), "Grid cell").empty()) << init.body;
	EXPECT_FALSE(DemoClient::idOfText(root.get(), "router").empty()) << init.body;
	EXPECT_GE(elements("table").size(), 2u) << "the grid's and the demo table's";
	EXPECT_NE(init.body.find("width:100%"), std::string::npos);
	EXPECT_EQ(occurrences(init.body, "padding:0px;position:relative;"), 3u) << "one style per list box";
	ASSERT_EQ(elements("textarea").size(), 1u);
	EXPECT_EQ(DemoClient::idOfText(root.get(), "Notes go here"), elements("textarea")[0]);
}

TEST_F(DemoWindow, TypedTextAndTheButtonUpdateTheLabel)
{
	HttpReply reply = browser->update(property(field, "name=\"text\">hello there") + action(buttons["Copy"]));
	expectXml(reply);
	Reference<XMLNode> root = DemoClient::parse(reply);
	EXPECT_EQ(DemoClient::idsOf(root.get(),
				  [&](const XMLNode& n) { return n.getName() == "dom-remove" && n.getAttr("target-id") == label; })
				  .size(),
		1u)
		<< reply.body;
	EXPECT_EQ(DemoClient::idOfText(root.get(), "hello there"), label);
	// The field's own text is the browser's: it is not sent back.
	EXPECT_EQ(reply.body.find("eid=\"" + field + "\""), std::string::npos) << reply.body;
	EXPECT_EQ(occurrences(reply.body, "hello there"), 1u);
}

TEST_F(DemoWindow, ResultOverlayAppearsOnce)
{
	HttpReply first = browser->update(action(buttons["Result"]));
	expectXml(first);
	EXPECT_NE(first.body.find("<show-result error=\"false\" msg=\"Saved\" />"), std::string::npos) << first.body;
	EXPECT_NE(first.body.find("id=\"serverResultMessage\""), std::string::npos);
	HttpReply second = browser->update();
	EXPECT_EQ(second.body.find("show-result"), std::string::npos);
	EXPECT_EQ(second.body.find("serverResultMessage"), std::string::npos);
}

TEST_F(DemoWindow, ABrowserCommandIsSentOnce)
{
	HttpReply first = browser->update(action(buttons["Open"]));
	expectXml(first);
	EXPECT_EQ(occurrences(first.body, "<open-window "), 1u) << first.body;
	EXPECT_EQ(browser->update().body.find("open-window"), std::string::npos);
}

TEST_F(DemoWindow, ASelectionIsApplied)
{
	ASSERT_EQ(lists.size(), 3u);
	HttpReply reply = browser->update(property(lists[0], "name=\"selection\"><item index=\"1\"/>") + action(lists[0]));
	expectXml(reply);
	EXPECT_EQ(DemoClient::idOfText(DemoClient::parse(reply).get(), "selected: beta"), label) << reply.body;
}

TEST_F(DemoWindow, TwoSessionsOverlap)
{
	DemoClient other(*host, "/demo");
	other.loadPage();
	other.initialize();
	auto slow = std::async(std::launch::async, [&] { return browser->update(action(buttons["Slow"])); });
	// The other session is answered while the slow action holds the first one.
	HttpReply quick = other.update();
	EXPECT_EQ(quick.status, 200);
	EXPECT_NE(slow.wait_for(std::chrono::seconds(0)), std::future_status::ready);
	HttpReply done = slow.get();
	EXPECT_EQ(DemoClient::idOfText(DemoClient::parse(done).get(), "slow action done"), label);
}

}  // namespace
}  // namespace ovk::test
