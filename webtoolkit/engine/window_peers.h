// The root window (its content goes into the page's "c_root") and the
// floating window panes, which the browser builds from one "init" directive.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class Window;
class WindowPane;

class WindowPeer : public PartialPeer {
public:
	WindowPeer();
	std::string getClassName() const override { return "WindowPeer"; }
	std::string getContainerID(Component*) override { return "c_root"; }
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	// Draws the whole window: the title, then the page root emptied and filled.
	virtual void renderRefresh(RenderContext* context, ServerComponentUpdate* update, Window* window);
};

class WindowPanePeer : public PartialPeer {
public:
	WindowPanePeer();
	std::string getClassName() const override { return "WindowPanePeer"; }
	// The content area the browser makes for the pane: "<pane id>_content".
	std::string getContainerID(Component* child) override;
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void processAction(ClientInput* input, Component* component, XMLNode* action) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;
	void renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* component,
		const std::string& containerId) override;

	void renderInitDirective(RenderContext* context, WindowPane* pane, const std::string& containerId);
	void renderUpdateDirective(RenderContext* context, ServerComponentUpdate* update);
};

}  // namespace ovk
