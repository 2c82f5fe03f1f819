// What many peers share: reading typed render values, the usual "dom-add" of
// a component's markup, replacing a component whole, rendering a child
// through its own peer, and a peer base with the empty operations.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/engine/component_peer.h"
#include "webtoolkit/engine/css_style.h"

namespace ovk {

class Extent;

// Property indices that only the peers read.
namespace peerprop {
enum : int {
	DISABLED_ICON = 52,
	PRESSED_BACKGROUND_IMAGE = 120,
	PRESSED_ICON = 125,
	PRESSED_SELECTED_STATE_ICON = 126,
	PRESSED_STATE_ICON = 127,
	ROLLOVER_SELECTED_STATE_ICON = 162,
	ROLLOVER_STATE_ICON = 163,
	STATE_ALIGNMENT = 191,
	STATE_MARGIN = 193,
	STATE_POSITION = 195,
};
}  // namespace peerprop

// The render value under the property when it is a T, else null.
template <class T>
const T* renderValue(const Component* component, int property)
{
	return component ? dynamic_cast<const T*>(component->getRenderProperty(property)) : nullptr;
}

// "dom-add" of the component's markup (through the peer's renderHtml) under
// the target id.
void renderAddAsDomAdd(ComponentPeer& peer, RenderContext* context, ServerComponentUpdate* update,
	const std::string& targetId, Component* component);

// "dom-remove" of the update's parent, then its add under the target id.
void replaceWhole(ComponentPeer& peer, RenderContext* context, ServerComponentUpdate* update,
	const std::string& targetId);

// Renders the child into the element through the child's own peer; a child
// without a peer is skipped.
void renderChildInto(RenderContext* context, ServerComponentUpdate* update, XMLNode* element, Component* child,
	const std::string& containerId);

// Adds the child under the target id through its own peer, when it has one.
void renderChildAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* child);

// An "item" naming the component in the processor's "dispose" directive of
// the "preremove" group.
void appendDisposeItem(RenderContext* context, const Component* component, const char* processor);
// The library, and appendDisposeItem.
void renderDisposeItem(RenderContext* context, const Component* component, const char* library, const char* processor);
// A "dispose" directive of the processor in the "preremove" group that
// names the component itself, for processors that take one pane a part.
void appendDisposePart(RenderContext* context, const Component* component, const char* processor);
// The library, and appendDisposePart.
void renderDisposePart(RenderContext* context, const Component* component, const char* library, const char* processor);

// "horizontal-scroll" and "vertical-scroll" of the scroll positions that
// are set and not 0.
void renderScrollPositions(const Component* component, XMLNode* item);

// The focus index, or "-1" outside focus traversal.
std::string tabIndexText(const Component* component);

// The value as CSS text, "" for none.
std::string cssText(const OVKObject* value);

// Half a border size in pixels as CSS: "1.5px" for 3, "2px" for 4.
std::string halfPixels(int value);

// ". " 74 times in a hidden tall div: keeps a percent-wide table from
// growing a scroll bar in browsers that need it.
XMLNode* createWidthSpacer();

// A decimal integer, 0 for text that is not one.
int parseInt(const std::string& text);

class Border;
class Color;
class FillImage;
class Font;

// The border, colours, font and background image a component shows: its
// own, or when it renders disabled the disabled ones, each falling back to
// the enabled one (the image only when there is no disabled background).
struct Look {
	const Border* border = nullptr;
	const Color* foreground = nullptr;
	const Color* background = nullptr;
	const Font* font = nullptr;
	const FillImage* backgroundImage = nullptr;
};
Look chooseLook(const Component* component);

// A peer whose operations do nothing until a class gives them a body.
class BasicPeer : public ComponentPeer {
public:
	std::string getContainerID(Component*) override { return ""; }
	void renderAdd(RenderContext*, ServerComponentUpdate*, const std::string&, Component*) override {}
	void renderHtml(RenderContext*, ServerComponentUpdate*, XMLNode*, Component*) override {}
	void processAction(ClientInput*, Component*, XMLNode*) override {}
	void renderUpdate(RenderContext*, ServerComponentUpdate*, const std::string&, Replaced&) override {}
	void renderDispose(RenderContext*, ServerComponentUpdate*, Component*) override {}
	void processPropertyUpdate(ClientInput*, Component*, XMLNode*) override {}
};

// A peer that renders changes of some properties as small directives.
class PartialPeer : public BasicPeer {
public:
	PartialPeer();
	~PartialPeer() override;
	PartialUpdateManager* getPartialUpdateManager() const override;
	// Whether the update can be rendered without drawing the component anew.
	bool canRenderInPlace(RenderContext* context, ServerComponentUpdate* update) const;

private:
	Reference<PartialUpdateManager> partial_;
};

// A render state that names one component (the last visible child).
class ComponentRenderState : public OVKObject {
public:
	ComponentRenderState(std::string className, Component* component)
		: className_(std::move(className)), component_(component)
	{
	}
	std::string getClassName() const override { return className_; }
	Component* getComponent() const { return component_.get(); }

private:
	std::string className_;
	Reference<Component> component_;
};

}  // namespace ovk
