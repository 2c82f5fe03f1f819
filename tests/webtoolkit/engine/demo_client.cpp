/*
 * Drives a webhost through curl and turns the printed output into replies that tests can examine.
 * Page loads, posts and gets pass through send, which adds the source address and cookie, and then
 * fetch, which splits the output. loadPage fills cookie_, while initialize and update refresh
 * transactionId_, so a session runs in that order. The static helpers parse a reply and look up
 * element ids in its tree.
 */
#include "demo_client.h"
#include "test_text.h"

#include "tests/support/shell_command.h"
#include "webtoolkit/engine/xml_tree.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ovk::test {

using wardex::test::shellQuoted;

std::vector<std::string> HttpReply::all(const std::string& name) const { return headerValues(headers, name); }

std::string HttpReply::first(const std::string& name) const
{
	std::vector<std::string> values = all(name);
	return values.empty() ? std::string() : values.front();
}

HttpReply fetch(const wardex::test::WebhostProcess& host, const std::string& arguments, const std::string& path)
{
	wardex::test::CurlResult r = host.curl("-i " + arguments, path);
	HttpReply reply;
	size_t end = r.output.find("\r\n\r\n");
	// A failed curl run or output with no blank line gives the default reply, so status 0 means no
	// usable answer.
	if (r.status != 0 || end == std::string::npos)
		return reply;
	reply.body = r.output.substr(end + 4);
	std::istringstream head(r.output.substr(0, end));
	std::string line;
	std::getline(head, line);
	if (!line.empty() && line.back() == '\r')
		line.pop_back();
	reply.statusLine = line;
	// For "HTTP/1.1 200 OK" the text after the first space is "200 OK", and atoi stops at the next
	// space, giving 200. With no space, npos + 1 wraps to 0 and the whole line is read.
	reply.status = std::atoi(line.substr(line.find(' ') + 1).c_str());
	while (std::getline(head, line)) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		size_t colon = line.find(':');
		// The value starts two past the colon to skip the space: "Content-Type: text/xml" splits
		// at 12 and its value begins at 14.
		if (colon != std::string::npos)
			reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
	}
	return reply;
}

HttpReply DemoClient::send(const std::string& arguments, const std::string& serviceId)
{
	std::string cookie = cookie_.empty() ? "" : "-H " + shellQuoted("Cookie: " + cookie_) + " ";
	// Each optional piece ends in a space so that it can be joined directly to the next one.
	std::string from = from_.empty() ? "" : "--interface " + shellQuoted(from_) + " ";
	std::string query = serviceId.empty() ? "" : "?serviceId=" + serviceId;
	return fetch(host_, from + cookie + arguments, mount_ + query);
}

HttpReply DemoClient::loadPage()
{
	HttpReply reply = send("", "");
	std::string setCookie = reply.first("Set-Cookie");
	// Only the name=value pair is sent back: "OVKSESSION=42; Path=/" is cut to "OVKSESSION=42". A
	// reply that sets no cookie leaves the held one in place.
	if (!setCookie.empty())
		cookie_ = setCookie.substr(0, setCookie.find(';'));
	return reply;
}

HttpReply DemoClient::post(const std::string& body, const std::string& serviceId)
{
	char path[] = "/tmp/ovk-message-XXXXXX";
	// mkstemp creates the file and writes its unique name into path; only the name is needed, so
	// the descriptor is closed at once.
	int fd = mkstemp(path);
	if (fd < 0)
		return {};
	close(fd);
	// The temporary stream closes at the end of this statement, so the body is on disk before curl
	// reads it. Going through a file also keeps the body out of the command line.
	std::ofstream(path) << body;
	HttpReply reply = send("-H 'Content-Type: text/xml' --data-binary @" + std::string(path), serviceId);
	std::remove(path);
	return reply;
}

HttpReply DemoClient::get(const std::string& serviceId) { return send("", serviceId); }

void DemoClient::takeTransactionId(const HttpReply& reply)
{
	// A reply that does not parse keeps the previous id.
	if (Reference<XMLNode> root = parse(reply))
		transactionId_ = root->getAttr("trans-id");
}

HttpReply DemoClient::initialize(const std::string& userAgent)
{
	HttpReply reply = post("<client-message type=\"initialize\"><message-part processor=\"OVKClientAnalyzer\">"
						   "<property name=\"navigatorUserAgent\" type=\"text\" value=\"" +
		userAgent +
		"\"/><property name=\"screenWidth\" type=\"integer\" value=\"1280\"/>"
		"</message-part></client-message>");
	takeTransactionId(reply);
	return reply;
}

HttpReply DemoClient::update(const std::string& parts)
{
	HttpReply reply = post("<client-message trans-id=\"" + transactionId_ + "\">" + parts + "</client-message>");
	takeTransactionId(reply);
	return reply;
}

Reference<XMLNode> DemoClient::parse(const HttpReply& reply)
{
	Reference<XMLParser> parser = new XMLParser();
	if (!parser->parse(reply.body.data(), static_cast<int>(reply.body.size())))
		return nullptr;
	return parser->get();
}

std::vector<std::string> DemoClient::idsOf(const XMLNode* root, const std::function<bool(const XMLNode&)>& match)
{
	std::vector<std::string> ids;
	if (!root)
		return ids;
	// The element comes before its children, which gives document order. A match with neither
	// attribute set still adds an entry.
	if (match(*root))
		ids.push_back(root->getAttr("id").empty() ? root->getAttr("eid") : root->getAttr("id"));
	for (const Reference<XMLNode>& child : root->getChildren()) {
		std::vector<std::string> below = idsOf(child.get(), match);
		ids.insert(ids.end(), below.begin(), below.end());
	}
	return ids;
}

std::string DemoClient::idOfText(const XMLNode* root, const std::string& text)
{
	std::vector<std::string> ids = idsOf(root, [&](const XMLNode& n) { return n.getValue() == text; });
	return ids.empty() ? "" : ids.front();
}

}  // namespace ovk::test
