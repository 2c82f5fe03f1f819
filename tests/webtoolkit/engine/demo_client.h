// A stand-in for the browser's client engine: it loads the host page, keeps
// the session cookie and the last transaction id, and posts client messages
// to the demo served by a real webhost, over loopback with curl.
#pragma once

#include "tests/webhost/webhost_process.h"
#include "webtoolkit/core/xml_node.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ovk::test {

struct HttpReply {
	int status = 0;
	std::string statusLine;  // without its line end
	std::vector<std::pair<std::string, std::string>> headers;
	std::string body;
	std::vector<std::string> all(const std::string& name) const;
	std::string first(const std::string& name) const;
};

// Runs curl with -i and splits what it printed.
HttpReply fetch(const wardex::test::WebhostProcess& host, const std::string& arguments, const std::string& path);

class DemoClient {
public:
	// from: the loopback address the browser sends from; curl's own choice
	// when empty.
	DemoClient(const wardex::test::WebhostProcess& host, std::string mount, std::string from = "")
		: host_(host), mount_(std::move(mount)), from_(std::move(from))
	{
	}
	// The host page; takes the cookie it sets.
	HttpReply loadPage();
	HttpReply initialize(const std::string& userAgent = "Mozilla/5.0 (X11; Linux) Gecko/20100101 Firefox/115.0");
	// An update message with the given message parts; takes its trans-id.
	HttpReply update(const std::string& parts = "");
	HttpReply post(const std::string& body, const std::string& serviceId = "OVK.Synchronize");
	HttpReply get(const std::string& serviceId);
	// The parsed reply, or null.
	static Reference<XMLNode> parse(const HttpReply& reply);
	// The "id" (or, for directives, "eid") of every element of the tree that
	// matches, in document order.
	static std::vector<std::string> idsOf(const XMLNode* root, const std::function<bool(const XMLNode&)>& match);
	// The id of the element holding exactly this text; "" when none does.
	static std::string idOfText(const XMLNode* root, const std::string& text);

	const std::string& cookie() const { return cookie_; }
	void setCookie(const std::string& cookie) { cookie_ = cookie; }
	const std::string& transactionId() const { return transactionId_; }
	void setTransactionId(const std::string& id) { transactionId_ = id; }

private:
	HttpReply send(const std::string& arguments, const std::string& serviceId);
	void takeTransactionId(const HttpReply& reply);

	const wardex::test::WebhostProcess& host_;
	std::string mount_;
	std::string from_;
	std::string cookie_;         // "OVKSESSION=<id>" or empty
	std::string transactionId_;  // of the last server message
};

}  // namespace ovk::test
