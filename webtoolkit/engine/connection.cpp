/*
 * Ties one request to its response and its session, holding the session's lock from setContainer
 * until the connection is destroyed. Headers, cookies and files go directly to the host's
 * response, which must outlive the connection. The static calls find the current request through
 * the servlet and do nothing, or return an empty reference, when there is none.
 */
#include "webtoolkit/engine/connection.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/engine/container.h"
#include "webtoolkit/engine/web_container_servlet.h"

namespace ovk {

Connection::Connection(WebContainerServlet* servlet, const Request& request, Response& response, Context& context)
	: request_(new HttpServletRequest(request)), response_(response), context_(context), servlet_(servlet)
{
}

Connection::~Connection()
{
	// Members are destroyed after this body, so the reference still keeps the session alive while
	// it is unlocked.
	if (container_)
		container_->unlockSession();
}

Reference<Container> Connection::getContainer() const { return container_; }

void Connection::setContainer(Container* container)
{
	// Keeping the first session locked would leave it locked for good once
	// its reference is gone.
	Reference<Container> previous = container_;
	// Setting the same session again must not lock it a second time, as the destructor unlocks
	// once.
	if (previous == container)
		return;
	container_ = container;
	if (previous)
		previous->unlockSession();
	// The old session is already unlocked here, so a request does not wait for one session while
	// holding another.
	if (container)
		container->lockSession();
}

void Connection::setContentType(ContentType* type)
{
	if (!type)
		return;
	std::string value = type->getMimeType();
	// The charset comes from the session, so setContainer must come first for text replies; binary
	// types go out without one.
	if (!type->isBinary() && container_)
		value += "; charset=" + container_->getCharacterEncoding();
	response_.addHeader("Content-Type", value, true);
}

void Connection::setCookie(const std::string& value)
{
	// Added, never replacing: the expired answer deletes the cookie at four paths.
	response_.addHeader("Set-Cookie", value, false);
}

void Connection::setSessIDCookie(const std::string& id, const std::string& path)
{
	if (!servlet_)
		return;
	// With the base path "app" an empty path becomes "/app"; with no base path it becomes "/".
	setCookie(sessionCookieText(id, path.empty() ? "/" + getBasePath() : path));
}

void Connection::sendFile(const std::string& path)
{
	debugOut("Connection::sendFile()");
	response_.sendFile(path);
}

Reference<Connection> Connection::getActive() { return WebContainerServlet::getActiveConnection(); }

Reference<HttpServletRequest> HttpServletRequest::getActive()
{
	Reference<Connection> connection = Connection::getActive();
	return connection ? connection->getRequest() : Reference<HttpServletRequest>();
}

void Connection::showResult(unsigned error, const std::string& text)
{
	Reference<Connection> connection = getActive();
	if (connection && connection->container_)
		connection->container_->updateResultText(error, text);
}

}  // namespace ovk
