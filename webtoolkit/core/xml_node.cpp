/*
 * Builds an XMLNode tree from text through expat's callbacks and answers lookups on it.
 * readXmlTree hands a TreeBuilder to expat as user data; onStart attaches an element and puts it
 * on the open path, onText collects text by the chosen placement, and onEnd takes the element off
 * again. An error or a stop leaves the nodes read so far in place. parseXml is the short way in,
 * which returns just the root.
 */
#include "webtoolkit/core/xml_node.h"

#include <expat.h>

#include <climits>

namespace ovk {

std::string XMLNode::getAttr(const std::string& name) const
{
	auto it = attributes_.find(name);
	return it == attributes_.end() ? std::string() : it->second;
}

// Looks at direct children and does not search deeper.
XMLNode* XMLNode::getChildElementByTagName(const std::string& name) const
{
	for (const Reference<XMLNode>& child : children_)
		if (child->name_ == name)
			return child.get();
	return nullptr;
}

std::vector<Reference<XMLNode>> XMLNode::getChildElementsByTagName(const std::string& name) const
{
	std::vector<Reference<XMLNode>> found;
	for (const Reference<XMLNode>& child : children_)
		if (child->name_ == name)
			found.push_back(child);
	return found;
}

namespace {

struct TreeBuilder {
	XML_Parser parser;
	const XmlReadRules& rules;
	Reference<XMLNode> root;
	// Plain pointers are enough, as the root reference or the parent's child list keeps each node
	// alive.
	std::vector<XMLNode*> open;  // the path from the root to the element being read
	std::string pendingText;     // NextEndTag: the text since the last end tag
	bool stopped = false;
};

void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
	auto* b = static_cast<TreeBuilder*>(data);
	// With a maxDepth of 128, an element at level 129 stops the parse. The second test keeps
	// another top-level element from replacing the root.
	if (b->open.size() >= static_cast<size_t>(b->rules.maxDepth) || (b->root && b->open.empty())) {
		b->stopped = true;
		// XML_FALSE makes the stop final, so the parser cannot be resumed.
		XML_StopParser(b->parser, XML_FALSE);
		return;
	}
	Reference<XMLNode> node = new XMLNode(name);
	// expat passes names and values alternately, closed by a null name.
	for (const XML_Char** a = attributes; a[0]; a += 2)
		node->setAttr(a[0], a[1]);
	if (b->open.empty())
		b->root = node;
	else
		b->open.back()->addChild(node.get());
	b->open.push_back(node.get());
}

void onEnd(void* data, const XML_Char*)
{
	auto* b = static_cast<TreeBuilder*>(data);
	// A maxDepth of 0 refuses even the root, and expat may still report the end of an empty
	// element after a stop, so the path can be empty here.
	if (b->open.empty())
		return;
	if (!b->pendingText.empty()) {
		// Each element ends once, so its value is still empty here.
		b->open.back()->appendValue(b->pendingText);
		b->pendingText.clear();
	}
	b->open.pop_back();
}

void onText(void* data, const XML_Char* text, int length)
{
	auto* b = static_cast<TreeBuilder*>(data);
	// expat may split one run of text over several calls, so both placements append. Under
	// NextEndTag, "<a>x<b>y</b></a>" gives "xy" to b and nothing to a.
	if (b->rules.text == XmlTextPlacement::NextEndTag)
		b->pendingText.append(text, static_cast<size_t>(length));
	else if (!b->open.empty())
		b->open.back()->appendValue(std::string(text, static_cast<size_t>(length)));
}

}  // namespace

XmlTree readXmlTree(const char* data, size_t length, const XmlReadRules& rules)
{
	XmlTree tree;
	// expat takes the length as an int.
	if (!data || length > static_cast<size_t>(INT_MAX))
		return tree;
	TreeBuilder builder{XML_ParserCreate(rules.encoding), rules, nullptr, {}, {}, false};
	if (!builder.parser)
		return tree;
	XML_SetUserData(builder.parser, &builder);
	XML_SetElementHandler(builder.parser, onStart, onEnd);
	XML_SetCharacterDataHandler(builder.parser, onText);
	// XML_TRUE marks the final piece, so elements still open at the end of the text count as an
	// error.
	bool parsed = XML_Parse(builder.parser, data, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
	XML_ParserFree(builder.parser);
	// The root is handed over even after a failure; wellFormed tells the two cases apart.
	tree.root = builder.root;
	tree.wellFormed = parsed && !builder.stopped;
	return tree;
}

Reference<XMLNode> parseXml(const std::string& text)
{
	// Far above any style sheet.
	constexpr size_t kMaxText = 64u << 20;
	if (text.size() > kMaxText)
		return nullptr;
	return readXmlTree(text.data(), text.size(), XmlReadRules{}).root;
}

}  // namespace ovk
