// The kid-control page end to end: courierd, talmord's scripted kid-control
// service and webhost with the kidcontrol plug-in, asked through curl from
// loopback addresses of the test's choosing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/wire/talmord_wire.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"
#include "tests/webhost/webhost_process.h"

namespace {

using wardex::test::CurlResult;
using wardex::test::WebhostProcess;

constexpr const char* kTemplate = "/home/web/kid-control.html";
constexpr const char* kAnswers = "/etc/talmord/kid-control";

class KidControl : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		// The IP service connects last: once it is served, so is kid-control.
		talmord = startProgram(TALMORD_BIN, {}, 20);
		ASSERT_NE(talmord, nullptr);
		startHost({});
	}

	// webhost with kidcontrol and the demo, in place of the one running.
	void startHost(const std::vector<std::string>& extraArgs)
	{
		host.reset();
		host = std::make_unique<WebhostProcess>(root(),
			std::vector<std::pair<std::string, std::string>>{{"/kid-control", KIDCONTROL_PLUGIN},
				{"/demo", OVKDEMO_PLUGIN}},
			extraArgs);
		ASSERT_TRUE(host->ok()) << host->process().takeReport();
	}

	// Waits until talmord's kid-control service and webhost are on the
	// broker's bus, after it started again.
	void expectBothOnTheBus()
	{
		EXPECT_TRUE(wardex::test::eventually(
			[&] {
				auto served = servedNumbers();
				return served && std::count(served->begin(), served->end(), talmord::kKidControlService) == 1;
			},
			std::chrono::seconds(30), std::chrono::milliseconds(50)))
			<< talmord->log();
		EXPECT_TRUE(wardex::test::eventually(
			[&] { return host->process().log().find("bus: connection to courierd made again") != std::string::npos; },
			std::chrono::seconds(30), std::chrono::milliseconds(50)))
			<< host->process().log();
	}

	// The page for a client at source: body, then "|status|content type".
	CurlResult page(const std::string& source)
	{
		return host->curl("--interface " + source + " -w '|%{http_code}|%{content_type}'", "/kid-control");
	}

	// How often talmord was asked about the client at source.
	size_t queriesAbout(const std::string& source)
	{
		std::string log = talmord->log();
		std::string line = "kid-control: query about ::ffff:" + source + "\n";
		size_t count = 0;
		for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
			count++;
		return count;
	}

	wardex::test::Process* talmord = nullptr;
	std::unique_ptr<WebhostProcess> host;
};

TEST_F(KidControl, ShowsTheTemplateFilledForTheClient)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name% is %status%; %secs_left%s; 100%% %Name% %"));
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\tflags=paused\tpause-left=90\n"));
	CurlResult r = page("127.0.0.1");
	ASSERT_EQ(r.status, 0) << r.output;
	// talmord sets the end from its uptime and the page counts from webhost's
	// a moment later: a second may turn in between.
	EXPECT_TRUE(r.output == "<p>Kim is paused; 90s; 100% Name |200|text/html" ||
		r.output == "<p>Kim is paused; 89s; 100% Name |200|text/html")
		<< r.output;
}

TEST_F(KidControl, NameIsEscapedInThePage)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>Hello %name%</p>"));
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=<script>alert('kim')</script>\n"));
	CurlResult r = page("127.0.0.1");
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output, "<p>Hello &lt;script&gt;alert(&#39;kim&#39;)&lt;/script&gt;</p>|200|text/html");
}

TEST_F(KidControl, MissingOrEmptyTemplateGives404WithoutBody)
{
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\n"));
	EXPECT_EQ(page("127.0.0.1").output, "|404|");
	ASSERT_TRUE(root().writeFile(kTemplate, ""));
	EXPECT_EQ(page("127.0.0.1").output, "|404|");
}

