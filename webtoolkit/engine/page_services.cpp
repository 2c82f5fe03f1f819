/*
 * Answers the requests for pages and small replies that surround the synchronizing of an
 * application. A first visit goes through the new instance service, which starts a session where
 * the request has no session cookie and then hands over to the host page service. That page is
 * built as an XML tree whose body starts the client engine on load. The other services write an
 * expired status, a one-element XML reply, a fixed blank page or a text file. Each service does
 * nothing when given an empty connection.
 */
#include "webtoolkit/engine/page_services.h"

#include "platform/bedrock/hex.h"
#include "platform/bedrock/paths.h"
#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/engine/connection.h"
#include "webtoolkit/engine/container.h"
#include "webtoolkit/engine/web_container_servlet.h"
#include "webtoolkit/engine/xml_text.h"
#include "webtoolkit/engine/xml_tree.h"

#include <fstream>

namespace ovk {

const char* const kXhtmlDoctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
								  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";

namespace {

// Builds one node with its attributes and text and hangs it under the parent; a null parent gives
// a root. The returned Reference keeps a root alive until the caller stores it.
Reference<XMLNode> element(XMLNode* parent, const std::string& name,
	std::initializer_list<std::pair<const char*, std::string>> attributes, const std::string& text = "")
{
	Reference<XMLNode> node = new XMLNode(name);
	for (const auto& [attr, value] : attributes)
		node->setAttr(attr, value);
	node->appendValue(text);
	if (parent)
		parent->addChild(node.get());
	return node;
}

// The body's inline style, declarations in name order.
constexpr const char* kBodyStyle = "font-family:verdana, arial, helvetica, sans-serif;font-size:10pt;height:100%;"
								   "margin:0px;overflow:hidden;padding:0px;position:absolute;width:100%;";

std::string pageText(const XMLNode& html)
{
	return std::string(kXhtmlDoctype) + "\n" + dumpXml(html, "", "", "", false);
}

}  // namespace

// The tree is built from the root down, and html_, head_ and body_ are kept so that scripts and
// body attributes can still be added before render.
HtmlDocument::HtmlDocument(const std::string& formId, const std::string& generator)
{
	html_ = element(nullptr, "html", {{"xmlns", kXhtmlNamespace}});
	head_ = element(html_.get(), "head", {});
	element(head_.get(), "meta", {{"name", "generator"}, {"content", generator}});
	element(head_.get(), "meta", {{"name", "viewport"}, {"content", "width=device-width; initial-scale=1.0;"}});
	// The title holds a blank for the same reason as the script element below: it is not written
	// as an empty element.
	element(head_.get(), "title", {}, " ");
	body_ = element(html_.get(), "body", {});
	// Submitting is cancelled in the browser, so the form can't load another page in place of the
	// running client.
	Reference<XMLNode> form = element(body_.get(), "form",
		{{"style", "padding:0px;margin:0px;"}, {"action", "#"}, {"id", formId}, {"onsubmit", "return false;"}});
	element(form.get(), "div", {{"id", "loadstatus"}}, "//");
}

void HtmlDocument::addJavaScriptInclude(const std::string& src)
{
	// The blank keeps the element from being written empty, which browsers misread.
	element(head_.get(), "script", {{"type", "text/javascript"}, {"src", src}}, " ");
}

void HtmlDocument::render(std::ostream& out) const { out << pageText(*html_) << '\n'; }

// Works byte by byte: "it's" becomes "it\x27s", and a two-byte UTF-8 character becomes two percent
// escapes. A percent sign passes unchanged, so escapes already in the URI are not encoded twice.
std::string javaScriptStringText(const std::string& text)
{
	std::string out;
	// The bytes must be unsigned: as signed chars, those from 0x80 up would be negative and fall
	// into the control character branch.
	for (unsigned char c : text) {
		if (c >= 0x80) {
			// Percent-encoded: the text is a URI, and the page stays UTF-8
			// whatever bytes the request's path held.
			out += '%';
		} else if (c < 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
			out += "\\x";
		} else {
			out += static_cast<char>(c);
			continue;
		}
		// Both escape forms end in the two hex digits of the byte; plain characters have already
		// moved on to the next one.
		zt::appendHexByte(out, c);
	}
	return out;
}

// Builds a new document for each request, since the base URI and the debug flag differ between
// requests and servlets.
void WindowHtmlService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	debugOut("WindowHtmlService::service(", connection.get(), ")");
	connection->setContentType(contenttype::get(contenttype::HTML));
	WebContainerServlet* servlet = connection->getServlet();
	// Becomes a bare JavaScript literal in the onload call, so it has to be the word true or
	// false; without a servlet it is false.
	std::string debug = servlet && servlet->getDebug() ? "true" : "false";
	HtmlDocument document("c_root", "Brenvik Web toolkit v0.0.1 beta");
	document.addJavaScriptInclude("/ovk/core/js/ovk.js");
	// The path comes from the address line: escaped for the script string, and
	// the attribute is escaped when written, so no path can end either early.
	std::string baseUri = connection->getBasePath() + "/" + connection->getRequest()->getPath(true);
	debugOut("ovkBaseUri = ", baseUri);
	XMLNode* body = document.getBodyNode();
	// With the base URI "/app/x" and debugging off, the attribute reads
	// OVKClientEngine.init('/app/x', false);
	body->setAttr("onload", "OVKClientEngine.init('" + javaScriptStringText(baseUri) + "', " + debug + ");");
	body->setAttr("style", kBodyStyle);
	document.render(connection->getOutputStream());
}

