/*
 * Checks the exchange of XML messages between the browser's client engine and its session. After
 * the initialize message a reply carries transaction id 1; the client sends back the id it last
 * received, and the next reply counts one further. An id that does not match still gets a reply
 * and uses up a number, but that reply asks for a reload, while a message refused with 400 leaves
 * the count alone. The last tests run small applications of their own to see how changed
 * components are drawn in such a reply.
 */
#include "servlet_exchange.h"
#include "xml_check.h"

#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/engine/xml_tree.h"

#include "test_text.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace ovk {
namespace {

using test::cookieId;
using test::send;

// The message claims to be Opera while its user agent says Firefox, so the reply shows which of
// the two the servlet goes by.
const char* const kInitialize =
	"<client-message type=\"initialize\"><message-part processor=\"OVKClientAnalyzer\">"
	"<property name=\"navigatorUserAgent\" type=\"text\" value=\"Mozilla/5.0 (X11) Gecko/20100101 Firefox/115.0\"/>"
	"<property name=\"screenWidth\" type=\"integer\" value=\"1024\"/>"
	"<property name=\"browserOpera\" type=\"boolean\" value=\"true\"/>"
	"</message-part></client-message>";

// An update without content, which still moves the count: its id is the one of the last reply, so
// update(1) answers the initialize reply and gets 2.
std::string update(uint64_t transactionId)
{
	return "<client-message trans-id=\"" + std::to_string(transactionId) + "\"/>";
}

class SynchronizeTest : public ::testing::Test {
protected:
	// This opens the session but does not initialize it; a test that goes on to send updates posts
	// kInitialize first.
	void SetUp() override { cookie = "OVKSESSION=" + cookieId(send(*servlet, {}).header("Set-Cookie")); }

	test::Exchange synchronize(const std::string& body)
	{
		return send(*servlet, test::post(cookie, "serviceId=OVK.Synchronize", body));
	}
	Reference<XMLNode> reply(const test::Exchange& e)
	{
		// The body goes through xmllint as well as the toolkit's own parser, so output that only
		// the latter accepts still fails.
		EXPECT_EQ(test::xmllintErrors(e.body()), "") << e.body();
		Reference<XMLParser> parser = new XMLParser();
		parser->parse(e.body().data(), static_cast<int>(e.body().size()));
		return parser->get();
	}

