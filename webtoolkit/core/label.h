// Label shows a text, an icon or both; SimpleLabel is the bare text that
// tables put into cells. Neither takes children or input.
#pragma once

#include "webtoolkit/core/component.h"

namespace ovk {

// Keeps no fields of its own: each setting is a property of Component, so a setter goes through
// setProperty and a getter sees only the label's own value, not one from a style.
class Label : public Component {
public:
	Label() = default;
	// During construction the call reaches Label::setText, even when a derived class overrides it.
	explicit Label(const std::string& text) { setText(text); }
	ComponentKind kind() const override { return ComponentKind::Label; }
	// Makes Component's accepts() refuse every child.
	bool isValidChild(Component*) const override { return false; }
	virtual void setText(const std::string& text) { setStringProperty(prop::TEXT, text); }
	std::string getText() const { return getStringProperty(prop::TEXT); }
	void setIcon(const std::string& url) { setStringProperty(prop::ICON, url); }
	std::string getIcon() const { return getStringProperty(prop::ICON); }
	void setToolTip(const std::string& t) { setStringProperty(prop::TOOL_TIP_TEXT, t); }
	std::string getToolTip() const { return getStringProperty(prop::TOOL_TIP_TEXT); }
	void setTextPosition(Alignment* a) { setProperty(prop::TEXT_POSITION, a); }
	// Null when unset or when the stored value is of another type, as with the extents below.
	Alignment* getTextPosition() const { return getPropertyAs<Alignment>(prop::TEXT_POSITION); }
	void setIconTextMargin(Extent* e) { setProperty(prop::ICON_TEXT_MARGIN, e); }
	Extent* getIconTextMargin() const { return getPropertyAs<Extent>(prop::ICON_TEXT_MARGIN); }
	void setMaxIconWidth(Extent* e) { setProperty(prop::MAX_ICON_WIDTH, e); }
	Extent* getMaxIconWidth() const { return getPropertyAs<Extent>(prop::MAX_ICON_WIDTH); }
	void setMaxIconHeight(Extent* e) { setProperty(prop::MAX_ICON_HEIGHT, e); }
	Extent* getMaxIconHeight() const { return getPropertyAs<Extent>(prop::MAX_ICON_HEIGHT); }
	// Storing false differs from storing nothing: an own false comes before the style in the
	// render-time lookup, though isLineWrap() answers false for both.
	void setLineWrap(bool b) { setBoolProperty(prop::LINE_WRAP, b); }
	bool isLineWrap() const { return getBoolProperty(prop::LINE_WRAP, false); }
};

// Not derived from Label, and its row names Component as style base, so styles for "Label" are not
// its fallback. It has no setter: the text is put in as the TEXT property.
class SimpleLabel : public Component {
public:
	ComponentKind kind() const override { return ComponentKind::SimpleLabel; }
	bool isValidChild(Component*) const override { return false; }
	std::string getText() const { return getStringProperty(prop::TEXT); }
};

}  // namespace ovk
