/*
 * Edits stored CSS attributes and writes them out as inline style text.
 */
#include "webtoolkit/engine/css_style.h"

#include "webtoolkit/core/xml_node.h"

namespace ovk {

void CssStyle::copyAttr(const std::string& target, const std::string& source)
{
	auto it = attributes_.find(source);
	if (target.empty() || it == attributes_.end())
		return;
	// The value is copied first because writing the target may add an entry to the container being
	// read.
	std::string value = it->second;
	attributes_[target] = value;
}

std::string CssStyle::getAttr(const std::string& name) const
{
	auto it = attributes_.find(name);
	return it == attributes_.end() ? std::string() : it->second;
}

std::string CssStyle::renderInline() const
{
	std::string out;
	for (const auto& [name, value] : attributes_)
		out += name + ":" + value + ";";
	return out;
}

void CssStyle::renderToElement(XMLNode* element, const std::string& attribute) const
{
	// An empty style leaves the element's attribute untouched.
	if (element && !attributes_.empty())
		element->setAttr(attribute, renderInline());
}

}  // namespace ovk