	Reference<WebContainerServlet> servlet = new WebContainerServlet();
	std::string cookie;
};

TEST_F(SynchronizeTest, InitializeAnswersWithTheStoreAndTheFirstTransactionId)
{
	test::Exchange init = synchronize(kInitialize);
	EXPECT_EQ(init.header("Content-Type"), "text/xml; charset=UTF-8");
	Reference<XMLNode> root = reply(init);
	ASSERT_TRUE(root);
	EXPECT_EQ(root->getAttr("trans-id"), "1");
	// The attribute holds an ampersand, which has to be escaped in the reply and read back as one
	// character.
	EXPECT_EQ(root->getAttr("xml-attr-test"), "x&y");
	const std::string body = init.body();
	EXPECT_NE(body.find("/ovk/core/js/WebContainer.js"), std::string::npos);
	EXPECT_NE(body.find("<property name=\"screenWidth\" value=\"1024\""), std::string::npos);
	EXPECT_NE(body.find("<property name=\"browserMozillaFirefox\" value=\"true\""), std::string::npos);
	// The claim sent by the client is dropped; the browser properties follow the user agent.
	EXPECT_EQ(body.find("browserOpera"), std::string::npos);
	EXPECT_EQ(body.find("quirkMozilla"), std::string::npos);
	EXPECT_NE(body.find("id=\"serverDelayMessage\""), std::string::npos);
}

TEST_F(SynchronizeTest, TransactionIdsMustFollowEachOther)
{
	synchronize(kInitialize);
	EXPECT_EQ(reply(synchronize(update(1)))->getAttr("trans-id"), "2");
	EXPECT_EQ(reply(synchronize(update(2)))->getAttr("trans-id"), "3");
	// The last reply carried 3, so sending 2 again is a mismatch. The reply takes the next number,
	// 4, and asks for a reload without the usual content.
	test::Exchange stale = synchronize(update(2));
	Reference<XMLNode> root = reply(stale);
	EXPECT_EQ(root->getAttr("trans-id"), "4");
	EXPECT_NE(stale.body().find("reload"), std::string::npos);
	EXPECT_EQ(stale.body().find("set-message"), std::string::npos);
	EXPECT_EQ(stale.body().find("async-interval"), std::string::npos) << stale.body();
}

TEST_F(SynchronizeTest, MismatchKeepsTheResultTextForTheNextGoodReply)
{
	synchronize(kInitialize);
	// A result text recorded in the session shows in a reply that matches only.
	Reference<Container> container = servlet->getContainer(std::stoull(cookie.substr(11)));
	// The text is put straight into the session, past the servlet, so it waits there for the next
	// reply that can carry it.
	container->updateResultText(1, "done");
	EXPECT_EQ(synchronize(update(7)).body().find("show-result"), std::string::npos);
	// The mismatched update(7) was answered with id 2, which is therefore the id to send now. The
	// text appears in this reply and is gone from the one after it.
	std::string good = synchronize(update(2)).body();
	EXPECT_NE(good.find("show-result"), std::string::npos) << good;
	EXPECT_NE(good.find("ok-color=\"#0000ff\""), std::string::npos);
	EXPECT_NE(good.find("error-color=\"#ff0000\""), std::string::npos);
	EXPECT_EQ(synchronize(update(3)).body().find("show-result"), std::string::npos);
}

TEST_F(SynchronizeTest, BadMessagesAreRefusedWhole)
{
	synchronize(kInitialize);
	const std::string truncated = std::string(kInitialize).substr(0, 120);
	// One message is cut off inside its first property, one nests 300 elements deep, one puts
	// 200000 spaces before a valid update, and one is empty.
	for (const std::string& body :
		{truncated, test::nestedElements(300), std::string(200000, ' ') + update(1), std::string("")}) {
		test::Exchange e = synchronize(body);
		EXPECT_EQ(e.status(), 400) << body.substr(0, 40);
	}
	// A GET has no message to read, so the service refuses it like a bad one.
	test::Exchange asGet = send(*servlet, test::get(cookie, "serviceId=OVK.Synchronize"));
	EXPECT_EQ(asGet.status(), 400);
	// Nothing of them counted: the session goes on with its next id.
	EXPECT_EQ(reply(synchronize(update(1)))->getAttr("trans-id"), "2");
}

TEST_F(SynchronizeTest, RequestsOfOneSessionTakeTurnsAndSessionsRunSideBySide)
{
	synchronize(kInitialize);
	std::string otherCookie = "OVKSESSION=" + cookieId(send(*servlet, {}).header("Set-Cookie"));
	send(*servlet, test::post(otherCookie, "serviceId=OVK.Synchronize", kInitialize));
	constexpr int kThreads = 8;
	// The slots exist before the threads start and each thread writes its own, so no lock is
	// needed here.
	std::vector<std::string> ids(kThreads);
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; ++i)
		threads.emplace_back([&, i] {
			const std::string& c = i % 2 ? otherCookie : cookie;
			// In each session four threads send the same id. Only the first to get the lock can
			// match; the others are mismatches, but their replies are numbered all the same.
			test::Exchange e = send(*servlet, test::post(c, "serviceId=OVK.Synchronize", update(1)));
			ids[i] = (i % 2 ? "b" : "a") + reply(e)->getAttr("trans-id");
		});
	for (std::thread& t : threads)
		t.join();
	// Each session counted its four replies one after the other: 2 to 5.
	std::set<std::string> seen(ids.begin(), ids.end());
	// Two requests of a session running at once could answer with the same number, and the set
	// would then hold fewer than eight entries.
	EXPECT_EQ(seen, (std::set<std::string>{"a2", "a3", "a4", "a5", "b2", "b3", "b4", "b5"}));
}

