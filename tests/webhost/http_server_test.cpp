// The HTTP side of the host in-process, so that ThreadSanitizer sees every
// thread: the server's, the workers' and the caller's. Requests come from curl.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/courier/errors.h"
#include "platform/webhost/http_server.h"
#include "tests/support/shell_command.h"

namespace {

class NoBus : public Context {
public:
	zt::message exchangeMessage(const zt::message&, int) override { return zt::errorMsg(zt::ERR_FAILED, "no bus"); }
};

// Each GET waits until four are inside at once, then answers with its body
// size; the threads it ran on are kept.
class GatheringServlet : public Servlet {
public:
	void doGet(Context&, const Request&, Response& response) override
	{
		std::unique_lock<std::mutex> lock(mutex_);
		threads_.insert(std::this_thread::get_id());
		inside_++;
		changed_.notify_all();
		bool met = changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_ >= 4; });
		response.addHeader("X-Inside", int(inside_), false);
		response.getBufferedOutput(true) << (met ? "together" : "alone") << "\n";
	}

	void doPost(Context&, const Request& request, Response& response) override
	{
		std::string body;
		request.readPostData(body, 1 << 20);
		response.getBufferedOutput(true) << body.size() << "\n";
	}

	std::set<std::thread::id> threads()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return threads_;
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	unsigned inside_ = 0;
	std::set<std::thread::id> threads_;
};

// Starts server on a port the system picks; the URL of its servlet at /g,
// empty (and the test failed) when it does not start.
std::string startedUrl(HttpServer& server)
{
	std::string error;
	if (!server.start(&error)) {
		ADD_FAILURE() << error;
		return {};
	}
	return "http://127.0.0.1:" + std::to_string(server.port()) + "/g";
}

TEST(HttpServer, ServletCallsRunSideBySideOnWorkers)
{
	GatheringServlet servlet;
	NoBus context;
	HttpServer server({{{"/g", "in-process"}, &servlet}}, context, HttpOptions{});
	std::string url = startedUrl(server);
	ASSERT_FALSE(url.empty());
	std::string urls;
	for (int i = 0; i < 4; i++)
		urls += " " + url;
	auto r = wardex::test::shellCommand(
		"curl -sS --no-progress-meter --max-time 30 --parallel --parallel-immediate" + urls);
	EXPECT_EQ(r.output, "together\ntogether\ntogether\ntogether\n");
	auto threads = servlet.threads();
	EXPECT_EQ(threads.size(), 4u);
	EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

	auto post = wardex::test::shellCommand("curl -sS --max-time 30 --data-binary @/dev/null " + url);
	EXPECT_EQ(post.output, "0\n");
}

// The gate that refuses a head runs on a thread of its own beside the
// library's and the workers': a refusal there and a request served after it.
TEST(HttpServer, AHeadRefusedAtTheGateLeavesTheServerServing)
{
	GatheringServlet servlet;
	NoBus context;
	HttpServer server({{{"/g", "in-process"}, &servlet}}, context, HttpOptions{});
	std::string url = startedUrl(server);
	ASSERT_FALSE(url.empty());
	auto refused = wardex::test::shellCommand(
		"curl -sS --max-time 30 -w '|%{http_code}' -H 'Content-Length: +1' --data-binary x " + url);
	EXPECT_EQ(refused.output, "Bad request: Content-Length is not a decimal number\n|400");
	auto post = wardex::test::shellCommand("curl -sS --max-time 30 --data-binary @/dev/null " + url);
	EXPECT_EQ(post.output, "0\n");
}

TEST(HttpServer, RefusesToListenBeyondLoopback)
{
	GatheringServlet servlet;
	NoBus context;
	for (const char* address : {"0.0.0.0", "192.0.2.1", "::", "not an address"}) {
		HttpOptions options;
		options.address = address;
		HttpServer server({{{"/g", "in-process"}, &servlet}}, context, options);
		std::string error;
		EXPECT_FALSE(server.start(&error)) << address;
		EXPECT_EQ(error, std::string(address) + " is not a loopback address");
	}
}

}  // namespace