TEST_F(KidControl, ATemplateCopiedOverWhileItIsServedLeavesTheHostUpAndEveryAnswerWhole)
{
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\n"));
	// A long version of many pages and a short one: a copy over the long one
	// empties it first, under a page that may be rendering from it.
	const std::string shortPath = root()("/short.html"), longPath = root()("/long.html");
	ASSERT_TRUE(root().writeFile("/short.html", "<p>%name%</p>"));
	ASSERT_TRUE(root().writeFile("/long.html", "<p>%name%" + std::string(256u << 10, 'x') + "</p>"));
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	std::atomic<bool> asking{true};
	std::atomic<int> copies{0};
	std::thread copier([&] {
		const auto over = std::filesystem::copy_options::overwrite_existing;
		while (asking) {
			std::filesystem::copy_file(longPath, root()(kTemplate), over);
			std::filesystem::copy_file(shortPath, root()(kTemplate), over);
			copies++;
		}
	});
	// Four clients, each asking 250 times on one connection kept open; each
	// answer ends in "\n|STATUS|\n", and curl stops at the first that breaks off.
	constexpr int kClients = 4, kAsked = 250;
	std::vector<std::future<CurlResult>> clients;
	for (int i = 0; i < kClients; i++)
		clients.push_back(std::async(std::launch::async, [this] {
			return host->curl("--fail-early -w '\n|%{http_code}|\n'",
				"/kid-control?n=[1-" + std::to_string(kAsked) + "]");
		}));
	std::vector<CurlResult> answers;
	for (auto& client : clients)
		answers.push_back(client.get());
	asking = false;
	copier.join();

	EXPECT_GT(copies, 0);
	EXPECT_TRUE(host->process().running()) << host->process().takeReport();
	size_t pages = 0, empty = 0, other = 0;
	for (const CurlResult& r : answers) {
		EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() - std::min<size_t>(r.output.size(), 200));
		for (size_t at = r.output.find("\n|"); at != std::string::npos; at = r.output.find("\n|", at + 1)) {
			std::string status = r.output.substr(at + 1, 5);
			// A page read while a copy was half done holds what was copied so
			// far, a whole answer all the same; one read while the file was
			// empty finds no template (404).
			pages += status == "|200|";
			empty += status == "|404|";
			other += status != "|200|" && status != "|404|";
		}
	}
	EXPECT_EQ(pages + empty, size_t(kClients * kAsked));
	EXPECT_EQ(other, 0u);
	EXPECT_GT(pages, 0u);
}

TEST_F(KidControl, AFifoAsTemplateGetsAnErrorPageAtOnceAndTheHostStillStops)
{
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\n"));
	std::filesystem::create_directories(root()("/home/web"));
	ASSERT_EQ(::mkfifo(root()(kTemplate).c_str(), 0644), 0);
	// Nobody ever writes to it: an open that waited would hold the page
	// until curl gives up.
	CurlResult r = host->curl("--max-time 20 -w '|%{http_code}|'", "/kid-control");
	EXPECT_EQ(r.output, "Kid-control: the page's template cannot be read: not a plain file\n|500|");
	EXPECT_EQ(host->process().stop(std::chrono::seconds(10)), 0) << "SIGTERM did not end webhost";
}

TEST_F(KidControl, ServiceErrorsEndInTheirHttpStatusAfterFiveAttempts)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	ASSERT_TRUE(root().writeFile(kAnswers,
		"127.0.0.2\terror=0xfe0006\n127.0.0.3\terror=0xfe0005\n127.0.0.4\terror=0xfe0004\n127.0.0.6\terror=0x1234\n"));
	struct Case {
		const char* source;
		const char* page;
	};
	const Case cases[] = {
		{"127.0.0.2", "Kid-control: no user assigned to this device\n|404|"},
		{"127.0.0.3", "Kid-control: internal error: device not found\n|500|"},
		{"127.0.0.4", "Kid-control is not enabled\n|503|"},
		{"127.0.0.5", "Kid-control knows nothing about your IP address\n|403|"},
		{"127.0.0.6", "Kid-control: unknown error\n|500|"},
	};
	// With the real pause of a second between attempts each takes a few
	// seconds: they run side by side, as browsers would.
	std::vector<std::future<CurlResult>> pages;
	for (const Case& c : cases)
		pages.push_back(std::async(std::launch::async, [this, &c] {
			return host->curl("--interface " + std::string(c.source) + " -w '|%{http_code}|'", "/kid-control");
		}));
	for (size_t i = 0; i < std::size(cases); i++) {
		CurlResult r = pages[i].get();
		EXPECT_EQ(r.output, cases[i].page) << cases[i].source;
	}
	// Each page asked five times before giving up, but an address the
	// service does not know is a definite answer: asked once.
	for (const Case& c : cases)
		EXPECT_EQ(queriesAbout(c.source), std::string(c.source) == "127.0.0.5" ? 1u : 5u) << c.source;
}