// A servlet whose sessions each run a new App.
template <class App>
class ServletOf : public WebContainerServlet {
public:
	void newApplication(Reference<Application>& out) override { out = new App(); }
};

// A session of servlet that has had its first reply; its application.
template <class App>
App& initializedSyncSession(WebContainerServlet& servlet, std::string* cookie)
{
	std::string id = cookieId(send(servlet, {}).header("Set-Cookie"));
	*cookie = "OVKSESSION=" + id;
	// The whole window is drawn in this first reply, so what a test changes afterwards arrives as
	// an update to it.
	send(servlet, test::post(*cookie, "serviceId=OVK.Synchronize", kInitialize));
	// The cast is unchecked: App must be the class that servlet creates in newApplication. The
	// result is a plain reference that keeps nothing alive.
	return static_cast<App&>(*servlet.getContainer(std::stoull(id))->getApplication());
}

// A component class with no rendering peer of its own.
class Unrendered : public Component {
public:
	std::string getClassName() const override { return "Unrendered"; }
};

class UnrenderedApplication : public Application {
public:
	void init(Reference<Window>& window) override
	{
		window = new Window();
		Reference<ContentPane> content = new ContentPane();
		window->setContent(content.get());
		Reference<Column> column = new Column();
		content->add(column.get());
		column->add(unrendered.get());
	}
	// Held as a member so that the test can change the component after init has put it into the
	// window.
	Reference<Unrendered> unrendered = new Unrendered();
};

TEST(SynchronizeUnrendered, AChangedComponentWithoutAPeerIsSkipped)
{
	Reference<WebContainerServlet> servlet = new ServletOf<UnrenderedApplication>();
	std::string cookie;
	auto& application = initializedSyncSession<UnrenderedApplication>(*servlet, &cookie);
	// Setting a property marks the component as changed. The reply must still be valid and count
	// on to 2, and must not contain the new text.
	application.unrendered->setStringProperty(prop::TEXT, "changed");
	test::Exchange reply = send(*servlet, test::post(cookie, "serviceId=OVK.Synchronize", update(1)));
	EXPECT_EQ(test::xmllintErrors(reply.body()), "");
	EXPECT_NE(reply.body().find("trans-id=\"2\""), std::string::npos) << reply.body();
	EXPECT_EQ(reply.body().find("changed"), std::string::npos);
}

// A label in a row.
class RowApplication : public Application {
public:
	void init(Reference<Window>& window) override
	{
		window = new Window();
		Reference<ContentPane> content = new ContentPane();
		window->setContent(content.get());
		content->add(row.get());
		row->add(label.get());
	}
	Reference<Row> row = new Row();
	Reference<Label> label = new Label("before");
};

// A row drawn anew (its alignment has no update in place) already draws its
// changed label: the label's own change adds no second element.
TEST(SynchronizeRedrawn, AChildOfARedrawnParentIsDrawnOnce)
{
	Reference<WebContainerServlet> servlet = new ServletOf<RowApplication>();
	std::string cookie;
	auto& application = initializedSyncSession<RowApplication>(*servlet, &cookie);
	application.row->setAlignment(new Alignment(4, 0));
	// Both changes are made before the one request, so they meet in the same reply.
	application.label->setText("after");
	std::string body = send(*servlet, test::post(cookie, "serviceId=OVK.Synchronize", update(1))).body();
	EXPECT_EQ(test::xmllintErrors(body), "");
	// The closing quote belongs to the search text; without it the id would also match a longer
	// one that starts the same way.
	const std::string labelId = "id=\"" + getElementID(application.label.get()) + "\"";
	size_t first = body.find(labelId);
	ASSERT_NE(first, std::string::npos) << body;
	// Searching on from one past the first hit finds a second element with this id, if there is
	// one.
	EXPECT_EQ(body.find(labelId, first + 1), std::string::npos) << "two elements " << labelId << ": " << body;
	EXPECT_NE(body.find("after"), std::string::npos) << body;
}

}  // namespace
}  // namespace ovk
