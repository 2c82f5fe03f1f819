// A content pane: an absolutely placed div filling its container, one
// container div per child, and the browser's content pane processor for its
// scroll positions. Window panes among its children come and go one by one.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class ContentPane;

class ContentPanePeer : public PartialPeer {
public:
	ContentPanePeer();
	std::string getClassName() const override { return "ContentPanePeer"; }
	std::string getContainerID(Component* child) override;
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;

	// "<pane id>_content_<child id>", or "_float_" for a window pane.
	static std::string getContainerID(const Component* pane, const Component* child);

private:
	void renderChild(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* pane,
		Component* child);
	void renderInitDirective(RenderContext* context, Component* pane);
	void renderContentChange(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced);
	void renderRemoveChildren(RenderContext* context, ServerComponentUpdate* update);
	void renderAddChildren(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced);
};

}  // namespace ovk