void NewInstanceService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	debugOut("new instance service(", connection.get(), ")");
	WebContainerServlet* servlet = connection->getServlet();
	// A request that already has a session cookie starts no session and gets just the page, so a
	// reload does not use up another one.
	if (servlet && connection->getRequest()->getSessIDFromCookie() == kNoSessionCookie) {
		// Without a source of secure ids there is no session: the page still loads.
		bool full = false;
		Container* container = servlet->startSession(connection->getRequest()->getRemoteHost(), &full);
		if (container) {
			// Cookie and container are set before the page is served, because HTTP headers go
			// ahead of the body.
			connection->setSessIDCookie(std::to_string(container->getSessID()), "");
			connection->setContainer(container);
		} else if (full) {
			// A full servlet answers with the error alone: the return skips the page, and the
			// reply is marked as not cacheable so that a later try asks the server again.
			Response& response = connection->getResponse();
			response.sendError(503, "Too Many Sessions");
			response.cacheable = 0;
			return;
		}
	}
	if (page_)
		page_->service(connection);
}

// Answers with a status and headers and writes no body.
void SessionExpiredService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	connection->setContentType(contenttype::get(contenttype::HTML));
	std::string base = connection->getBasePath();
	// Browsers keep cookies of one name separately for each path, so blanking one would leave the
	// others in place. The base "x" gives an empty path, "/", "/x/" and "/x/x/".
	for (const std::string& path : {std::string(), std::string("/"), "/" + base + "/", "/" + base + "/" + base + "/"})
		connection->setSessIDCookie("", path);
	Response& response = connection->getResponse();
	response.setStatus(400, "Session Expired");
	response.cacheable = 0;
	response.keepAlive = 0;
}

// False without a container or an application, so the monitor's reply stays well-formed for a
// request that has no session.
bool AsyncMonitorService::isSyncRequired(Reference<Container>& container) const
{
	Reference<Application> application = container ? container->getApplication() : nullptr;
	return application && application->hasQueuedTasks();
}

// Reports whether tasks are waiting but runs none of them; the flag tells the client to
// synchronize.
void AsyncMonitorService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	connection->setContentType(contenttype::get(contenttype::XML));
	Reference<Container> container = connection->getContainer();
	connection->getOutputStream() << "<async-monitor request-sync=\"" << (isSyncRequired(container) ? "true" : "false")
								  << "\"/>";
}

void BlankHtmlService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	debugOut("BlankHtmlService::service(", connection.get(), ")");
	// Built at the first request and reused after that, as nothing in it depends on the
	// connection.
	static const std::string page = std::string(kXhtmlDoctype) + "\n<html xmlns=\"" + kXhtmlNamespace +
		"\"><head><title></title></head><body></body></html>";
	connection->setContentType(contenttype::get(contenttype::HTML));
	connection->getOutputStream() << page;
}

// The content type is HTML whatever the file's name. A file that fails to open ends the loop at
// once, and the reply keeps its normal status.
void StaticTextService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	debugOut("StaticTextService::service(", path_, ")");
	connection->setContentType(contenttype::get(contenttype::HTML));
	std::ifstream file(path_);
	std::string line;
	std::ostream& out = connection->getOutputStream();
	while (std::getline(file, line))
		out << line;
}

DebugPaneService::DebugPaneService(const std::string& routerPath) : StaticTextService(zt::platformPath(routerPath)) {}

}  // namespace ovk
