// webhost end to end: the program with the probe plug-in mounted, asked
// through curl over loopback as a browser would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/webhost/head_gate.h"
#include "tests/support/log_files.h"
#include "tests/support/process.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"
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

// The files its options name: plain files, never a link at the last part,
// never waited on, the config read within its bound. A good config beside.
TEST(WebhostOptions, FilesTheOptionsNameArePlainFilesReadWithinABoundAndNeverLinks)
{
	wardex::test::TestRoot root;
	ASSERT_TRUE(root.writeFile("/etc/mounts", std::string("/probe ") + PROBE_PLUGIN + "\n"));
	ASSERT_TRUE(root.writeFile("/etc/large", std::string((1u << 20) + 1, '#')));
	ASSERT_TRUE(root.writeFile("/outside", "kept"));
	ASSERT_EQ(::mkfifo(root("/etc/fifo").c_str(), 0644), 0);
	std::filesystem::create_symlink(root("/etc/mounts"), root("/etc/link"));
	std::filesystem::create_symlink(root("/outside"), root("/port-link"));
	struct Case {
		std::vector<std::string> args;
		int exit;
		std::string says;
	} cases[] = {
		{{"--config", "/dev/zero"}, 2, "cannot read /dev/zero: not a plain file"},  // no end to read
		{{"--config", root("/etc/fifo")}, 2, "cannot read " + root("/etc/fifo") + ": not a plain file"},  // no writer
		{{"--config", root("/etc/link")}, 2, "cannot read " + root("/etc/link") + ": a symbolic link"},
		{{"--config", root("/etc/large")}, 2, "cannot read " + root("/etc/large") + ": larger than 1048576 bytes"},
		{{"--config", root("/etc/mounts"), "--port-file", root("/port-link")}, 1,
			"cannot write " + root("/port-link") + ": a symbolic link"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.says);
		wardex::test::Process host(WEBHOST_BIN, c.args, root.path());
		ASSERT_TRUE(host.wait(std::chrono::seconds(20))) << "still running";
		EXPECT_EQ(host.exitStatus(), c.exit);
		EXPECT_NE(host.log().find(c.says), std::string::npos) << host.log();
	}
	EXPECT_EQ(wardex::test::fileText(root("/outside")), "kept") << "the port was written through the link";
}

}  // namespace

// --- replies the servlet shapes, and clients that try to take the host ---

namespace {

// The status line of the reply to path, asked with curl -i.
std::string statusLine(const WebhostProcess& host, const std::string& path)
{
	CurlResult r = host.curl("-i", path);
	return r.output.substr(0, r.output.find("\r\n"));
}

// A TCP connection to the host from a chosen loopback address.
class RawClient {
public:
	RawClient(const std::string& from, uint16_t port)
	{
		fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in local{};
		local.sin_family = AF_INET;
		inet_pton(AF_INET, from.c_str(), &local.sin_addr);
		sockaddr_in remote{};
		remote.sin_family = AF_INET;
		remote.sin_port = htons(port);
		inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
		if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
			::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
			close();
		}
	}
	~RawClient() { close(); }
	RawClient(const RawClient&) = delete;
	RawClient& operator=(const RawClient&) = delete;

	bool ok() const { return fd_ >= 0; }
	int fd() const { return fd_; }
	// All of bytes, or false.
	bool send(const std::string& bytes)
	{
		for (size_t sent = 0; ok() && sent < bytes.size();) {
			ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			sent += size_t(n);
		}
		return ok();
	}
	// Everything the host sends until it closes the connection.
	std::string receiveAll()
	{
		std::string got;
		char buffer[4096];
		pollfd p{fd_, POLLIN, 0};
		while (ok() && ::poll(&p, 1, 60000) > 0) {
			ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
			if (n <= 0)
				break;
			got.append(buffer, size_t(n));
		}
		return got;
	}
	// Whether the host has closed (or reset) the connection.
	bool closedByHost()
	{
		if (!ok())
			return true;
		pollfd p{fd_, POLLIN, 0};
		if (::poll(&p, 1, 0) <= 0)
			return false;
		char c;
		return ::recv(fd_, &c, 1, MSG_DONTWAIT) <= 0;
	}
	void close()
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = -1;
	}

