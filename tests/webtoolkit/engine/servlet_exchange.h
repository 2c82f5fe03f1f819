// One request through a toolkit servlet in-process, with the host's own
// request and response objects: what a browser's request gets back.
#pragma once

#include "platform/webhost/context.h"
#include "platform/webhost/request.h"
#include "platform/webhost/response.h"
#include "webtoolkit/engine/web_container_servlet.h"

#include <memory>
#include <string>
#include <vector>

namespace ovk::test {

// No bus: every exchange fails.
class NoBusContext : public Context {
public:
	zt::message exchangeMessage(const zt::message& request, int timeoutMs) override;
};

struct Exchange {
	std::unique_ptr<Response> response = std::make_unique<Response>();
	std::string body() const { return response->body(); }
	int status() const { return response->status(); }
	std::vector<std::string> headers(const std::string& name) const;
	std::string header(const std::string& name) const;
};

struct BrowserRequest {
	std::string method = "GET";
	std::string path = "/app";
	std::string query;
	std::string cookie;  // the Cookie header, none when empty
	std::string body;
	std::string from;  // the client's IPv4 address; none when empty
};

Exchange send(WebContainerServlet& servlet, const BrowserRequest& request);
// A GET of the page (no service id) or of a service, with a Cookie header.
BrowserRequest get(const std::string& cookie, const std::string& query = "", const std::string& path = "/app");
BrowserRequest post(const std::string& cookie, const std::string& query, const std::string& body,
	const std::string& path = "/app");
// The decimal id of a Set-Cookie line "OVKSESSION=<id>; ...".
std::string cookieId(const std::string& setCookie);

}  // namespace ovk::test
