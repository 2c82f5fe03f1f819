/*
 * Sends a mixed run of commands through the browser command peer and checks where each one ends
 * up: window and redirect commands become directives in the message's post-update group, cookies
 * go to the response sink passed beside them. The peer is one shared instance, so each test builds
 * its own message, context and sink for the output to collect in.
 */
#include "webtoolkit/engine/browser_command_peer.h"
#include "webtoolkit/engine/xml_text.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

struct Headers : ResponseCookies {
	std::vector<std::string> cookies;
	void addSetCookie(const std::string& value) override { cookies.push_back(value); }
};

TEST(BrowserCommandPeer, DirectivesInQueueOrderAndCookiesOnTheResponse)
{
	Reference<ServerMessage> message = new ServerMessage();
	Reference<RenderContext> context = new RenderContext(message.get());
	Headers headers;
	BrowserCommandPeer* peer = peerfactory::getBrowserCommandPeer();
	EXPECT_EQ(peer, peerfactory::getBrowserCommandPeer());
	// The empty cookie and the plain Command are there to leave no trace: of six commands, three
	// become directives and one, k=v, reaches the sink.
	Reference<Command> commands[] = {new BrowserOpenWindowCommand("/a"), new BrowserRedirectCommand("/b"),
		new BrowserRedirectCommand("/c"), new BrowserSetCookieCommand(""), new BrowserSetCookieCommand("k=v"),
		new Command()};
	for (const Reference<Command>& command : commands)
		peer->render(context.get(), command.get(), &headers);
	Reference<XMLNode> part = message->getPartGroup(ServerMessage::POSTUPDATE)->getChildren().front();
	EXPECT_EQ(
		"<message-part processor=\"OVKBrowserCommand.MessageProcessor\"><open-window replace=\"false\" uri=\"/a\" />"
		"<redirect uri=\"/b\" /><redirect uri=\"/c\" /></message-part>",
		renderXml(*part));
	EXPECT_EQ((std::vector<std::string>{"k=v"}), headers.cookies);
}

TEST(BrowserCommandPeer, CookieAloneWritesNoLibrary)
{
	Reference<ServerMessage> message = new ServerMessage();
	Reference<RenderContext> context = new RenderContext(message.get());
	Headers headers;
	Reference<Command> cookie = new BrowserSetCookieCommand("k=v");
	peerfactory::getBrowserCommandPeer()->render(context.get(), cookie.get(), &headers);
	EXPECT_TRUE(message->getDocNode()->getChildren().front()->getChildren().empty());
	// Without a sink the cookie is dropped quietly, so the count below stays at the one from the
	// first call.
	peerfactory::getBrowserCommandPeer()->render(context.get(), cookie.get(), nullptr);
	EXPECT_EQ(1u, headers.cookies.size());
}

}  // namespace
}  // namespace ovk