private:
	int fd_ = -1;
};

uint16_t portOf(const WebhostProcess& host)
{
	std::string url = host.url("");
	return uint16_t(std::stoi(url.substr(url.rfind(':') + 1)));
}

using SlowFlood = std::vector<std::unique_ptr<RawClient>>;

// perAddress connections from each address, each with a request begun and
// never finished.
SlowFlood slowFlood(const WebhostProcess& host, const std::vector<std::string>& addresses, int perAddress)
{
	SlowFlood flood;
	for (const std::string& address : addresses) {
		for (int i = 0; i < perAddress; i++) {
			flood.push_back(std::make_unique<RawClient>(address, portOf(host)));
			flood.back()->send("GET /probe/x HTTP/1.1\r\n");
		}
	}
	return flood;
}

// How many connections of the flood the host has not closed.
size_t stillOpen(SlowFlood& flood)
{
	size_t open = 0;
	for (auto& client : flood)
		open += !client->closedByHost();
	return open;
}

// The test's own open-file limit raised for a flood of connections; false
// when the system does not allow as many.
bool allowOpenFiles(rlim_t wanted)
{
	rlimit files{};
	getrlimit(RLIMIT_NOFILE, &files);
	files.rlim_cur = std::min<rlim_t>(files.rlim_max, wanted);
	setrlimit(RLIMIT_NOFILE, &files);
	return files.rlim_cur >= wanted;
}

}  // namespace

