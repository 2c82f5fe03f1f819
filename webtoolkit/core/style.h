// Property stores by index: Style, DerivedStyle (with a parent it falls back
// to), StyleMap (styles by component type) and StyleSheet (maps by style name).
#pragma once

#include "webtoolkit/core/object.h"

#include <map>

namespace ovk {

class Component;

class Style : public OVKObject {
public:
	std::string getClassName() const override { return "Style"; }
	// Borrowed, or null.
	virtual OVKObject* getProperty(int index) const;
	virtual OVKObject* getIndexedProperty(int index, int position) const;

	// A null value removes the index.
	void setProperty(int index, OVKObject* value);
	void setStringProperty(int index, const std::string& text);
	void removeProperty(int index);
	// Stored in an OVKMap under the index; null removes the position's entry.
	// Nothing happens when the index holds a value that is no map.
	void setIndexedProperty(int index, int position, OVKObject* value);
	void removeIndexedProperty(int index, int position);
	bool empty() const { return values_.size() == 0; }

private:
	OVKMap values_;
};

class DerivedStyle : public Style {
public:
	explicit DerivedStyle(Style* parent = nullptr) : parent_(parent) {}
	std::string getClassName() const override { return "DerivedStyle"; }
	OVKObject* getProperty(int index) const override;
	OVKObject* getIndexedProperty(int index, int position) const override;
	// Not counted: whoever links the two keeps the parent alive.
	void setParentStyle(Style* parent) { parent_ = parent; }
	Style* getParentStyle() const { return parent_; }

private:
	Style* parent_;
};

class StyleMap : public OVKObject {
public:
	std::string getClassName() const override { return "StyleMap"; }
	// Borrowed, or null.
	Style* getStyle(const std::string& componentType) const;
	// Replaces (and releases) a style stored under the type before.
	void addStyle(const std::string& componentType, Style* style);

private:
	std::map<std::string, Reference<Style>> styles_;
};

class StyleSheet : public OVKObject {
public:
	std::string getClassName() const override { return "StyleSheet"; }
	// An empty style name puts the style among the defaults of the type.
	void addStyle(const std::string& componentType, const std::string& styleName, Style* style);
	// The style of the component under the name, along its class chain; a
	// name the sheet lacks gives null, not the default.
	Style* getStyle(const Component* component, const std::string& styleName) const;
	// The map of a style name ("" for the defaults), or null.
	const StyleMap* getStyleMap(const std::string& styleName) const;

private:
	Reference<StyleMap> defaults_ = new StyleMap();
	std::map<std::string, Reference<StyleMap>> named_;
};

}  // namespace ovk
