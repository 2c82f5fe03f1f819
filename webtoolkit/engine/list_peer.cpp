/*
 * Draws list boxes and select fields by writing directives that the browser's list processor
 * carries out. A list's model is first run through its cell renderer into texts and inline styles,
 * and the key of that result decides whether the content is written or an earlier id is reused.
 * The "init" directive then ties the content id to the element, its look and its selection. The
 * ids live in the render context, so lists drawn with the same context share them. Selections and
 * actions coming back from the browser are handed to the client input.
 */
#include "webtoolkit/engine/list_peer.h"

#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/css_render.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

constexpr const char* kListLibrary = "/ovk/core/js/ListComponent.js";
constexpr const char* kListProcessor = "OVKListComponent.MessageProcessor";

// The length in bytes goes in front of the text, so a text that itself holds digits or colons
// cannot be taken for the start of the next entry.
void appendCounted(std::string& key, const std::string& text)
{
	key += std::to_string(text.size());
	key += ':';
	key += text;
}

// Values and styles are read by the same index, which holds because the styles, once present, are
// as many as the values. In styled content an item without a style of its own gets an empty
// "style" attribute.
void renderLoadContentDirective(RenderContext* context, const RenderedListModelData& data, int contentId)
{
	Reference<XMLNode> load = context->getServerMessage()->getItemizedDirective(ServerMessage::INIT, kListProcessor,
		"load-content", false);
	load->setAttr("content-id", std::to_string(contentId));
	if (data.isStyled())
		load->setAttr("styled", "true");
	for (size_t i = 0; i < data.getValues().size(); ++i) {
		XMLNode* item = appendElement(load.get(), "item");
		item->setAttr("value", data.getValues()[i]);
		if (data.isStyled())
			item->setAttr("style", data.getStyles()[i]);
	}
}

// Border, colours and font are written whatever the client; width, height, padding and position
// need the client's properties and are left out without them.
void createListStyle(RenderContext* context, AbstractListComponent* list, CssStyle& style)
{
	Look look = chooseLook(list);
	borderrender::renderToStyle(&style, look.border);
	// Each colour falls back by itself, so a list with just a background set still gets black
	// text.
	colorrender::renderToStyle(&style, look.foreground ? look.foreground : color::get(color::BLACK),
		look.background ? look.background : color::get(color::WHITE));
	fontrender::renderToStyle(&style, look.font);
	const ClientPropertyView* client = context->getClientProperties();
	if (!client)
		return;
	// Held by a Reference for the whole method, because width may end up as a raw pointer to it.
	Reference<Extent> fullWidth = new Extent(100, Extent::PERCENT);
	const Extent* width = renderValue<Extent>(list, prop::WIDTH);
	if (!width)
		width = fullWidth.get();
	// A client with this property set gets no percentage width at all. A list without a width
	// counts as 100 percent here, so it too goes without one on such a client, while a width in
	// pixels is written for both kinds.
	if (!(client->getBoolean(clientprop::SELECT_PERCENT_WIDTH) && width->getUnits() == Extent::PERCENT))
		style.setAttr("width", width->cssVal());
	if (const Extent* height = renderValue<Extent>(list, prop::HEIGHT))
		style.setAttr("height", height->cssVal());
	static const Reference<Insets> noInsets = new Insets(0, 0);
	const Insets* insets = renderValue<Insets>(list, prop::INSETS);
	style.setAttr("padding", (insets ? insets : noInsets.get())->cssVal());
	style.setAttr("position", "relative");
}

// No attribute or element is written when nothing is selected. With multiple set, the range
// between the lowest and highest index is walked and the gaps are skipped: with 1 and 3 selected,
// it visits 1, 2 and 3 and writes items 1 and 3.
void renderSelection(AbstractListComponent* list, XMLNode* init, bool multiple)
{
	ListSelectionModel* selection = list->getSelectionModel();
	if (!selection || selection->getMinSelectedIndex() < 0)
		return;
	if (!multiple) {
		init->setAttr("selection-index", std::to_string(selection->getMinSelectedIndex()));
		return;
	}
	XMLNode* element = appendElement(init, "selection");
	for (int i = selection->getMinSelectedIndex(); i <= selection->getMaxSelectedIndex(); ++i)
		if (selection->isSelectedIndex(i))
			appendElement(element, "item")->setAttr("index", std::to_string(i));
}

// Expects a context with a server message and a list that is not null; renderAdd checks all three
// before calling.
void renderListInitDirective(RenderContext* context, AbstractListComponent* list, const std::string& containerId)
{
	// Comes first because "init" refers to the content by this id, and a content new to this
	// context has its "load-content" written during the call.
	int contentId = ListComponentPeer::renderContent(context, list);
	Reference<XMLNode> init = context->getServerMessage()->getItemizedDirective(ServerMessage::POSTUPDATE,
		kListProcessor, "init", false);
	// The container is the element the list is put into; "eid" is the list's own element id, the
	// one renderDispose names later.
	init->setAttr("container-eid", containerId);
	init->setAttr("eid", getElementID(list));
	init->setAttr("content-id", std::to_string(contentId));
	init->setAttr("enabled", list->isRenderEnabled() ? "true" : "false");
	if (list->hasActionListeners())
		init->setAttr("server-notify", "true");
	CssStyle style;
	createListStyle(context, list, style);
	init->setAttr("style", style.renderInline());
	// The rollover style is sent just when the effect is switched on; the property counts as off
	// when unset.
	if (list->getRenderBoolProperty(prop::ROLLOVER_ENABLED, false)) {
		CssStyle rollover;
		colorrender::renderToStyle(&rollover, list, prop::ROLLOVER_FOREGROUND, prop::ROLLOVER_BACKGROUND);
		fontrender::renderToStyle(&rollover, renderValue<Font>(list, prop::ROLLOVER_FONT));
		init->setAttr("rollover-style", rollover.renderInline());
	}
	// Stays false for anything but a list box, so a select field gets a single "selection-index"
	// whatever mode its selection model is in.
	bool multiple = false;
	if (list->asListBox()) {
		init->setAttr("type", "list-box");
		multiple = list->getSelectionModel() && list->getSelectionModel()->getSelectionMode() == 2;
		if (multiple)
			init->setAttr("multiple", "true");
	}
	init->setAttr("tab-index", tabIndexText(list));
	std::string tip = list->getRenderStringProperty(prop::TOOL_TIP_TEXT);
	if (!tip.empty())
		init->setAttr("tool-tip", tip);
	renderSelection(list, init.get(), multiple);
}

}  // namespace