TEST_F(Webhost, StatusLineCarriesTheServletsReasonPhraseWhenItIsSafe)
{
	struct Case {
		const char* query;
		const char* line;
	};
	const Case cases[] = {
		{"code=400&text=Session%20Expired", "HTTP/1.1 400 Session Expired"},
		{"code=503&text=Too%20Many%20Sessions", "HTTP/1.1 503 Too Many Sessions"},
		{"code=400&text=", "HTTP/1.1 400 Bad Request"},
		{"code=400&text=Bad%0d%0aSet-Cookie:%20forged=1", "HTTP/1.1 400 Bad Request"},
		{"code=400&text=caf%C3%A9", "HTTP/1.1 400 Bad Request"},
		{"code=200&text=OK", "HTTP/1.1 200 OK"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(statusLine(*host, "/probe/status?" + std::string(c.query)), c.line) << c.query;
	// The body and headers still come with it.
	CurlResult r = host->curl("-i", "/probe/status?code=400&text=Session%20Expired");
	EXPECT_NE(r.output.find("\r\nContent-Length: 7\r\n"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.substr(r.output.size() - 7), "status\n");
	EXPECT_EQ(r.output.find("forged"), std::string::npos);
}

TEST_F(Webhost, AServletRetriesWithoutHoldingAWorker)
{
	start({"--workers", "1"});
	const std::string mark = root("/retry-attempts");
	auto attempts = [&] { return wardex::test::fileText(mark); };
	auto retried = std::async(std::launch::async,
		[&] { return fetch("", "/probe/retry?attempts=3&ms=1500&mark=" + mark); });
	// Once the first attempt has run, the retry is parked: the only worker is
	// free, and a short request is answered while the retry still waits.
	ASSERT_TRUE(wardex::test::eventually([&] { return !attempts().empty(); }, std::chrono::seconds(60)));
	EXPECT_EQ(fetch("", "/probe/sleep?ms=0"), "slept\n|200");
	EXPECT_NE(attempts().find("attempt 1\n"), std::string::npos);
	EXPECT_EQ(attempts().find("attempt 3"), std::string::npos) << "the retry was not parked when the short reply came";
	EXPECT_EQ(retried.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
	EXPECT_EQ(retried.get(), "attempt=3\n|200");
	EXPECT_EQ(attempts(), "attempt 1\nattempt 2\nattempt 3\n");
}

TEST_F(Webhost, AFullQueueIsAnswered503)
{
	start({"--workers", "1", "--max-queue", "1"});
	std::vector<std::future<std::string>> replies;
	for (int i = 0; i < 4; i++)
		replies.push_back(std::async(std::launch::async, [&] { return fetch("", "/probe/sleep?ms=1500"); }));
	int refused = 0, served = 0;
	for (auto& reply : replies) {
		std::string out = reply.get();
		refused += out == "Service Unavailable\n|503";
		served += out == "slept\n|200";
	}
	EXPECT_GE(refused, 1);
	EXPECT_GE(served, 1);
	EXPECT_EQ(refused + served, 4);
}

TEST_F(Webhost, OneClientsIdleConnectionsDoNotLockOthersOut)
{
	// More connections than the host could ever hold, all from 127.0.0.2.
	ASSERT_TRUE(allowOpenFiles(4096)) << "the flood needs more open files";
	start({});
	SlowFlood flood = slowFlood(*host, {"127.0.0.2"}, 1100);
	CurlResult other = host->curl("--max-time 10 -w '|%{http_code}'", "/probe/x");
	EXPECT_EQ(other.status, 0) << other.output;
	EXPECT_NE(other.output.find("remote=::ffff:127.0.0.1"), std::string::npos) << other.output;
	EXPECT_LE(stillOpen(flood), 32u + 16u) << "connections of 127.0.0.2 the host kept";
	EXPECT_NE(host->process().log().find("one address holds 32 connections at most: refused another from 127.0.0.2"),
		std::string::npos)
		<< host->process().log();
}

TEST_F(Webhost, TrickledHeadersDoNotExtendTheRequestsTime)
{
	start({"--request-time", "2"});
	RawClient slow("127.0.0.2", portOf(*host));
	ASSERT_TRUE(slow.send("GET /probe/x HTTP/1.1\r\nX-Slow: "));
	auto started = std::chrono::steady_clock::now();
	bool closed = false;
	// A byte every 200 ms: the idle time-out alone would never end it.
	while (!closed && std::chrono::steady_clock::now() - started < std::chrono::seconds(12)) {
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		closed = !slow.send("a") || slow.closedByHost();
	}
	EXPECT_TRUE(closed);
	// Turning the client away is a bound like the others: the log says so.
	EXPECT_TRUE(wardex::test::eventually(
		[&] {
			return host->process().log().find("request not whole within 2 s: closed a connection from 127.0.0.2") !=
				std::string::npos;
		},
		std::chrono::seconds(10), std::chrono::milliseconds(50)))
		<< host->process().log();
	// A request that arrives in time is served as before.
	EXPECT_EQ(fetch("", "/probe/sleep?ms=0"), "slept\n|200");
}

// Each is answered at once and alone: a refused request's connection closes,
// so nothing hidden in its body is served as a request of its own.
TEST_F(Webhost, RequestsHttp11RefusesAreAnsweredAtOnceAndClosed)
{
	struct Case {
		const char* name;
		std::string request;
		std::string reply;  // the status line, then a piece of the body
	};
	const std::string close = "Connection: close\r\n";
	const Case cases[] = {
		{"two lengths",
			"POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
			"HTTP/1.1 400 Bad Request|two different Content-Length fields"},
		{"no host", "GET /probe/x HTTP/1.1\r\n" + close + "\r\n", "HTTP/1.1 400 Bad Request|no Host field"},
		{"two hosts", "GET /probe/x HTTP/1.1\r\nHost: a\r\nHost: b\r\n" + close + "\r\n",
			"HTTP/1.1 400 Bad Request|more than one Host field"},
		{"a length and chunked, a request hidden in the body",
			"POST /probe/body?limit=99 HTTP/1.1\r\nHost: h\r\nContent-Length: 40\r\nTransfer-Encoding: chunked\r\n\r\n"
			"0\r\n\r\nGET /probe/x HTTP/1.1\r\nHost: h\r\n\r\n",
			"HTTP/1.1 400 Bad Request|both Content-Length and Transfer-Encoding"},
		{"two codings",
			"POST /probe/body?limit=99 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
			"chunked\r\n\r\n0\r\n\r\n",
			"HTTP/1.1 400 Bad Request|more than one Transfer-Encoding field"},
		{"a coding the host does not read", "POST /probe/body HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
			"HTTP/1.1 501 Not Implemented|transfer coding gzip not implemented"},
		// What HTTP allows still reaches the servlet.
		{"one length twice",
			"POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 3\r\n" + close +
				"\r\nabc",
			"HTTP/1.1 200 OK|read=abc\n"},
		{"HTTP/1.0 without host", "GET /probe/x HTTP/1.0\r\n\r\n", " 200 OK|remote=::ffff:127.0.0.1\n"},
	};
	for (const Case& c : cases) {
		RawClient client("127.0.0.1", portOf(*host));
		ASSERT_TRUE(client.send(c.request)) << c.name;
		std::string reply = client.receiveAll();
		std::string line = reply.substr(0, reply.find("\r\n"));
		std::string expectedLine = c.reply.substr(0, c.reply.find('|'));
		if (expectedLine.front() == ' ')
			EXPECT_NE(line.find(expectedLine), std::string::npos) << c.name << ": " << reply;
		else
			EXPECT_EQ(line, expectedLine) << c.name << ": " << reply;
		EXPECT_NE(reply.find(c.reply.substr(c.reply.find('|') + 1)), std::string::npos) << c.name << ": " << reply;
		EXPECT_EQ(reply.find("HTTP/1.", 1), std::string::npos) << c.name << ": more than one reply: " << reply;
	}
}

// A client that waits to be asked for its body (Expect: 100-continue) and
// declares more than the host keeps is told so at once: one reply, 413, no
// "100 Continue" before it, and the connection closed without the body.
TEST_F(Webhost, ABodyTooLargeIsRefusedBeforeTheClientIsAskedForIt)
{
	start({"--max-body", "1000"});
	for (const char* length : {"1001", "1000000000", "18446744073709551615"}) {
		RawClient client("127.0.0.1", portOf(*host));
		ASSERT_TRUE(client.send(std::string("POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Length: ") +
			length + "\r\nExpect: 100-continue\r\n\r\n"))
			<< length;
		std::string reply = client.receiveAll();
		EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 413 Content Too Large") << length << ": " << reply;
		EXPECT_EQ(reply.find("HTTP/1.", 1), std::string::npos) << length << ": more than one reply: " << reply;
		EXPECT_NE(reply.find("\r\n\r\nRequest body too large\n"), std::string::npos) << length << ": " << reply;
	}
}

namespace {

// A figure of /proc/PID/status in KiB ("VmHWM", "VmRSS"); 0 when unreadable.
uint64_t statusKiB(pid_t pid, const std::string& field)
{
	std::string status = wardex::test::fileText("/proc/" + std::to_string(pid) + "/status");
	size_t at = status.find("\n" + field + ":");
	return at == std::string::npos ? 0 : std::stoull(status.substr(at + field.size() + 2));
}

}  // namespace

// What a body holds is charged to its client address and to the total
// before it is taken: 80 clients from 10 addresses that send all of
// a body of nearly 1 MiB but its last byte cost the host about the budget,
// another address is served meanwhile, the bodies that found no room are
// answered 503 once they end, and the memory goes back after them.
TEST_F(Webhost, BodiesStillArrivingStayWithinTheirBudget)
{
	constexpr size_t kBody = 1000000;
	constexpr uint64_t kBudgetKiB = 16 << 10, kPerAddress = 4;  // the defaults: 16 MiB, 4 MiB from one address
	constexpr int kAddresses = 10, kPerAddressSenders = 8;
	const pid_t pid = host->process().pid();
	ASSERT_EQ(fetch("", "/probe/x").substr(0, 7), "method=");
	const uint64_t before = statusKiB(pid, "VmHWM"), residentBefore = statusKiB(pid, "VmRSS");
	std::vector<std::pair<int, std::unique_ptr<RawClient>>> senders;
	for (int a = 1; a <= kAddresses; a++)
		for (int i = 0; i < kPerAddressSenders; i++) {
			auto client = std::make_unique<RawClient>("127.0.2." + std::to_string(a), portOf(*host));
			ASSERT_TRUE(client->send("POST /probe/body?limit=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
									 "Content-Length: " +
				std::to_string(kBody) + "\r\n\r\n" + std::string(kBody - 1, 'b')));
			senders.emplace_back(a, std::move(client));
		}
	CurlResult other = host->curl("--interface 127.0.0.250 --max-time 20 -w '|%{http_code}'", "/probe/x");
	EXPECT_NE(other.output.find("remote=::ffff:127.0.0.250\n"), std::string::npos) << other.output;

	std::map<int, int> served;
	int refused = 0;
	for (auto& [address, client] : senders) {
		ASSERT_TRUE(client->send("b"));
		std::string reply = client->receiveAll();
		if (reply.find("\r\n\r\nread=b\nwhole=0\n") != std::string::npos)
			served[address]++;
		else if (reply.find("\r\n\r\nService Unavailable: too many request bodies are held\n") != std::string::npos)
			refused++;
		else
			ADD_FAILURE() << "unexpected reply from 127.0.2." << address << ": " << reply.substr(0, 300);
	}
	const uint64_t peak = statusKiB(pid, "VmHWM");
	uint64_t resident = 0;
	bool givenBack = wardex::test::eventually([&] {
		resident = statusKiB(pid, "VmRSS");
		return resident <= residentBefore + (6 << 10);
	});
	std::cout << "webhost KiB: peak before " << before << ", after the bodies " << peak << "; resident before "
			  << residentBefore << ", after " << resident << "; refused " << refused << "\n";

	// The margin holds the host's own buffers around the bodies, which a busy
	// machine's scheduling makes larger or smaller from run to run.
	EXPECT_LE(peak - before, kBudgetKiB + (12 << 10)) << "bodies held beyond the budget";
	EXPECT_GE(refused, 1);
	int servedInAll = 0;
	for (const auto& [address, count] : served) {
		EXPECT_LE(count, int(kPerAddress)) << "127.0.2." << address << " held more than its share";
		servedInAll += count;
	}
	EXPECT_LE(servedInAll, int(kBudgetKiB >> 10));
	EXPECT_EQ(servedInAll + refused, kAddresses * kPerAddressSenders);
	EXPECT_TRUE(givenBack) << "kept " << resident - residentBefore << " KiB after the bodies went";
	EXPECT_NE(host->process().log().find("request bodies hold "), std::string::npos);
}

// Bodies still arriving from many connections hold their buffers; when most
// of the clients close before their bodies end, what the budget held falls
// at once and the host gives the pages back, though the bodies still coming
// hold theirs among them: its resident size returns to within a few MiB of
// where it was plus what the rest still hold.
TEST_F(Webhost, BodiesAbandonedMidWayGiveTheirMemoryBack)
{
	constexpr size_t kBody = 1000000, kSent = 900000;
	constexpr int kAddresses = 4, kPerAddressSenders = 4;  // within the defaults: 4 MiB an address, 16 in all
	constexpr size_t kStaying = 2;                         // the last to come, still sending
	const pid_t pid = host->process().pid();
	ASSERT_EQ(fetch("", "/probe/x").substr(0, 7), "method=");
	// A body taken whole first: the allocator, which maps the first large
	// buffers apart, keeps the later ones in its heap once one has gone.
	{
		RawClient first("127.0.3.9", portOf(*host));
		ASSERT_TRUE(first.send("POST /probe/body?limit=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
							   "Content-Length: " +
			std::to_string(kBody) + "\r\n\r\n" + std::string(kBody, 'b')));
		ASSERT_NE(first.receiveAll().find("\r\n\r\nread=b\n"), std::string::npos);
	}
	const uint64_t residentBefore = statusKiB(pid, "VmRSS");
	std::vector<std::unique_ptr<RawClient>> senders;
	for (int a = 1; a <= kAddresses; a++)
		for (int i = 0; i < kPerAddressSenders; i++) {
			auto client = std::make_unique<RawClient>("127.0.3." + std::to_string(a), portOf(*host));
			ASSERT_TRUE(client->send("POST /probe/body?limit=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
									 "Content-Length: " +
				std::to_string(kBody) + "\r\n\r\n" + std::string(kSent, 'b')));
			senders.push_back(std::move(client));
		}
	// The host has taken most of what was sent before the clients go.
	const uint64_t heldKiB = uint64_t(senders.size()) * kSent / 1024;
	uint64_t resident = 0;
	ASSERT_TRUE(wardex::test::eventually([&] {
		resident = statusKiB(pid, "VmRSS");
		return resident >= residentBefore + heldKiB * 3 / 4;
	})) << "resident "
		<< resident << " KiB, " << residentBefore << " before";
	const uint64_t filled = resident;
	senders.erase(senders.begin(), senders.end() - kStaying);
	// What the staying bodies hold at most: their buffers, doubled as they grew.
	const uint64_t stayingKiB = kStaying * 2 * kBody / 1024;
	bool givenBack = wardex::test::eventually([&] {
		resident = statusKiB(pid, "VmRSS");
		return resident <= residentBefore + stayingKiB + (6 << 10);
	});
	std::cout << "webhost KiB: resident before " << residentBefore << ", with the bodies " << filled
			  << ", after most closed " << resident << "\n";
	EXPECT_TRUE(givenBack) << "kept " << resident - residentBefore << " KiB after the bodies were dropped";
	// The host serves on, and the staying bodies end as any do.
	EXPECT_EQ(fetch("", "/probe/x").substr(0, 7), "method=");
	for (auto& client : senders) {
		ASSERT_TRUE(client->send(std::string(kBody - kSent, 'b')));
		EXPECT_NE(client->receiveAll().find("\r\n\r\nread=b\nwhole=0\n"), std::string::npos);
	}
}

namespace {

// Whether the host has sent anything on client's connection yet.
bool answered(const RawClient& client)
{
	pollfd p{client.fd(), POLLIN, 0};
	return client.ok() && ::poll(&p, 1, 0) > 0;
}

}  // namespace

// One client address runs on at most half of the workers: its slow
// requests wait behind its own, and another address's request finds a free
// worker and is answered before any of them ends.
TEST_F(Webhost, OneAddressHoldsAtMostAShareOfTheWorkers)
{
	constexpr int kSlow = 12;
	std::vector<std::unique_ptr<RawClient>> slow;
	for (int i = 0; i < kSlow; i++) {
		slow.push_back(std::make_unique<RawClient>("127.0.0.2", portOf(*host)));
		ASSERT_TRUE(slow.back()->send("GET /probe/sleep?ms=6000 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
	}
	RawClient other("127.0.0.3", portOf(*host));
	ASSERT_TRUE(other.send("GET /probe/x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
	std::string reply = other.receiveAll();
	EXPECT_NE(reply.find("remote=::ffff:127.0.0.3\n"), std::string::npos) << reply;
	int slowAnswered = 0;
	for (const auto& client : slow)
		slowAnswered += answered(*client);
	EXPECT_EQ(slowAnswered, 0) << "the other address waited for a worker of 127.0.0.2's";
}

TEST_F(Webhost, SlowConnectionsFromManyAddressesLeaveRoomForANewcomer)
{
	ASSERT_TRUE(allowOpenFiles(4096)) << "the flood needs more open files";
	start({});
	// 40 addresses with 30 connections each: under the limit of one
	// address, over the table's 1000 in all; each has begun its request
	// and sends no more.
	std::vector<std::string> addresses;
	for (int i = 1; i <= 40; i++)
		addresses.push_back("127.0.1." + std::to_string(i));
	SlowFlood flood = slowFlood(*host, addresses, 30);
	CurlResult fresh = host->curl("--interface 127.0.0.250 --max-time 20 -w '|%{http_code}'", "/probe/x");
	EXPECT_EQ(fresh.status, 0) << fresh.output;
	EXPECT_NE(fresh.output.find("remote=::ffff:127.0.0.250\n"), std::string::npos) << fresh.output;
	// The flood was still there when the newcomer was served: room was made,
	// not waited for.
	EXPECT_GT(stillOpen(flood), 900u);
	EXPECT_NE(host->process().log().find("connection table full (1000 connections): closed the oldest connection "
										 "still waiting for its request, from 127.0.1.1"),
		std::string::npos)
		<< host->process().log();
}

namespace {

// How many status lines are in what the host sent (the probe's bodies hold
// none).
size_t statusLines(const std::string& reply)
{
	size_t count = 0;
	for (size_t at = reply.find("HTTP/1."); at != std::string::npos; at = reply.find("HTTP/1.", at + 1))
		count++;
	return count;
}

}  // namespace

// A length the host cannot read as a number leaves the end of the body, and
// so the start of the next request, unknown: the host answers once, says it
// closes, and closes. A length it can read is served as always.
TEST_F(Webhost, AContentLengthThatIsNoPlainNumberIsRefusedOnceAndTheConnectionClosed)
{
	struct Case {
		const char* field;  // the Content-Length field line
		const char* line;   // the status line expected; empty: served
	};
	const char* const refused = "HTTP/1.1 400 Bad Request";
	const Case cases[] = {
		{"Content-Length: +54", refused},
		{"Content-Length: 54, 54", refused},
		{"Content-Length: 0x36", refused},
		{"Content-Length: 5\t4", refused},
		{"Content-Length: -1", refused},
		{"Content-Length: ", refused},
		{"Content-Length:  54 x", refused},
		{"Content-Length: 54 ", refused},
		{"content-length: 54;", refused},
		{"Content-Length : 54", refused},      // a blank before the colon
		{"Content-Length: 5\r\n 4", refused},  // folded over two lines
		{"Content-Length: 54\r\nContent-Length: +54", refused},
		{"Transfer-Encoding: chunked\r\nContent-Length: +54", refused},
		{"Content-Length: 18446744073709551616", "HTTP/1.1 413 Content Too Large"},  // above 64 bits
		{"Content-Length: 54", ""},
		{"Content-Length:\t054", ""},
		{"Content-Length: 54\r\nContent-Length: 54", ""},
	};
	for (const Case& c : cases) {
		RawClient client("127.0.0.1", portOf(*host));
		ASSERT_TRUE(client.send(std::string("POST /probe/body?limit=99 HTTP/1.1\r\nHost: h\r\n") + c.field +
			"\r\nConnection: close\r\n\r\n" + std::string(54, 'x')))
			<< c.field;
		std::string reply = client.receiveAll();
		EXPECT_EQ(statusLines(reply), 1u) << c.field << ": " << reply;
		EXPECT_TRUE(client.closedByHost()) << c.field;
		if (*c.line == '\0') {
			EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK") << c.field << ": " << reply;
			EXPECT_NE(reply.find("\r\n\r\nread=" + std::string(54, 'x') + "\nwhole=1\n"), std::string::npos) << reply;
			continue;
		}
		EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.line) << c.field << ": " << reply;
		EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << c.field << ": " << reply;
		EXPECT_EQ(reply.find("read="), std::string::npos) << c.field << ": " << reply;
	}
}

// The host waits for a whole head before it judges one; a client that has
// sent half of its head holds up nobody else, and is served once the rest
// comes.
TEST_F(Webhost, AHalfSentHeadDoesNotHoldUpAnotherClient)
{
	RawClient slow("127.0.0.2", portOf(*host));
	ASSERT_TRUE(slow.send("POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Le"));
	RawClient other("127.0.0.3", portOf(*host));
	ASSERT_TRUE(other.send("GET /probe/x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"));
	std::string otherReply = other.receiveAll();
	EXPECT_EQ(otherReply.substr(0, otherReply.find("\r\n")), "HTTP/1.1 200 OK") << otherReply;
	EXPECT_NE(otherReply.find("remote=::ffff:127.0.0.3\n"), std::string::npos) << otherReply;
	EXPECT_FALSE(slow.closedByHost());
	ASSERT_TRUE(slow.send("ngth: 3\r\nConnection: close\r\n\r\nabc"));
	std::string slowReply = slow.receiveAll();
	EXPECT_EQ(slowReply.substr(0, slowReply.find("\r\n")), "HTTP/1.1 200 OK") << slowReply;
	EXPECT_NE(slowReply.find("\r\n\r\nread=abc\nwhole=1\n"), std::string::npos) << slowReply;
}

// Requests sent one after the other without waiting reach the servlet in
// order on the one connection, the host having looked at the first head
// without taking it.
TEST_F(Webhost, PipelinedRequestsAreServedInOrderOnOneConnection)
{
	RawClient client("127.0.0.1", portOf(*host));
	ASSERT_TRUE(client.send(
		"POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"
		"POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nConnection: close\r\n\r\nde"));
	std::string reply = client.receiveAll();
	EXPECT_EQ(statusLines(reply), 2u) << reply;
	size_t first = reply.find("read=abc\n");
	EXPECT_NE(first, std::string::npos) << reply;
	EXPECT_NE(reply.find("read=de\n", first), std::string::npos) << reply;
}

// The refusal of such a length answers as the request asks: a HEAD gets the
// head alone, and a client waiting to be asked for its body is not asked.
TEST_F(Webhost, ALengthRefusedAtOnceAnswersAsItsRequestAsks)
{
	struct Case {
		const char* name;
		const char* request;
		bool withBody;
	};
	const Case cases[] = {
		{"HEAD", "HEAD /probe/x HTTP/1.1\r\nHost: h\r\nContent-Length: +0\r\n\r\n", false},
		{"waiting for 100 Continue",
			"POST /probe/body?limit=9 HTTP/1.1\r\nHost: h\r\nContent-Length: 0x3\r\nExpect: 100-continue\r\n\r\n",
			true},
	};
	const std::string body = "Bad request: Content-Length is not a decimal number\n";
	for (const Case& c : cases) {
		RawClient client("127.0.0.1", portOf(*host));
		ASSERT_TRUE(client.send(c.request)) << c.name;
		std::string reply = client.receiveAll();
		EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 400 Bad Request") << c.name << ": " << reply;
		EXPECT_EQ(statusLines(reply), 1u) << c.name << ": " << reply;
		EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos)
			<< c.name << ": " << reply;
		EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), c.withBody ? body : "") << c.name;
	}
}

// A head that fills all the host looks at before the library reads it is
// handed on all the same: the library, which has no more room for it either,
// refuses it once, and the client has its answer before the time a request
// has to arrive whole runs out.
TEST_F(Webhost, AHeadThatFillsWhatTheHostLooksAtIsAnsweredBeforeItsTimeRunsOut)
{
	struct Case {
		const char* name;
		size_t length;  // of the head sent, its blank line (if any) included
		bool ended;     // by a blank line
	};
	const Case cases[] = {
		{"ending on the last byte looked at", kRequestHeadLimit, true},
		{"ending past it", kRequestHeadLimit + 8 * 1024, true},
		{"not ended, the client waiting", kRequestHeadLimit + 8 * 1024, false},
	};
	for (const Case& c : cases) {
		const std::string start = "GET /probe/x HTTP/1.1\r\nHost: h\r\nX-Long: ";
		const std::string end = c.ended ? "\r\n\r\n" : "";
		std::string head = start + std::string(c.length - start.size() - end.size(), 'x') + end;
		RawClient client("127.0.0.2", portOf(*host));
		ASSERT_TRUE(client.send(head)) << c.name;
		std::string reply = client.receiveAll();
		EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 431 Request Header Fields Too Large")
			<< c.name << ": " << reply;
		EXPECT_EQ(statusLines(reply), 1u) << c.name << ": " << reply;
		// The answer came first: the host did not close the connection for
		// its time.
		EXPECT_EQ(host->process().log().find("request not whole within"), std::string::npos)
			<< c.name << ": " << host->process().log();
	}
}
