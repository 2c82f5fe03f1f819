/*
 * Renders plain, toggle and radio buttons and takes their input back. renderHtml adds the script
 * library, builds the outer div, queues an init item for the client script, then fills the div
 * with text, icon and state icon, using a table when there is more than one. Dynamic casts add
 * what toggles and radio buttons need on top. The ids of the div, the inner elements and the init
 * item all come from getElementID, which ties them together. An update redraws the whole button,
 * and client input arrives as a selected value or a click.
 */
#include "webtoolkit/engine/button_peer.h"

#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/tri_cell_table.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace buttonpeer {

// Also the default gap beside the state icon, so changing it moves both.
const Extent* getDefaultIconTextMargin()
{
	static const Reference<Extent> margin = new Extent(5);
	return margin.get();
}

const Alignment* getDefaultTextPosition()
{
	static const Reference<Alignment> position = new Alignment(Alignment::TRAILING, Alignment::DEFAULT);
	return position.get();
}

// The opposite side to the default text position: LEADING here, TRAILING there.
const Alignment* getDefaultStatePosition()
{
	static const Reference<Alignment> position = new Alignment(Alignment::LEADING, Alignment::DEFAULT);
	return position.get();
}

}  // namespace buttonpeer

namespace {

constexpr const char* kButtonLibrary = "/ovk/core/js/Button.js";
constexpr const char* kButtonProcessor = "OVKButton.MessageProcessor";

// Falls back when the component has no value for the property. The result is lent either way, and
// the fallbacks used here live in statics.
template <class T>
const T* valueOr(const Component* c, int property, const T* fallback)
{
	const T* value = renderValue<T>(c, property);
	return value ? value : fallback;
}

// The returned div belongs to the parent. Styles are gathered in one CssStyle and written as a
// single attribute at the end, so a style added after that would be lost.
XMLNode* renderContainer(RenderContext* context, AbstractButton* button, XMLNode* parent)
{
	XMLNode* div = appendElement(parent, "div");
	div->setAttr("id", getElementID(button));
	div->setAttr("tabindex", tabIndexText(button));
	CssStyle style;
	style.setAttr("cursor", "pointer");
	style.setAttr("margin", "0px");
	style.setAttr("border-spacing", "0px");
	if (const Extent* width = renderValue<Extent>(button, prop::WIDTH))
		style.setAttr("width", width->cssVal());
	// Written only when the button has a direction of its own to give; otherwise the div inherits
	// one from its surroundings.
	if (const LayoutDirection* direction = button->getLayoutDirection())
		style.setAttr("direction", direction->isLeftToRight() ? "ltr" : "rtl");
	if (const Extent* height = renderValue<Extent>(button, prop::HEIGHT)) {
		style.setAttr("height", height->cssVal());
		// With a fixed height, content that does not fit is clipped and does not spill over the
		// elements below.
		style.setAttr("overflow", "hidden");
	}
	// Wrapping has to be switched on: an unset LINE_WRAP keeps the text on one line.
	if (!button->getRenderBoolProperty(prop::LINE_WRAP, false))
		style.setAttr("white-space", "nowrap");
	// Border, colours, font and background image all come from this one choice, so the parts of
	// different looks do not mix.
	Look look = chooseLook(button);
	borderrender::renderToStyle(&style, look.border);
	colorrender::renderToStyle(&style, look.foreground, look.background);
	fontrender::renderToStyle(&style, look.font);
	fillimagerender::renderToStyle(&style, context, look.backgroundImage, 0);
	if (const Insets* insets = renderValue<Insets>(button, prop::INSETS))
		style.setAttr("padding", insets->cssVal());
	alignmentrender::renderToStyle(&style, renderValue<Alignment>(button, prop::ALIGNMENT), button);
	std::string tip = button->getRenderStringProperty(prop::TOOL_TIP_TEXT);
	// A disabled button gets no tooltip.
	if (button->isRenderEnabled() && !tip.empty())
		div->setAttr("title", tip);
	div->setAttr("style", style.renderInline());
	return div;
}

// Null for a button that is not a toggle. The new node has no owner yet, so the caller must put it
// into a Reference at once.
XMLNode* stateIconNode(const AbstractButton* button, const std::string& id)
{
	auto* toggle = dynamic_cast<const ToggleButton*>(button);
	if (!toggle)
		return nullptr;
	const StateIcons& icons = toggle->stateIcons();
	XMLNode* img = imagerender::createImageElement(toggle->isSelected() ? icons.on : icons.off, nullptr, nullptr);
	img->setAttr("id", id + "_stateicon");
	return img;
}

std::string containerTableCss(const AbstractButton* button)
{
	std::string base = "border:0px none;border-collapse:collapse;";
	// The table is placed by its side margins, as an auto margin takes up the free space: for LEFT
	// it is on the right, for RIGHT on the left, for CENTER on both sides. Other results leave the
	// margin out.
	switch (alignmentrender::getRenderedHor(renderValue<Alignment>(button, prop::ALIGNMENT), button)) {
	case Alignment::LEFT:
		return base + " margin: 0 auto 0 0";
	case Alignment::CENTER:
		return base + " margin: 0 auto;";
	case Alignment::RIGHT:
		return base + " margin: 0 0 0 auto;";
	default:
		return base;
	}
}

// Merges the axes separately, with the first alignment winning where it is set: LEFT/DEFAULT over
// CENTER/TOP gives LEFT/TOP.
Reference<Alignment> combineAlignment(const Alignment* a, const Alignment* b)
{
	// With one side missing the other object itself is returned, not a copy, and the cast is there
	// only so that a Reference can hold it. Two nulls give a null Reference.
	if (!a || !b)
		return const_cast<Alignment*>(a ? a : b);
	return new Alignment(a->getHor() ? a->getHor() : b->getHor(), a->getVert() ? a->getVert() : b->getVert());
}

// The text goes into cell 0 in each layout. TEXT_ALIGNMENT overrides ALIGNMENT axis by axis, so
// setting just one axis keeps the other from the button.
void renderCellText(TriCellTable& table, const std::string& text, const AbstractButton* button)
{
	XMLNode* cell = table.getTdElement(0);
	if (!cell)
		return;
	CssStyle style;
	if (!button->getRenderBoolProperty(prop::LINE_WRAP, false))
		style.setAttr("white-space", "nowrap");
	Reference<Alignment> alignment = combineAlignment(renderValue<Alignment>(button, prop::TEXT_ALIGNMENT),
		renderValue<Alignment>(button, prop::ALIGNMENT));
	alignmentrender::renderToStyle(&style, alignment.get(), button);
	// Appends to the style the cell already has, unlike renderCellPart, which replaces it.
	if (!style.empty())
		cell->setAttr("style", cell->getAttr("style") + style.renderInline());
	cell->setValue(text);
}

void renderCellPart(TriCellTable& table, XMLNode* node, int index, const Alignment* alignment,
	const AbstractButton* button)
{
	XMLNode* cell = table.getTdElement(index);
	if (!cell) {
		// Taking a reference and letting it go frees a node that nobody else owns.
		Reference<XMLNode> dropped = node;
		return;
	}
	if (alignment) {
		CssStyle style;
		alignmentrender::renderToStyle(&style, alignment, button);
		cell->setAttr("style", style.renderInline());
	}
	cell->addChild(node);
}

void renderContent(XMLNode* container, AbstractButton* button)
{
	std::string id = getElementID(button);
	std::string text = button->getRenderStringProperty(prop::TEXT);
	std::string icon = button->getRenderStringProperty(prop::ICON);
	// The disabled icon stands in only for a button that has a normal icon; on its own it shows
	// nothing.
	if (!icon.empty() && !button->isRenderEnabled())
		icon = button->getRenderStringProperty(peerprop::DISABLED_ICON);
	Reference<XMLNode> iconNode;
	// A disabled button with an ICON keeps its icon element even when DISABLED_ICON is empty, so
	// the number of parts is the same as when it is enabled.
	if (!icon.empty() || (!button->getRenderStringProperty(prop::ICON).empty() && !button->isRenderEnabled())) {
		iconNode = imagerender::createImageElement(icon, nullptr, nullptr);
		iconNode->setAttr("id", id + "_icon");
	}
	Reference<XMLNode> stateNode = stateIconNode(button, id);
	// Ranges from 0 to 3. A toggle has at least 1, since its state icon is always made.
	int parts = !text.empty() + (iconNode ? 1 : 0) + (stateNode ? 1 : 0);
	if (parts == 0)
		return;
	// A lone part needs no arranging and goes straight into the div without a table.
	if (parts == 1) {
		if (!text.empty())
			appendText(container, text);
		else
			container->addChild(iconNode ? iconNode.get() : stateNode.get());
		return;
	}
	const Extent* iconMargin = valueOr<Extent>(button, prop::ICON_TEXT_MARGIN, buttonpeer::getDefaultIconTextMargin());
	const Extent* stateMargin = valueOr<Extent>(button, peerprop::STATE_MARGIN, buttonpeer::getDefaultIconTextMargin());
	// A position becomes an orientation with the button at hand, and the table constructors take
	// that orientation and not the Alignment.
	int iconOrientation = alignmentrender::iconTextPos2Orient(
		valueOr<Alignment>(button, prop::TEXT_POSITION, buttonpeer::getDefaultTextPosition()), button);
	int stateOrientation = alignmentrender::stateTextPos2Orient(
		valueOr<Alignment>(button, peerprop::STATE_POSITION, buttonpeer::getDefaultStatePosition()), button);
	const Alignment* alignment = renderValue<Alignment>(button, prop::ALIGNMENT);
	const Alignment* stateAlignment = renderValue<Alignment>(button, peerprop::STATE_ALIGNMENT);
	Reference<TriCellTable> table;
	// Cell 0 holds the text, 1 the icon and 2 the state icon. The constructor takes the pair for
	// text and icon first, then the pair for the state icon, and the cell numbers rely on that
	// order.
	if (parts == 3) {
		table = new TriCellTable(id, iconOrientation, iconMargin, stateOrientation, stateMargin);
		renderCellText(*table, text, button);
		renderCellPart(*table, iconNode.get(), 1, alignment, button);
		renderCellPart(*table, stateNode.get(), 2, stateAlignment, button);
	} else if (stateNode) {
		table = new TriCellTable(id, stateOrientation, stateMargin);
		// Two parts with a state icon among them: the other is either the text or the icon and
		// takes cell 0.
		if (!text.empty())
			renderCellText(*table, text, button);
		else
			renderCellPart(*table, iconNode.get(), 0, alignment, button);
		renderCellPart(*table, stateNode.get(), 1, stateAlignment, button);
	} else {
		table = new TriCellTable(id, iconOrientation, iconMargin);
		// Two parts without a state icon can only be text and icon, so neither needs a test.
		renderCellText(*table, text, button);
		renderCellPart(*table, iconNode.get(), 1, alignment, button);
	}
	// Comes after the cells are filled, because renderCellPart sets a cell's style outright.
	table->addCellCssText("padding:0px;");
	XMLNode* element = table->getTableElement();
	element->setAttr("id", id + "_table");
	element->setAttr("style", containerTableCss(button));
	// The div takes its own reference to the element, so it outlives the local table object.
	container->addChild(element);
}

// The style of an effect (rollover or pressed) when it is switched on.
struct Effect {
	// Property numbers, not values: renderEffect looks each one up on the button. The two
	// constants below are filled by position and must keep this order.
	int enabled, border, foreground, background, font, image, icon;
};
constexpr Effect kRollover{prop::ROLLOVER_ENABLED, prop::ROLLOVER_BORDER, prop::ROLLOVER_FOREGROUND,
	prop::ROLLOVER_BACKGROUND, prop::ROLLOVER_FONT, prop::ROLLOVER_BACKGROUND_IMAGE, prop::ROLLOVER_ICON};
constexpr Effect kPressed{prop::PRESSED_ENABLED, prop::PRESSED_BORDER, prop::PRESSED_FOREGROUND,
	prop::PRESSED_BACKGROUND, prop::PRESSED_FONT, peerprop::PRESSED_BACKGROUND_IMAGE, peerprop::PRESSED_ICON};

// Leaves both outputs untouched when the effect is off; the caller passes empty strings, so empty
// means there is nothing to show.
void renderEffect(RenderContext* context, const AbstractButton* button, const Effect& effect, bool hasIcon,
	std::string& styleText, std::string& iconOut)
{
	if (!button->getRenderBoolProperty(effect.enabled, false))
		return;
	CssStyle style;
	borderrender::renderToStyle(&style, button, effect.border);
	colorrender::renderToStyle(&style, button, effect.foreground, effect.background);
	fontrender::renderToStyle(&style, renderValue<Font>(button, effect.font));
	fillimagerender::renderToStyle(&style, context, renderValue<FillImage>(button, effect.image), 0);
	// An effect icon counts only where the button has a normal icon that it can replace.
	if (hasIcon)
		iconOut = button->getRenderStringProperty(effect.icon);
	if (!style.empty())
		styleText = style.renderInline();
}

// An empty property text counts as unset and gives the fallback.
std::string iconOr(const Component* c, int property, const char* fallback)
{
	std::string icon = c->getRenderStringProperty(property);
	return icon.empty() ? fallback : icon;
}

// Adds nothing for a button that is not a toggle. Both plain state icons are sent whatever the
// current state; the rollover and pressed pairs follow only when their effect is switched on.
void renderStateAttributes(RenderContext* context, const AbstractButton* button, XMLNode* item)
{
	auto* toggle = dynamic_cast<const ToggleButton*>(button);
	if (!toggle)
		return;
	const StateIcons& icons = toggle->stateIcons();
	item->setAttr("toggle", "true");
	item->setAttr("selected", toggle->isSelected() ? "true" : "false");
	item->setAttr("state-icon", icons.off);
	item->setAttr("selected-state-icon", icons.on);
	if (toggle->getRenderBoolProperty(prop::ROLLOVER_ENABLED, false)) {
		// The button's own icon property goes first, and the icon set of the toggle's kind fills
		// the gap.
		item->setAttr("rollover-state-icon", iconOr(toggle, peerprop::ROLLOVER_STATE_ICON, icons.rollover));
		item->setAttr("rollover-selected-state-icon",
			iconOr(toggle, peerprop::ROLLOVER_SELECTED_STATE_ICON, icons.rolloverSelected));
	}
	if (toggle->getRenderBoolProperty(prop::PRESSED_ENABLED, false)) {
		item->setAttr("pressed-state-icon", iconOr(toggle, peerprop::PRESSED_STATE_ICON, icons.pressed));
		item->setAttr("pressed-selected-state-icon",
			iconOr(toggle, peerprop::PRESSED_SELECTED_STATE_ICON, icons.pressedSelected));
	}
	auto* radio = dynamic_cast<const RadioButton*>(toggle);
	// A radio button may stand without a group, and then the attribute is left out.
	if (radio && radio->getGroup() && context)
		item->setAttr("group", radio->getGroup()->getRenderID());
}

// Expects a context with a server message, which renderHtml has checked before the call.
void renderButtonInitDirective(RenderContext* context, AbstractButton* button)
{
	Reference<XMLNode> init = context->getServerMessage()->getItemizedDirective(ServerMessage::POSTUPDATE,
		kButtonProcessor, "init", false);
	XMLNode* item = new XMLNode("item");
	item->setAttr("eid", getElementID(button));
	// Reads the normal icon even for a disabled button, so default-icon can differ from the image
	// that renderContent draws.
	std::string icon = button->getRenderStringProperty(prop::ICON);
	std::string rolloverStyle, pressedStyle, rolloverIcon, pressedIcon;
	renderEffect(context, button, kRollover, !icon.empty(), rolloverStyle, rolloverIcon);
	renderEffect(context, button, kPressed, !icon.empty(), pressedStyle, pressedIcon);
	init->setAttr("rollover-style", rolloverStyle);
	init->setAttr("pressed-style", pressedStyle);
	// Pairs each attribute name with a pointer to its text, so one loop can leave out the empty
	// ones.
	const std::pair<const char*, const std::string*> icons[] = {{"default-icon", &icon},
		{"rollover-icon", &rolloverIcon}, {"pressed-icon", &pressedIcon}};
	for (const auto& [name, value] : icons)
		if (!value->empty())
			item->setAttr(name, *value);
	// Written only for the exception: a button with listeners gets no such attribute, and the same
	// goes for an enabled one below.
	if (!button->hasActionListeners())
		item->setAttr("server-notify", "false");
	if (!button->isRenderEnabled())
		item->setAttr("enabled", "false");
	renderStateAttributes(context, button, item);
	// The item has no owner until this call, so an early return above it would leak the node.
	init->addChild(item);
}

}  // namespace

