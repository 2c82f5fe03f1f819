// Connection: one HTTP request while the toolkit serves it: the host's
// response and context, the servlet, the request wrapper, the session whose
// mutex it holds, and per-request properties. Code inside a request finds it
// through Connection::getActive.
#pragma once

#include "platform/webhost/context.h"
#include "platform/webhost/response.h"
#include "webtoolkit/core/object.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/browser_command_peer.h"
#include "webtoolkit/engine/http_request.h"

#include <ostream>

namespace ovk {

class Container;
class WebContainerServlet;

// An OVKObject, so that the render context can carry it to the peers; the
// browser's cookie commands add their headers through it.
class Connection : public OVKObject, public ResponseCookies {
public:
	Connection(WebContainerServlet* servlet, const Request& request, Response& response, Context& context);
	// Unlocks the session this request held.
	~Connection() override;
	std::string getClassName() const override { return "Connection"; }

	Reference<HttpServletRequest> getRequest() const { return request_; }
	Response& getResponse() const { return response_; }
	Context& getContext() const { return context_; }
	WebContainerServlet* getServlet() const { return servlet_; }
	Reference<Container> getContainer() const;
	std::ostream& getOutputStream() const { return response_.getBufferedOutput(false); }

	// Takes the session's mutex (blocking while another request of the session
	// runs); it is held until this connection ends. A session set before is
	// unlocked and released first.
	void setContainer(Container* container);
	void setContentType(ContentType* type);
	void setCookie(const std::string& value);
	void addSetCookie(const std::string& value) override { setCookie(value); }
	// An empty id deletes the cookie; an empty path means "/" and the base path.
	void setSessIDCookie(const std::string& id, const std::string& path);
	void sendFile(const std::string& path);
	std::string getBasePath() const { return request_ ? request_->getBasePath() : std::string(); }
	void setProperty(int id, OVKObject* value) { properties_.setProperty(id, value); }
	OVKObject* getProperty(int id) const { return properties_.getProperty(id); }

	static Reference<Connection> getActive();
	// The result text of the calling thread's session, shown with the next reply.
	static void showResult(unsigned error, const std::string& text);

private:
	Reference<HttpServletRequest> request_;
	Response& response_;
	Context& context_;
	WebContainerServlet* servlet_;
	Reference<Container> container_;  // its session mutex is held while set
	OVKMap properties_;
};

}  // namespace ovk
