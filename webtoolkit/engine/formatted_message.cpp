/*
 * Builds the fixed markup of the two overlays once, in their constructors, and turns it into
 * directives of a server message. FormattedMessage::renderUpdate sends the whole tree and then
 * calls the virtual addSpecificUpdatePart, through which a result message adds its script library
 * and colours to the same directive. Later result texts travel without the tree, in the small
 * directives of renderResultText. renderPostForm stands apart from the overlays: it moves a form's
 * entries into a directive and empties the form.
 */
#include "webtoolkit/engine/formatted_message.h"

#include "webtoolkit/core/post_form.h"

#include "webtoolkit/engine/server_message.h"
#include "webtoolkit/engine/xml_text.h"

namespace ovk {

namespace {

constexpr const char* kCellStyle = "width:100%;height:100%;border:0px;padding:0px;";

// outer div > table > tbody > tr > td > inner div; returns the outer div.
Reference<XMLNode> overlay(const std::string& outerStyle, const std::string& innerId, const std::string& innerStyle,
	const std::string& text)
{
	Reference<XMLNode> outer = new XMLNode("div");
	outer->setAttr("style", outerStyle);
	XMLNode* parent = outer.get();
	// Each new element becomes the parent of the next, so parent ends as the td that takes the
	// inner div. It is a bare pointer: once the local reference goes, the tree under outer keeps
	// the element.
	for (const char* name : {"table", "tbody", "tr", "td"}) {
		Reference<XMLNode> child = new XMLNode(name);
		if (child->getName() == "table")
			child->setAttr("style", kCellStyle);
		parent->addChild(child.get());
		parent = child.get();
	}
	Reference<XMLNode> inner = new XMLNode("div");
	inner->setAttr("id", innerId);
	inner->setAttr("style", innerStyle);
	inner->appendValue(text);
	parent->addChild(inner.get());
	return outer;
}

}  // namespace

DefaultDelayMessage::DefaultDelayMessage(const std::string& text)
{
	content_ = overlay("position:absolute;top:0px;left:0px;width:100%;height:100%;cursor:wait;margin:0px;"
					   "padding:0px;visibility:hidden;z-index:10000;",
		"serverDelayMessageLong",
		"margin-top:40px;margin-left:auto;margin-right:auto;background-color:#fbfcf2;color:#000000;"
		"padding:40px;width:150px;border:groove 2px #bfbfcf;font-family:verdana,arial,helvetica,sans-serif;"
		"font-size:10pt;text-align:center;",
		text);
}

DefaultResultMessage::DefaultResultMessage()
{
	// The z-index of 11000 puts this overlay above the delay message with its 10000 when both are
	// shown. It starts with display:none, where the delay message starts with visibility:hidden.
	content_ = overlay("position:absolute;top:0px;left:0px;width:100%;height:100%;cursor:wait;margin:0px;"
					   "padding:0px;display:none;z-index:11000;",
		"serverResultMessageLong",
		"margin-top:40px;margin-left:auto;margin-right:auto;background-color:#fbfcf2;padding:40px;width:150px;"
		"border:groove 2px #bfbfcf;font-family:verdana,arial,helvetica,sans-serif;font-size:10pt;"
		"text-align:center;",
		"");
	setErrorColor(color::get(color::RED));
	setOkColor(color::get(color::BLUE));
}

void FormattedMessage::renderUpdate(ServerMessage* message)
{
	if (!message || !content_)
		return;
	Reference<XMLNode> directive = message->appendPartDirective(ServerMessage::INIT,
		getProcessorName() + ".MessageProcessor", "set-message");
	// The id comes from a virtual method and is written here at each send, not by the
	// constructors, so content_ has none before its first renderUpdate.
	content_->setAttr("xmlns", kXhtmlNamespace);
	content_->setAttr("id", getElementId());
	// The same tree each time: it is shared, not copied.
	appendElement(directive.get(), "content")->addChild(content_.get());
	addSpecificUpdatePart(message, directive.get());
}

void ResultMessage::addSpecificUpdatePart(ServerMessage* message, XMLNode* directive)
{
	if (!message || !directive)
		return;
	message->addLibrary("/ovk/core/js/ResultMessage.js");
	if (okColor_)
		directive->setAttr("ok-color", okColor_->cssVal());
	// With an error colour alone, black goes out as the ok colour. With an ok colour alone, no
	// error-color is written, and with neither the directive gets no colour attribute.
	if (errorColor_) {
		directive->setAttr("error-color", errorColor_->cssVal());
		if (!okColor_)
			directive->setAttr("ok-color", "#000000");
	}
}

void ResultMessage::renderResultText(ServerMessage* message, unsigned error, const std::string& text)
{
	if (!message || text.empty())
		return;
	message->addLibrary("/ovk/core/js/ResultMessage.js");
	// This method is static and cannot ask getProcessorName, so the literal repeats that name and
	// has to change together with it.
	Reference<XMLNode> directive = message->appendPartDirective(ServerMessage::POSTUPDATE,
		"OVKServerResultMessage.MessageProcessor", "show-result");
	directive->setAttr("msg", text);
	// Only the fact of an error is sent: 1 and 500 both become "true".
	directive->setAttr("error", error != 0 ? "true" : "false");
}

void renderPostForm(ServerMessage* message, PostForm* form)
{
	if (!message || !form || form->names().empty())
		return;
	message->addLibrary("/ovk/core/js/PostForm.js");
	Reference<XMLNode> directive = message->appendPartDirective(ServerMessage::POSTUPDATE,
		"OVKPostForm.MessageProcessor", "submit");
	directive->setAttr("action", form->getAction());
	directive->setAttr("method", form->getMethod().empty() ? "POST" : form->getMethod());
	// Names and values are parallel lists paired by index, so a name that occurs twice gives two
	// inputs, in the form's order.
	for (size_t i = 0; i < form->names().size(); ++i) {
		XMLNode* input = appendElement(directive.get(), "input");
		input->setAttr("name", form->names()[i]);
		input->setAttr("value", form->values()[i]);
	}
	form->clearData();
}

}  // namespace ovk