TEST_F(KidControl, UnknownAndFailingClientsDoNotStallOtherServlets)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	std::string answers;
	for (int i = 1; i <= 20; i++)
		answers += "127.0.2." + std::to_string(i) + "\terror=0xfe0005\n";
	ASSERT_TRUE(root().writeFile(kAnswers, answers));
	// 20 addresses it does not know and 20 whose answer is an error worth
	// trying again, all at once.
	std::vector<std::future<CurlResult>> pages;
	for (int i = 1; i <= 20; i++)
		for (const char* net : {"127.0.1.", "127.0.2."})
			pages.push_back(
				std::async(std::launch::async, [this, source = net + std::to_string(i)] { return page(source); }));
	// Once talmord has been asked about every client, each page is in a
	// servlet or parked for its next try; the demo is then answered while
	// the failing pages still wait for theirs.
	auto allAsked = [&] {
		for (int i = 1; i <= 20; i++)
			for (const char* net : {"127.0.1.", "127.0.2."})
				if (queriesAbout(net + std::to_string(i)) == 0)
					return false;
		return true;
	};
	ASSERT_TRUE(wardex::test::eventually(allAsked, std::chrono::seconds(60), std::chrono::milliseconds(50)))
		<< talmord->log();
	CurlResult demo = host->curl("-w '|%{http_code}'", "/demo");
	size_t pending = 0;
	for (auto& p : pages)
		pending += p.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
	EXPECT_EQ(demo.status, 0) << demo.output;
	EXPECT_NE(demo.output.find("|200"), std::string::npos) << demo.output;
	// Held workers would keep the demo waiting until every page was answered.
	EXPECT_GT(pending, 0u) << "the demo waited for the kid-control pages";
	size_t unknown = 0, failing = 0;
	for (auto& p : pages) {
		CurlResult r = p.get();
		unknown += r.output == "Kid-control knows nothing about your IP address\n|403|text/plain; charset=utf-8";
		failing += r.output == "Kid-control: internal error: device not found\n|500|text/plain; charset=utf-8";
	}
	EXPECT_EQ(unknown, 20u);
	EXPECT_EQ(failing, 20u);
}

TEST_F(KidControl, PagesWaitingToTryAgainDoNotFillTheQueueOfOthers)
{
	// A queue of two for new requests, and six pages parked for their next
	// attempt: counted with new requests, they would turn the demo away.
	startHost({"--max-queue", "2"});
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	std::string answers;
	for (int i = 1; i <= 6; i++)
		answers += "127.0.3." + std::to_string(i) + "\terror=0xfe0005\n";
	ASSERT_TRUE(root().writeFile(kAnswers, answers));
	// One after the other, so that new requests never wait two at a time.
	std::vector<std::future<CurlResult>> pages;
	for (int i = 1; i <= 6; i++) {
		std::string source = "127.0.3." + std::to_string(i);
		pages.push_back(std::async(std::launch::async, [this, source] { return page(source); }));
		// A page refused at once ends before its address is asked about.
		wardex::test::eventually(
			[&] {
				return queriesAbout(source) > 0 ||
					pages.back().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
			},
			std::chrono::seconds(60));
		ASSERT_GT(queriesAbout(source), 0u) << source << " was not asked about: " << pages.back().get().output;
	}
	CurlResult demo = host->curl("-w '|%{http_code}'", "/demo");
	size_t pending = 0;
	for (auto& p : pages)
		pending += p.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
	EXPECT_NE(demo.output.find("|200"), std::string::npos) << demo.output;
	EXPECT_GT(pending, 0u) << "the demo came after the kid-control pages";
	for (auto& p : pages)
		EXPECT_EQ(p.get().output, "Kid-control: internal error: device not found\n|500|text/plain; charset=utf-8");
}

TEST_F(KidControl, ABrokenStandInLineIsRefusedNotShownAsForever)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%: %secs_left%</p>"));
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\tleft=soon\n"));
	CurlResult r = page("127.0.0.1");
	EXPECT_EQ(r.output, "Kid-control knows nothing about your IP address\n|403|text/plain; charset=utf-8");
	EXPECT_NE(talmord->log().find("kid-control: refused the line of 127.0.0.1: the item \"left=soon\" does not read"),
		std::string::npos)
		<< talmord->log();
}

TEST_F(KidControl, ThePageIsServedAgainOnceTheBrokerIsBack)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\n"));
	ASSERT_EQ(page("127.0.0.1").output, "<p>Kim</p>|200|text/html");

	restartBroker();
	ASSERT_FALSE(HasFatalFailure());
	expectBothOnTheBus();
	EXPECT_EQ(page("127.0.0.1").output, "<p>Kim</p>|200|text/html");
	EXPECT_TRUE(host->process().running()) << host->process().takeReport();
}

TEST_F(KidControl, AHostStartedBeforeTheBrokerServesThePageOnceItRuns)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	ASSERT_TRUE(root().writeFile(kAnswers, "127.0.0.1\tname=Kim\n"));
	killBroker();
	ASSERT_FALSE(HasFatalFailure());
	startHost({});
	ASSERT_FALSE(HasFatalFailure());

	startBroker();
	ASSERT_FALSE(HasFatalFailure());
	expectBothOnTheBus();
	EXPECT_EQ(page("127.0.0.1").output, "<p>Kim</p>|200|text/html");
}

TEST_F(KidControl, NoAnswersFileMeansKidControlIsOff)
{
	ASSERT_TRUE(root().writeFile(kTemplate, "<p>%name%</p>"));
	CurlResult r = host->curl("-w '|%{http_code}|'", "/kid-control");
	EXPECT_EQ(r.output, "Kid-control is not enabled\n|503|");
}

}  // namespace
