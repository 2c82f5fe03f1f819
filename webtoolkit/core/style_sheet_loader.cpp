/*
 * Turns style sheet XML into a StyleSheet in two passes. The text is parsed into a node tree; the
 * first pass builds a style from each element that has properties and files it by name and type,
 * and the second links styles to their bases. PropertyLoader does the work for a single style,
 * picking a reader by property index and storing what it returns.
 */
#include "webtoolkit/core/style_sheet_loader.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/files.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/property_readers.h"

namespace ovk {

StyleSheet* StyleSheetLoader::load(const std::string& path)
{
	std::string text;
	loadFile(path, text);
	return parseString(text);
}

void StyleSheetLoader::loadFile(const std::string& path, std::string& text)
{
	getFileContents(path, text);
}

void StyleSheetLoader::parseContent(const std::string& text, Reference<XMLNode>& root)
{
	root = parseXml(text);
}

StyleSheet* StyleSheetLoader::parseString(const std::string& text)
{
	Reference<XMLNode> root;
	parseContent(text, root);
	return parse(root);
}

namespace {

// The styles by name and type, to link base names once all exist.
using StylesByName = std::map<std::string, std::map<std::string, Reference<DerivedStyle>>>;

// Both keys must match, so a base is found only among styles of the same component type in this
// sheet.
DerivedStyle* find(const StylesByName& styles, const std::string& name, const std::string& type)
{
	auto byName = styles.find(name);
	if (byName == styles.end())
		return nullptr;
	auto byType = byName->second.find(type);
	return byType == byName->second.end() ? nullptr : byType->second.get();
}

// Whether the chain of parents starting at `from` reaches `style`.
bool chainReaches(const Style* from, const Style* style)
{
	// Starts with `from` itself, so a style that names itself as base is caught too. The walk ends
	// because parse adds no link that would close a ring.
	for (const Style* s = from; s;) {
		if (s == style)
			return true;
		auto* derived = dynamic_cast<const DerivedStyle*>(s);
		s = derived ? derived->getParentStyle() : nullptr;
	}
	return false;
}

} // namespace

StyleSheet* StyleSheetLoader::parse(Reference<XMLNode> root)
{
	if (!root)
		return nullptr;
	debugOut("StyleSheetLoader::load()");
	auto* sheet = new StyleSheet();
	StylesByName styles;
	std::vector<Reference<XMLNode>> elements = root->getChildElementsByTagName("style");
	for (const Reference<XMLNode>& element : elements) {
		XMLNode* properties = element->getChildElementByTagName("properties");
		if (!properties)
			continue;
		std::string name = element->getAttr("name"), type = element->getAttr("type");
		Reference<DerivedStyle> style = PropertyLoader::createStyle(properties, type);
		// A later element with the same name and type replaces the earlier one, here and in the
		// sheet alike, so both keep the same style.
		styles[name][type] = style;
		sheet->addStyle(type, name, style.get());
	}
	// Needs a pass of its own, because a base may stand after the style that names it.
	for (const Reference<XMLNode>& element : elements) {
		std::string base = element->getAttr("base-name");
		if (base.empty())
			continue;
		std::string name = element->getAttr("name"), type = element->getAttr("type");
		DerivedStyle* style = find(styles, name, type);
		DerivedStyle* parent = style ? find(styles, base, type) : nullptr;
		if (!parent)
			continue;
		// A base chain that leads back to the style would make every lookup of
		// an unset property loop: that link is left out.
		if (chainReaches(parent, style)) {
			debugOut("StyleSheetLoader::load() base-name cycle at ", type, " ", name);
			continue;
		}
		// The link is not counted; the parent stays alive because the sheet holds it as well.
		style->setParentStyle(parent);
	}
	return sheet;
}

DerivedStyle* PropertyLoader::createStyle(XMLNode* properties, const std::string& componentType)
{
	auto* style = new DerivedStyle();
	if (!properties)
		return style;
	for (const Reference<XMLNode>& property : properties->getChildElementsByTagName("property")) {
		int index = propertyName2Index(property->getAttr("name"));
		// A property without a reader or a readable value is skipped. Passing the null on would
		// remove a value that an earlier property element had set for the same index.
		if (OVKObject* value = getValue(index, componentType, property.get()))
			style->setProperty(index, value);
	}
	return style;
}

OVKObject* PropertyLoader::getValue(int index, const std::string& componentType, XMLNode* property)
{
	if (!property)
		return nullptr;
	PeerValueFunc reader = getPropertyPeerValueFunc(index, componentType);
	return reader ? reader(property) : nullptr;
}

} // namespace ovk
