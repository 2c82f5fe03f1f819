/*
 * Runs one request through a servlet without a network. send builds the host's request from a
 * BrowserRequest, calls doGet or doPost on the caller's thread and returns an Exchange owning the
 * filled response. get and post build the requests, and cookieId takes the session id out of the
 * reply, to be sent back in the next request's cookie.
 */
#include "servlet_exchange.h"

#include "platform/courier/keys.h"

#include "test_text.h"

#include <arpa/inet.h>

namespace ovk::test {

zt::message NoBusContext::exchangeMessage(const zt::message&, int)
{
	zt::message reply;
	reply.insert(zt::SYS_ERROR, uint32_t(1));
	return reply;
}

std::vector<std::string> Exchange::headers(const std::string& name) const
{
	return headerValues(response->headerFields(), name);
}

std::string Exchange::header(const std::string& name) const
{
	std::vector<std::string> values = headers(name);
	return values.empty() ? std::string() : values.front();
}

Exchange send(WebContainerServlet& servlet, const BrowserRequest& browser)
{
	Request request;
	request.setTarget(browser.path, browser.query);
	request.setMethod(browser.method);
	request.setBody(browser.body);
	if (!browser.cookie.empty())
		request.addHeader("Cookie", browser.cookie, false);
	if (!browser.from.empty()) {
		// As the host hands it on: IPv4-mapped.
		zt::Addr6 from;
		from.bytes[10] = from.bytes[11] = 0xff;
		inet_pton(AF_INET, browser.from.c_str(), &from.bytes[12]);
		request.setRemoteAddr(IPAddr6(from));
	}
	NoBusContext context;
	Exchange exchange;
	if (browser.method == "POST")
		servlet.doPost(context, request, *exchange.response);
	else
		servlet.doGet(context, request, *exchange.response);
	return exchange;
}

BrowserRequest get(const std::string& cookie, const std::string& query, const std::string& path)
{
	BrowserRequest r;
	r.cookie = cookie;
	r.query = query;
	r.path = path;
	return r;
}

BrowserRequest post(const std::string& cookie, const std::string& query, const std::string& body,
	const std::string& path)
{
	BrowserRequest r = get(cookie, query, path);
	r.method = "POST";
	r.body = body;
	return r;
}

std::string cookieId(const std::string& setCookie)
{
	const std::string key = "OVKSESSION=";
	if (setCookie.compare(0, key.size(), key) != 0)
		return "";
	// The find counts from the start of the line, so the key's 11 characters come off: in
	// "OVKSESSION=42; Path=/app" the semicolon is at 13, leaving a length of 2. With no semicolon
	// the length is huge and substr stops at the end.
	return setCookie.substr(key.size(), setCookie.find(';') - key.size());
}

}  // namespace ovk::test
