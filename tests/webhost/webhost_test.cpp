// webhost end to end: the program with the probe plug-in mounted, asked
// through curl over loopback as a browser would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_root.h"
#include "tests/webhost/webhost_process.h"

namespace {

using wardex::test::CurlResult;
using wardex::test::WebhostProcess;

class Webhost : public ::testing::Test {
protected:
	void SetUp() override { start({}); }

	void start(const std::vector<std::string>& extraArgs)
	{
		host.reset();
		host = std::make_unique<WebhostProcess>(root,
			std::vector<std::pair<std::string, std::string>>{{"/probe", PROBE_PLUGIN}}, extraArgs);
		ASSERT_TRUE(host->ok()) << host->process().takeReport();
	}

	// curl's output with "|<status code>" appended.
	std::string fetch(const std::string& arguments, const std::string& path)
	{
		CurlResult r = host->curl("-w '|%{http_code}' " + arguments, path);
		EXPECT_EQ(r.status, 0) << r.output;
		return r.output;
	}

	wardex::test::TestRoot root;
	std::unique_ptr<WebhostProcess> host;
};

TEST_F(Webhost, ServletSeesPathRelativePathQueryCookieAndRemoteAddress)
{
	std::string port = host->url("").substr(std::string("http://").size());
	EXPECT_EQ(fetch("-b OVKSESSION=42", "/probe/a%20b/c?x=1&y=%41"),
		"method=1\npath=/probe/a b/c\nrelative=/a b/c\nquery=x=1&y=%41\ncookie=OVKSESSION=42\n"
		"remote=::ffff:127.0.0.1\nhost=" +
			port + "\n|200");
	EXPECT_EQ(fetch("", "/probe"),
		"method=1\npath=/probe\nrelative=none\nquery=\ncookie=none\nremote=::ffff:127.0.0.1\nhost=" + port + "\n|200");
}

TEST_F(Webhost, StatusesTheHostDecides)
{
	struct Case {
		const char* arguments;
		const char* path;
		const char* expected;
	};
	const Case cases[] = {
		{"", "/elsewhere", "|404"},           // no mount covers it
		{"", "/probes", "|404"},              // a longer name is not below the prefix
		{"--path-as-is", "/probe/../x", ""},  // dot segment: refused (body checked below)
		{"", "/probe/nothing", "|404"},       // the servlet wrote nothing: empty 404
		{"", "/probe/throw", "Internal Server Error\n|500"},
		{"-X PUT", "/probe/x", "Method Not Allowed\n|405"},
		{"", "/probe/file?path=/nonexistent", "|404"},
	};
	for (const Case& c : cases) {
		std::string out = fetch(c.arguments, c.path);
		if (std::string(c.path).find("..") != std::string::npos)
			EXPECT_EQ(out.substr(out.size() - 4), "|400") << out;
		else
			EXPECT_EQ(out, c.expected) << c.path;
	}
}

TEST_F(Webhost, SendsAFileTheServletNames)
{
	ASSERT_TRUE(root.writeFile("/home/web/page.txt", "file body\n"));
	EXPECT_EQ(fetch("", "/probe/file?path=" + root("/home/web/page.txt")), "file body\n|200");
}

TEST_F(Webhost, HeadAnswersAsGetWithoutBody)
{
	CurlResult get = host->curl("", "/probe/x");
	CurlResult head = host->curl("-I -w '|%{http_code}|%{size_download}'", "/probe/x");
	ASSERT_EQ(head.status, 0) << head.output;
	EXPECT_NE(head.output.find("|200|0"), std::string::npos) << head.output;
	EXPECT_NE(head.output.find("Content-Length: " + std::to_string(get.output.size()) + "\r\n"), std::string::npos)
		<< head.output;
}

TEST_F(Webhost, PostBodyIsReadUpToTheServletsLimit)
{
	EXPECT_EQ(fetch("--data-binary abcdef", "/probe/body?limit=4"), "read=abcd\nwhole=0\n|200");
	EXPECT_EQ(fetch("--data-binary abcdef", "/probe/body?limit=6"), "read=abcdef\nwhole=1\n|200");
	EXPECT_EQ(fetch("--data-binary ''", "/probe/body?limit=6"), "read=\nwhole=1\n|200");
}

TEST_F(Webhost, ConnectionStaysOpenAfterAnUnreadOrLongBody)
{
	ASSERT_TRUE(root.writeFile("/tmp/long-body", std::string(200000, 'x')));
	struct Case {
		std::string first;  // the first transfer's body and path
		std::string shown;  // what it answers
	};
	const Case cases[] = {
		{"--data-binary unread-body " + host->url("/probe/ignore"), "ignored\n"},
		{"--data-binary @" + root("/tmp/long-body") + " " + host->url("/probe/body?limit=3"), "read=xxx\nwhole=0\n"},
	};
	for (const Case& c : cases) {
		// Two transfers on one curl: the second reuses the connection (no new connect).
		CurlResult r = host->curl("-w '%{http_code} %{num_connects}\\n' " + c.first +
				" --next -w '%{http_code} %{num_connects}\\n'",
			"/probe/nothing");
		ASSERT_EQ(r.status, 0) << r.output;
		EXPECT_EQ(r.output, c.shown + "200 1\n404 0\n") << c.first;
	}
}

TEST_F(Webhost, BodyAboveTheHostLimitIsCutAndRefused)
{
	start({"--max-body", "1000"});
	ASSERT_TRUE(root.writeFile("/tmp/long-body", std::string(5000, 'x')));
	CurlResult r = host->curl("-w '%{http_code} %{num_connects}\\n' --data-binary @" + root("/tmp/long-body") + " " +
			host->url("/probe/body?limit=9000") + " --next -w '%{http_code} %{num_connects}\\n' --data-binary short",
		"/probe/body?limit=9000");
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output, "Request body too large\n413 1\nread=short\nwhole=1\n200 0\n");
}

TEST_F(Webhost, HeaderValueWithLineBreakIsRefused)
{
	CurlResult bad = host->curl("-i", "/probe/header?value=a%0d%0aSet-Cookie:%20forged=1");
	ASSERT_EQ(bad.status, 0) << bad.output;
	EXPECT_NE(bad.output.find("added=0"), std::string::npos) << bad.output;
	EXPECT_EQ(bad.output.find("forged"), std::string::npos) << bad.output;
	EXPECT_EQ(bad.output.find("X-Echo"), std::string::npos) << bad.output;

	CurlResult good = host->curl("-i", "/probe/header?value=plain%20text");
	EXPECT_NE(good.output.find("X-Echo: plain text\r\n"), std::string::npos) << good.output;
	EXPECT_NE(good.output.find("added=1"), std::string::npos) << good.output;
}

TEST_F(Webhost, WatcherAndTimersRunOnTheLooperThread)
{
	EXPECT_EQ(fetch("", "/probe/timer"),
		"reply-error=0\nwatcher-on-looper=1\ntimer-fired=1\ntimer-on-looper=1\nrequest-on-looper=0\n|200");
}

TEST_F(Webhost, ConcurrentRequestsRunTogetherOnThePool)
{
	// Each request waits until both are inside the servlet: one at a time,
	// neither would see the other.
	CurlResult r = host->curl("--parallel --parallel-immediate " + host->url("/probe/together?n=2"),
		"/probe/together?n=2");
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output, "together\ntogether\n");
}

}  // namespace
