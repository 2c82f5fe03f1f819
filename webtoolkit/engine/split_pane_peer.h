// Split panes, drawn entirely by the browser's split pane processor: an
// "init" directive with the orientation, separator and the children's layout,
// and "add-child"/"remove-child" when a child changes. Which two children
// were last drawn is kept as the pane's render state.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class SplitPane;

class SplitPaneRenderState : public OVKObject {
public:
	explicit SplitPaneRenderState(const Component* pane);
	std::string getClassName() const override { return "SplitPaneRenderState"; }
	const std::string& getChildId(int index) const { return ids_[index]; }

private:
	std::string ids_[2];
};

class SplitPanePeer : public PartialPeer {
public:
	SplitPanePeer();
	std::string getClassName() const override { return "SplitPanePeer"; }
	// "<pane id>_pane0" or "_pane1".
	std::string getContainerID(Component* child) override;
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;
	void renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* component,
		const std::string& containerId) override;

	static bool isOrientationVertical(const Component* pane);
	// 3 left-right, 4 right-left, 5 top-bottom, 6 bottom-top.
	static int getRenderOrientation(const Component* pane);
	static int getSeparatorPosition(const Component* pane);
	static int calculateSeparatorSize(const Component* pane, bool vertical, bool resizable);

private:
	void renderInitDirective(RenderContext* context, Component* pane, const std::string& targetId);
	void renderChildChanges(RenderContext* context, ServerComponentUpdate* update, Replaced& replaced);
};

}  // namespace ovk
