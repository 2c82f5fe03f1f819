// The CSS property map every peer writes its inline "style" attributes with:
// ordered by name, and the first writer of a property wins.
#pragma once

#include "webtoolkit/core/object.h"

#include <map>

namespace ovk {

class XMLNode;

class CssStyle : public OVKObject {
public:
	std::string getClassName() const override { return "CssStyle"; }
	// Keeps an earlier value of the name.
	void setAttr(const std::string& name, const std::string& value) { attributes_.emplace(name, value); }
	// Stores the source's value under the target, replacing; nothing without a
	// source value or with an empty target.
	void copyAttr(const std::string& target, const std::string& source);
	bool hasAttr(const std::string& name) const { return attributes_.count(name) > 0; }
	std::string getAttr(const std::string& name) const;
	bool empty() const { return attributes_.empty(); }
	size_t size() const { return attributes_.size(); }
	// "name:value;" for each property in name order.
	std::string renderInline() const;
	// Sets the element's attribute to the inline text, unless the style is empty.
	void renderToElement(XMLNode* element, const std::string& attribute = "style") const;

private:
	std::map<std::string, std::string> attributes_;
};

}  // namespace ovk