void ButtonPeer::renderHtml(RenderContext* context, ServerComponentUpdate*, XMLNode* parent, Component* component)
{
	auto* button = dynamic_cast<AbstractButton*>(component);
	// A component that is not an AbstractButton is passed over without output. The helpers below
	// rely on these checks and do not repeat them.
	if (!context || !parent || !button || !context->getServerMessage())
		return;
	context->getServerMessage()->addLibrary(kButtonLibrary);
	XMLNode* container = renderContainer(context, button, parent);
	renderButtonInitDirective(context, button);
	renderContent(container, button);
}

void ButtonPeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	debugOut("ButtonPeer::renderAdd(", componentDebugString(component), ")");
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

// No property is updated in place: whatever changed, the button is rendered anew.
void ButtonPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced&)
{
	replaceWhole(*this, context, update, targetId);
}

// Names the same library and processor as the init directive, so the script that set the button up
// is also the one told to drop it.
void ButtonPeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	renderDisposeItem(context, component, kButtonLibrary, kButtonProcessor);
}

void ButtonPeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	if (!input || !component || !property)
		return;
	debugOut("ButtonPeer::processPropertyUpdate(", component->getRenderID(), ")");
	// SELECTED is the one property taken from the client; other names are ignored. The value is
	// passed on as text, not turned into a bool here.
	if (propertyName2Index(property->getAttr("name")) == prop::SELECTED)
		input->setComponentProperty(component, prop::SELECTED, new OVKString(property->getAttr("value")));
}

void ButtonPeer::processAction(ClientInput* input, Component* component, XMLNode*)
{
	debugOut("ButtonPeer::processAction()");
	// A click carries no value, so null is passed and the action node goes unread.
	if (input && component)
		input->setComponentAction(component, prop::CLICK, nullptr);
}

}  // namespace ovk
