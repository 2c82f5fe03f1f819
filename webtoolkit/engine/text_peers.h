// Text fields, password fields and text areas: "input" and "textarea"
// elements, the browser's text component processor, and partial updates of
// the text and the look.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class TextComponent;

class TextComponentPeer : public PartialPeer {
public:
	TextComponentPeer();
	std::string getClassName() const override { return "TextComponentPeer"; }
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void processAction(ClientInput* input, Component* component, XMLNode* action) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;
	void renderSetFocus(RenderContext* context, Component* component) override;

protected:
	// The "init" item of the component.
	XMLNode* renderInitDirective(RenderContext* context, TextComponent* component);
	static void createBaseCssStyle(RenderContext* context, TextComponent* component, CssStyle& style);
	// "tabindex" and "title".
	static void renderFocusAndTip(const Component* component, XMLNode* element);
};

class TextFieldPeer : public TextComponentPeer {
public:
	std::string getClassName() const override { return "TextFieldPeer"; }
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
};

class TextAreaPeer : public TextComponentPeer {
public:
	std::string getClassName() const override { return "TextAreaPeer"; }
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
};

}  // namespace ovk
