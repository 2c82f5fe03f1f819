// Push buttons, check boxes and radio buttons: a div with the button's look
// holding its text, icon and state icon (laid out by the three-cell table),
// and the browser's button processor for rollover, pressed and state.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class AbstractButton;
class Alignment;

namespace buttonpeer {
const Extent* getDefaultIconTextMargin();
const Alignment* getDefaultTextPosition();
const Alignment* getDefaultStatePosition();
}  // namespace buttonpeer

class ButtonPeer : public BasicPeer {
public:
	std::string getClassName() const override { return "ButtonPeer"; }
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
	void processAction(ClientInput* input, Component* component, XMLNode* action) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;
};

}  // namespace ovk
