#include "webtoolkit/engine/formatted_message.h"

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

} // namespace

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

} // namespace ovk
