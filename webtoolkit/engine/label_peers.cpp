/*
 * Draws a label in the form its properties call for: a span for text, an img for an icon, a
 * two-cell table for both, and nothing when both are empty. LabelPeer::renderHtml makes that
 * choice, and each form carries the label's element id on its outermost element. An update redraws
 * the label as a whole, since a changed property may call for another form. SimpleLabelPeer goes
 * another way and only puts the text into markup that its parent already has.
 */
#include "webtoolkit/engine/label_peers.h"

#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/tri_cell_table.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace labelpeer {

const Alignment* getDefaultTextPosition()
{
	// Made on the first call and held by the static reference for the rest of the run, so the bare
	// pointer stays valid. Labels without a position of their own share this one object.
	static const Reference<Alignment> position = new Alignment(Alignment::TRAILING, Alignment::DEFAULT);
	return position.get();
}

const Extent* getDefaultIconTextMargin()
{
	static const Reference<Extent> margin = new Extent(3);
	return margin.get();
}

}  // namespace labelpeer

namespace {

void setToolTip(const Component* label, XMLNode* element)
{
	std::string tip = label->getRenderStringProperty(prop::TOOL_TIP_TEXT);
	if (!tip.empty())
		element->setAttr("title", tip);
}

void setNoWrap(const Component* component, CssStyle& style)
{
	// Wrapping is off unless the property turns it on. When it is on, nothing is written, and the
	// browser applies the value inherited from the surroundings.
	if (!component->getRenderBoolProperty(prop::LINE_WRAP, false))
		style.setAttr("white-space", "nowrap");
}

}  // namespace

void LabelPeer::renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Component* component)
{
	renderAddAsDomAdd(*this, context, update, targetId, component);
}

void LabelPeer::renderHtml(RenderContext*, ServerComponentUpdate*, XMLNode* parent, Component* label)
{
	if (!label || !parent)
		return;
	// An empty string counts as absent, so an icon with an empty text is drawn as a plain img.
	bool icon = !label->getRenderStringProperty(prop::ICON).empty();
	bool text = !label->getRenderStringProperty(prop::TEXT).empty();
	if (icon && text)
		renderIconTextLabel(label, parent);
	else if (icon)
		renderIconLabel(label, parent);
	else if (text)
		renderTextLabel(label, parent);
}

void LabelPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced&)
{
	if (context && update)
		replaceWhole(*this, context, update, targetId);
}

void LabelPeer::renderTextContent(const Component* label, XMLNode* element)
{
	if (label && element)
		element->setValue(label->getRenderStringProperty(prop::TEXT));
}

void LabelPeer::renderTextLabel(Component* label, XMLNode* parent)
{
	XMLNode* span = new XMLNode("span");
	span->setAttr("id", getElementID(label));
	renderTextContent(label, span);
	CssStyle style;
	setNoWrap(label, style);
	colorrender::renderToStyle(&style, label);
	fontrender::renderToStyle(&style, label);
	// Leaves the style attribute out when nothing was set, as for a wrapping label without colours
	// or font.
	style.renderToElement(span);
	setToolTip(label, span);
	parent->addChild(span);
}

void LabelPeer::renderIconLabel(Component* label, XMLNode* parent)
{
	// No size limits are passed here; the maximum icon width and height are applied only to a
	// label that also has text.
	XMLNode* img = imagerender::createImageElement(label->getRenderStringProperty(prop::ICON), nullptr, nullptr);
	img->setAttr("id", getElementID(label));
	img->setAttr("style", "border:0px none;");
	setToolTip(label, img);
	parent->addChild(img);
}

void LabelPeer::renderIconTextLabel(Component* label, XMLNode* parent)
{
	const Alignment* position = renderValue<Alignment>(label, prop::TEXT_POSITION);
	if (!position)
		position = labelpeer::getDefaultTextPosition();
	const Extent* margin = renderValue<Extent>(label, prop::ICON_TEXT_MARGIN);
	if (!margin)
		margin = labelpeer::getDefaultIconTextMargin();
	std::string id = getElementID(label);
	// Cell 0 holds the text and cell 1 the icon whatever the position; the orientation worked out
	// from the position and the label settles how the table arranges them.
	Reference<TriCellTable> table = new TriCellTable(id, alignmentrender::iconTextPos2Orient(position, label), margin);
	table->addCellCssText("padding:0px;");

	XMLNode* textCell = table->getTdElement(0);
	CssStyle textStyle;
	textStyle.setAttr("border", "0px none");
	setNoWrap(label, textStyle);
	alignmentrender::renderToStyle(&textStyle, renderValue<Alignment>(label, prop::TEXT_ALIGNMENT), label);
	// The cell may already carry style text from the table, so the new properties are appended to
	// it. Text in front has to end with ";", as the padding above does.
	textCell->setAttr("style", textCell->getAttr("style") + textStyle.renderInline());
	renderTextContent(label, textCell);

	XMLNode* iconCell = table->getTdElement(1);
	iconCell->addChild(imagerender::createImageElement(label->getRenderStringProperty(prop::ICON),
		renderValue<Extent>(label, prop::MAX_ICON_WIDTH), renderValue<Extent>(label, prop::MAX_ICON_HEIGHT)));

	XMLNode* element = table->getTableElement();
	element->setAttr("id", id);
	setToolTip(label, element);
	CssStyle style;
	// A label without a layout direction writes none, so the table takes over the direction of its
	// surroundings.
	if (const LayoutDirection* direction = label->getLayoutDirection())
		style.setAttr("direction", direction->isLeftToRight() ? "ltr" : "rtl");
	colorrender::renderToStyle(&style, label);
	fontrender::renderToStyle(&style, label);
	style.setAttr("border", "0px none");
	style.setAttr("border-collapse", "collapse");
	element->setAttr("style", style.renderInline());
	// With the text centred horizontally against the icon, both contents are centred in their
	// cells, so that a narrow icon and a wide text share one middle line.
	if (position->getHor() == Alignment::CENTER) {
		textCell->setAttr("align", "center");
		iconCell->setAttr("align", "center");
	}
	// The TriCellTable is released when the method returns; the element lives on because the
	// parent now holds it.
	parent->addChild(element);
}

void SimpleLabelPeer::renderHtml(RenderContext*, ServerComponentUpdate*, XMLNode* parent, Component* label)
{
	if (!label || !parent)
		return;
	// The text goes into the parent's first child if there is one, otherwise into the parent
	// itself. No id, style or tooltip is written, and an empty text is set like any other.
	XMLNode* target = parent->getChildren().empty() ? parent : parent->getChildren().front().get();
	target->setValue(label->getRenderStringProperty(prop::TEXT));
}

}  // namespace ovk
