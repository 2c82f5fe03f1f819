// Labels: a span of text, an image for an icon alone, or a two-cell table for
// both; never updated piece by piece. A simple label is bare text written into
// the element that holds it, as table cells need.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class Alignment;
class Label;

namespace labelpeer {
// Text after the icon.
const Alignment* getDefaultTextPosition();
// 3 pixels.
const Extent* getDefaultIconTextMargin();
}  // namespace labelpeer

class LabelPeer : public BasicPeer {
public:
	std::string getClassName() const override { return "LabelPeer"; }
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	virtual void renderTextContent(const Component* label, XMLNode* element);

private:
	void renderTextLabel(Component* label, XMLNode* parent);
	void renderIconLabel(Component* label, XMLNode* parent);
	void renderIconTextLabel(Component* label, XMLNode* parent);
};

class SimpleLabelPeer : public BasicPeer {
public:
	std::string getClassName() const override { return "SimpleLabelPeer"; }
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
};

}  // namespace ovk
