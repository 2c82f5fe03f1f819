#include "webtoolkit/core/xml_node.h"

#include <expat.h>

namespace ovk {

std::string XMLNode::getAttr(const std::string& name) const
{
	auto it = attributes_.find(name);
	return it == attributes_.end() ? std::string() : it->second;
}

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
	Reference<XMLNode> root;
	std::vector<XMLNode*> open; // the path from the root to the element being read
};

void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
	auto* b = static_cast<TreeBuilder*>(data);
	if (b->open.size() >= static_cast<size_t>(kMaxXmlDepth) || (b->root && b->open.empty())) {
		XML_StopParser(b->parser, XML_FALSE);
		return;
	}
	Reference<XMLNode> node = new XMLNode(name);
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
	if (!b->open.empty())
		b->open.pop_back();
}

void onText(void* data, const XML_Char* text, int length)
{
	auto* b = static_cast<TreeBuilder*>(data);
	if (!b->open.empty())
		b->open.back()->appendValue(std::string(text, static_cast<size_t>(length)));
}

} // namespace

Reference<XMLNode> parseXml(const std::string& text)
{
	// Far above any style sheet; expat takes its length as an int.
	constexpr size_t kMaxText = 64u << 20;
	if (text.size() > kMaxText)
		return nullptr;
	TreeBuilder builder;
	builder.parser = XML_ParserCreate(nullptr);
	if (!builder.parser)
		return nullptr;
	XML_SetUserData(builder.parser, &builder);
	XML_SetElementHandler(builder.parser, onStart, onEnd);
	XML_SetCharacterDataHandler(builder.parser, onText);
	XML_Parse(builder.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
	XML_ParserFree(builder.parser);
	return builder.root;
}

} // namespace ovk
