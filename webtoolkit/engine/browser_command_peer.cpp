/*
 * Carries queued browser commands out to the client. render picks the kind by dynamic type:
 * opening a window and redirecting become directives in the message's post-update part, each added
 * together with the script library, while a cookie goes straight to the response as a header
 * value.
 */
#include "webtoolkit/engine/browser_command_peer.h"

#include "webtoolkit/core/debug_out.h"

namespace ovk {

namespace {

constexpr const char* kBrowserCommandLibrary = "/ovk/core/js/BrowserCommand.js";
constexpr const char* kBrowserCommandProcessor = "OVKBrowserCommand.MessageProcessor";

Reference<XMLNode> directive(ServerMessage* message, const char* name)
{
	message->addLibrary(kBrowserCommandLibrary);
	return message->appendPartDirective(ServerMessage::POSTUPDATE, kBrowserCommandProcessor, name);
}

}  // namespace

void BrowserCommandPeer::render(RenderContext* context, Command* command, ResponseCookies* response)
{
	// The message is required even for a cookie command, which does not write to it; a null
	// response is accepted.
	if (!context || !command || !context->getServerMessage())
		return;
	ServerMessage* message = context->getServerMessage();
	if (auto* open = dynamic_cast<BrowserOpenWindowCommand*>(command)) {
		debugOut("BrowserCommandPeer::render(", command->getClassName(), ")");
		Reference<XMLNode> d = directive(message, "open-window");
		d->setAttr("uri", open->uri);
		// Name and features are written only when given, whereas uri and replace are always
		// present.
		if (!open->name.empty())
			d->setAttr("name", open->name);
		if (!open->features.empty())
			d->setAttr("features", open->features);
		d->setAttr("replace", open->replace ? "true" : "false");
	} else if (auto* redirect = dynamic_cast<BrowserRedirectCommand*>(command)) {
		debugOut("BrowserCommandPeer::render(", command->getClassName(), ")");
		directive(message, "redirect")->setAttr("uri", redirect->uri);
	} else if (auto* cookie = dynamic_cast<BrowserSetCookieCommand*>(command)) {
		debugOut("BrowserCommandPeer::render(", command->getClassName(), ")");
		// Without a response, or with an empty value, the cookie command has no effect.
		if (response && !cookie->cookie.empty())
			response->addSetCookie(cookie->cookie);
	}
}

namespace peerfactory {
BrowserCommandPeer* getBrowserCommandPeer()
{
	// One peer serves all callers; it has no fields of its own, so nothing carries over between
	// renders.
	static const Reference<BrowserCommandPeer> peer = new BrowserCommandPeer();
	return peer.get();
}
}  // namespace peerfactory

}  // namespace ovk
