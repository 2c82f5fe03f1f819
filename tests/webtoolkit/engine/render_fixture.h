// Renders components of a live application through their peers into a fresh
// server message, for tests to read the markup and directives.
#pragma once

#include "engine_fixture.h"
#include "webtoolkit/engine/peer_factory.h"
#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/xml_text.h"

#include <string>

namespace ovk::test {

// A browser reporting the quirks switched on here.
struct FakeBrowser : ClientPropertyView {
	std::map<int, bool> quirks;
	bool getBoolean(int index) const override
	{
		auto it = quirks.find(index);
		return it != quirks.end() && it->second;
	}
};

struct RenderFixture : EngineApplication {
	FakeBrowser browser;
	RenderStateMap states;  // the session's, kept across replies
	Reference<ServerMessage> message = new ServerMessage();
	Reference<RenderContext> context = new RenderContext(message.get(), &states);

	RenderFixture() { context->setClientProperties(&browser); }

	// Starts a new reply with the same session render states and an empty
	// record, as after sending the previous one.
	void nextMessage()
	{
		record->purge();
		message = new ServerMessage();
		context = new RenderContext(message.get(), &states);
		context->setClientProperties(&browser);
	}

	// The component added to the content pane, rendered alone under "c_t".
	std::string renderAdded(Component* component)
	{
		content()->add(component);
		record->purge();
		peerOf(component)->renderAdd(context.get(), nullptr, "c_t", component);
		return message->render();
	}

	// The text of the first element of that name anywhere in the reply.
	std::string first(const std::string& name) const { return find(*message->getDocNode(), name); }

	// Renders the update recorded for the component through its peer.
	void renderRecordedUpdate(Component* component, const std::string& targetId = "c_t")
	{
		ComponentPeer::Replaced replaced;
		ServerComponentUpdate* update = record->getUpdateFor(component);
		if (update)
			peerOf(component)->renderUpdate(context.get(), update, targetId, replaced);
		lastReplaced = replaced;
	}
	ComponentPeer::Replaced lastReplaced;

	static std::string find(const XMLNode& node, const std::string& name)
	{
		if (node.getName() == name)
			return renderXml(node);
		for (const Reference<XMLNode>& child : node.getChildren()) {
			std::string found = find(*child, name);
			if (!found.empty())
				return found;
		}
		return "";
	}
};

}  // namespace ovk::test
