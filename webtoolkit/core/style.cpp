/*
 * Stores property values by index and finds them again through parent styles, component types and
 * style names. A lookup in a sheet first picks the map for the style name, then lets the component
 * choose a style from it; a property missing in that style is then sought along its parents.
 * Writes and removals touch only the style they are called on, never a parent.
 */
#include "webtoolkit/core/style.h"

#include "webtoolkit/core/component.h"

namespace ovk {

OVKObject* Style::getProperty(int index) const { return values_.getProperty(index); }

OVKObject* Style::getIndexedProperty(int index, int position) const
{
	// The qualified call skips the override in DerivedStyle. A virtual call could return the
	// parent's map, and the search for a position would no longer go style by style.
	OVKObject* value = Style::getProperty(index);
	OVKMap* map = value ? value->asMap() : nullptr;
	return map ? map->getProperty(position) : nullptr;
}

void Style::setProperty(int index, OVKObject* value) { values_.setProperty(index, value); }

void Style::setStringProperty(int index, const std::string& text) { setProperty(index, new OVKString(text)); }

void Style::removeProperty(int index) { values_.removeProperty(index); }

void Style::setIndexedProperty(int index, int position, OVKObject* value)
{
	// A value that cannot be stored is not left to leak.
	Reference<OVKObject> held = value;
	if (!value) {
		removeIndexedProperty(index, position);
		return;
	}
	OVKObject* slot = values_.getProperty(index);
	if (!slot) {
		slot = new OVKMap();
		values_.setProperty(index, slot);
	}
	if (OVKMap* map = slot->asMap())
		map->setProperty(position, value);
}

void Style::removeIndexedProperty(int index, int position)
{
	// Qualified for the same reason: a virtual call could take the entry out of a map that belongs
	// to the parent.
	OVKObject* value = Style::getProperty(index);
	if (OVKMap* map = value ? value->asMap() : nullptr)
		map->removeProperty(position);
}

OVKObject* DerivedStyle::getProperty(int index) const
{
	if (OVKObject* own = Style::getProperty(index))
		return own;
	return parent_ ? parent_->getProperty(index) : nullptr;
}

OVKObject* DerivedStyle::getIndexedProperty(int index, int position) const
{
	// Falls back for each position: if this style sets only position 0 and the parent 0 and 1,
	// position 1 comes from the parent. getProperty, by contrast, returns this style's own map
	// with position 0 alone.
	if (OVKObject* own = Style::getIndexedProperty(index, position))
		return own;
	return parent_ ? parent_->getIndexedProperty(index, position) : nullptr;
}

Style* StyleMap::getStyle(const std::string& componentType) const
{
	auto it = styles_.find(componentType);
	return it == styles_.end() ? nullptr : it->second.get();
}

void StyleMap::addStyle(const std::string& componentType, Style* style) { styles_[componentType] = style; }

void StyleSheet::addStyle(const std::string& componentType, const std::string& styleName, Style* style)
{
	if (!style)
		return;
	if (styleName.empty()) {
		defaults_->addStyle(componentType, style);
		return;
	}
	// Creates an empty entry for a new name, filled just below. Null styles have already been
	// turned away, so they leave no empty map behind.
	Reference<StyleMap>& map = named_[styleName];
	if (!map)
		map = new StyleMap();
	map->addStyle(componentType, style);
}

const StyleMap* StyleSheet::getStyleMap(const std::string& styleName) const
{
	if (styleName.empty())
		return defaults_.get();
	auto it = named_.find(styleName);
	return it == named_.end() ? nullptr : it->second.get();
}

Style* StyleSheet::getStyle(const Component* component, const std::string& styleName) const
{
	const StyleMap* map = component ? getStyleMap(styleName) : nullptr;
	return map ? component->getStyleFromMap(*map) : nullptr;
}

}  // namespace ovk