// Without a list or a model the content is empty. Without a cell renderer the model's own values
// are shown, and an item that comes out null becomes an empty text, so the indices still match the
// model's.
RenderedListModelData::RenderedListModelData(AbstractListComponent* list)
{
	ListModel* model = list ? list->getModel() : nullptr;
	ListCellRenderer* renderer = list ? list->getCellRenderer() : nullptr;
	int size = model ? model->size() : 0;
	for (int i = 0; i < size; ++i) {
		Reference<OVKObject> value = model->get(i);
		Reference<OVKObject> shown = renderer ? renderer->renderItem(list, value.get(), i) : value;
		values_.push_back(shown ? shown->toString() : std::string());
		StyledItem* styled = shown ? shown->asStyledItem() : nullptr;
		if (!styled)
			continue;
		CssStyle style;
		colorrender::renderToStyle(&style, styled->getForeground(), styled->getBackground());
		fontrender::renderToStyle(&style, styled->getFont());
		// An item whose style comes out empty doesn't make the content styled, so it can share its
		// id with a plain list of the same texts.
		if (style.empty())
			continue;
		// Grows to the full item count at the first styled item and changes nothing at later ones.
		// Of three items with just the second styled, the styles end up as empty, CSS, empty.
		styles_.resize(static_cast<size_t>(size));
		styles_[static_cast<size_t>(i)] = style.renderInline();
	}
}

// Plain items "ab" and "c" give "P2:ab1:c", while "a" and "bc" give "P1:a2:bc"; joined without
// lengths, both would read "abc".
std::string RenderedListModelData::getContentKey() const
{
	// The first letter keeps plain items "a" and "x" apart from one item "a" with the style "x",
	// whose counted parts are the same.
	std::string key = isStyled() ? "S" : "P";
	for (size_t i = 0; i < values_.size(); ++i) {
		appendCounted(key, values_[i]);
		if (isStyled())
			appendCounted(key, styles_[i]);
	}
	return key;
}

int ListComponentPeer::renderContent(RenderContext* context, AbstractListComponent* list)
{
	if (!context || !list || !context->getServerMessage())
		return -1;
	Reference<RenderedListModelData> data = new RenderedListModelData(list);
	std::map<std::string, int>& ids = context->getListContentIds();
	// The size is taken before the insertion, so the first content gets id 0 and the next new one
	// 1. For a key already present, emplace leaves the entry alone and the older id is returned.
	auto [it, added] = ids.emplace(data->getContentKey(), static_cast<int>(ids.size()));
	if (added)
		renderLoadContentDirective(context, *data, it->second);
	return it->second;
}

void ListComponentPeer::renderAdd(RenderContext* context, ServerComponentUpdate*, const std::string& targetId,
	Component* component)
{
	auto* list = dynamic_cast<AbstractListComponent*>(component);
	if (!context || !list || !context->getServerMessage())
		return;
	context->getServerMessage()->addLibrary(kListLibrary);
	renderListInitDirective(context, list, targetId);
}

// The given container id becomes the target id of renderAdd. The parent node is not used, as the
// list is built in the browser from the directive.
void ListComponentPeer::renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode*,
	Component* component, const std::string& containerId)
{
	renderAdd(context, update, containerId, component);
}

// There is no partial rendering here: whatever changed, the whole list is drawn anew, and its
// component is then recorded in the replaced set.
void ListComponentPeer::renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
	Replaced& replaced)
{
	if (!context || !update || !update->getParent())
		return;
	replaceWhole(*this, context, update, targetId);
	replaced.insert(update->getParent());
}

void ListComponentPeer::renderDispose(RenderContext* context, ServerComponentUpdate*, Component* component)
{
	if (!context || !component || !context->getServerMessage())
		return;
	ServerMessage* message = context->getServerMessage();
	// Added here too, since a reply may dispose of a list without drawing one.
	message->addLibrary(kListLibrary);
	message->getItemizedDirective(ServerMessage::PREREMOVE, kListProcessor, "dispose", false)
		->setAttr("eid", getElementID(component));
}

// Properties other than the selection are ignored. A message without items still sets the
// property, to an empty vector, which is how a cleared selection arrives.
void ListComponentPeer::processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property)
{
	if (!input || !component || !property || propertyName2Index(property->getAttr("name")) != prop::SELECTION)
		return;
	Reference<OVKIntVector> indices = new OVKIntVector();
	for (const Reference<XMLNode>& item : property->getChildElementsByTagName("item"))
		indices->push_back(parseInt(item->getAttr("index")));
	input->setComponentProperty(component, prop::SELECTION, indices.get());
}

// The action carries no value; which items are selected travels separately, through
// processPropertyUpdate.
void ListComponentPeer::processAction(ClientInput* input, Component* component, XMLNode*)
{
	if (input && component)
		input->setComponentAction(component, prop::ACTION, nullptr);
}

}  // namespace ovk
