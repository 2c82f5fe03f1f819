// Which servlet handler the host calls, and the status it sends for what the
// servlet left in the response.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/webhost/servlet_call.h"

namespace {

// Runs callServlet on small servlets and then asks replyStatus what would be sent, with no server
// involved. callServlet picks doGet or doPost by the request's method and turns an exception into
// an error reply; replyStatus works out the status from what the response then holds. NoBus is
// there to fill the context argument.
class NoBus : public Context {
public:
	zt::message exchangeMessage(const zt::message&, int) override { return {}; }
};

class Recording : public Servlet {
public:
	void doGet(Context&, const Request&, Response& response) override { response.getBufferedOutput(false) << "get"; }
	void doPost(Context&, const Request&, Response& response) override { response.getBufferedOutput(false) << "post"; }
};

class Throwing : public Servlet {
public:
	void doGet(Context&, const Request&, Response& response) override
	{
		// Written before the throw so that the test can see the partial page replaced by the error
		// text.
		response.getBufferedOutput(false) << "half a page";
		throw std::runtime_error("broken");
	}
};

TEST(ServletCall, MethodChoosesTheHandler)
{
	struct Case {
		const char* method;
		int status;
		const char* body;
	};
	// Neither handler of Recording runs for DELETE, so its 405 and text come from the host's side.
	const Case cases[] = {
		{"GET", 200, "get"},
		{"HEAD", 200, "get"},  // the host drops the body of a HEAD reply
		{"POST", 200, "post"},
		{"DELETE", 405, "Method Not Allowed\n"},
	};
	for (const Case& c : cases) {
		Recording servlet;
		NoBus context;
		Request request;
		request.setMethod(c.method);
		Response response;
		callServlet(servlet, context, request, response);
		EXPECT_EQ(replyStatus(response), c.status) << c.method;
		EXPECT_EQ(response.body(), c.body) << c.method;
	}
}

TEST(ServletCall, DefaultsAndFailures)
{
	NoBus context;
	Request get;
	get.setMethod("GET");

	Servlet plain;  // no handler of its own: nothing written
	Response nothing;
	callServlet(plain, context, get, nothing);
	EXPECT_EQ(replyStatus(nothing), 404);
	EXPECT_EQ(nothing.body(), "");

	Request post;
	post.setMethod("POST");
	Response refused;
	// Without a doPost of its own the servlet ends in 405, whereas the missing doGet above gave an
	// empty 404.
	callServlet(plain, context, post, refused);
	EXPECT_EQ(replyStatus(refused), 405);

	Throwing throwing;
	Response failed;
	callServlet(throwing, context, get, failed);
	EXPECT_EQ(replyStatus(failed), 500);
	EXPECT_EQ(failed.body(), "Internal Server Error\n");

	Response statusOnly;
	statusOnly.setStatus(404, "");
	EXPECT_EQ(replyStatus(statusOnly), 404);
	// Naming a file is enough for 200, although the body buffer is empty.
	Response fileOnly;
	fileOnly.sendFile("/x");
	EXPECT_EQ(replyStatus(fileOnly), 200);
}

}  // namespace
