// The base of every element of the user interface tree: parent and children
// with validity checks, registration with the application (render ids), the
// init and dispose passes, flags, properties by index with change
// notification, and the render-time lookup through style and style sheet.
#pragma once

#include "webtoolkit/core/component_kinds.h"
#include "webtoolkit/core/layout_data.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/style.h"

#include <vector>

namespace ovk {

class Application;
class ComponentPeer;

class Component : public OVKObject {
public:
	Component() = default;
	~Component() override;
	// Each component class answers with its own kind; its name, its style
	// base and its peer follow from its rows (component_kinds.h and the
	// engine's peer table).
	virtual ComponentKind kind() const { return ComponentKind::Component; }
	std::string getClassName() const override;

	virtual bool isValidChild(Component*) const { return true; }
	virtual bool isValidParent(Component*) const { return true; }
	virtual std::string getContainerIdPart() const { return "_content_"; }
	virtual void init() {}
	virtual void dispose() {}
	// Browser input under a property index, already verified (verifyInput).
	virtual void processInput(int, OVKObject*) {}
	virtual void setModality(Application*, bool) {}
	virtual bool isContentPane() const { return false; }
	virtual bool isFloatingPane() const { return false; }
	virtual bool isPane() const { return false; }
	virtual bool isPaneContainer() const { return false; }
	virtual bool isTable() const { return false; }
	// The style for this class from the map: its own type name, then its
	// style bases' names up to "Component".
	virtual Style* getStyleFromMap(const StyleMap& map) const;
	virtual void validate() {}
	// The rendering peer of this component's kind; null for kinds that are
	// not rendered themselves, and before a rendering engine is linked in.
	virtual ComponentPeer* getPeer() const;
	// The rendering engine's table of peers by kind (the engine sets it: the
	// components cannot name their peers, which live a layer above them).
	static void setPeerLookup(ComponentPeer* (*lookup)(ComponentKind kind));

	// Registration.
	void assignRenderID(const std::string& id) { renderId_ = id; }
	std::string getRenderID() const { return renderId_; }
	void registerToApp(Application* app);
	Application* getApplication() const { return application_; }
	bool isRegistered() const { return application_ != nullptr; }
	void doInit();
	void doDispose();
	bool isInitialised() const { return flags_ & INITIALISED; }

	// The tree.
	void add(Component* child, int index = -1);
	void remove(int index);
	void remove(Component* child);
	void removeAll();
	// A refused child changes nothing; a null one removes the slot.
	void replaceChild(Component* newChild, int index);
	Component* getParent() const { return parent_; }
	const std::vector<Reference<Component>>& getChildren() const { return children_; }
	int getComponentCount() const { return static_cast<int>(children_.size()); }
	Component* getComponent(int index) const;
	int indexOf(const Component* child) const;
	int getDepth() const;
	bool isAncestorOf(const Component* c) const;
	void getVisibleComponents(std::vector<Reference<Component>>& out) const;
	Component* getVisibleChild(int n) const;
	Component* getLastVisibleChild() const;
	bool isLastVisibleChild(const Component* c) const;
	int visibleIndexOf(const Component* c) const;

	// Flags.
	bool isEnabled() const { return flags_ & ENABLED; }
	bool isVisible() const { return flags_ & VISIBLE; }
	bool isFocusTraversalParticipant() const { return flags_ & FOCUS_TRAVERSAL; }
	int getFocusTraversalIndex() const { return static_cast<int>((flags_ >> 16) & 0x7fff); }
	bool isRenderVisible() const;
	bool isRenderEnabled() const;
	void setVisible(bool visible);
	void setEnabled(bool enabled);
	void setFocusTraversalIndex(int index);
	// Whether browser input may reach this component: it and its ancestors
	// visible and enabled, and inside the current modal context.
	bool verifyInput(int index, OVKObject* value) const;

	// Own properties (no style fallback).
	OVKObject* getProperty(int index) const { return properties_.getProperty(index); }
	// The own value when it is a T, else null.
	template <class T>
	T* getPropertyAs(int index) const
	{
		return dynamic_cast<T*>(getProperty(index));
	}
	std::string getStringProperty(int index) const;
	int getIntProperty(int index, int defaultValue) const;
	bool getBoolProperty(int index, bool defaultValue) const;
	OVKObject* getIndexedProperty(int index, int position) const
	{
		return properties_.getIndexedProperty(index, position);
	}
	void setProperty(int index, OVKObject* value);
	void setStringProperty(int index, const std::string& text) { setProperty(index, new OVKString(text)); }
	void setIntProperty(int index, int value) { setProperty(index, new OVKInteger(value)); }
	void setBoolProperty(int index, bool value) { setProperty(index, new OVKBoolean(value)); }
	void setIndexedProperty(int index, int position, OVKObject* value);
	LayoutData* getLayoutData() const;
	void setLayoutData(LayoutData* data) { setProperty(prop::LAYOUT_DATA, data); }
	void setFont(Font* font) { setProperty(prop::FONT, font); }
	void setBackground(Color* color) { setProperty(prop::BACKGROUND, color); }
	void setForeground(Color* color) { setProperty(prop::FOREGROUND, color); }
	Font* getFont() const;
	Color* getBackground() const;
	Color* getForeground() const;
	Style* getStyle() const { return style_.get(); }
	void setStyle(Style* style);
	const std::string& getStyleName() const { return styleName_; }
	void setStyleName(const std::string& name);
	void firePropertyChange(int index, OVKObject* oldValue, OVKObject* newValue);
	// The change of a flag kept outside the property map, as boxed flags.
	void fireFlagChange(int index, bool oldValue, bool newValue);

	// Render-time lookup: own value, shared style, then the style sheet.
	OVKObject* getRenderProperty(int index, OVKObject* defaultValue = nullptr) const;
	int getRenderIntProperty(int index, int defaultValue) const;
	bool getRenderBoolProperty(int index, bool defaultValue) const;
	std::string getRenderStringProperty(int index, const std::string& defaultValue = std::string()) const;
	OVKObject* getRenderIndexedProperty(int index, int position, OVKObject* defaultValue = nullptr) const;
	LayoutDirection* getLayoutDirection() const { return layoutDirection_.get(); }
	Reference<LayoutDirection> getRenderLayoutDirection() const;

private:
	enum Flag : uint32_t {
		ENABLED = 1,
		VISIBLE = 2,
		FOCUS_TRAVERSAL = 4,
		REGISTERING = 8,
		INITIALISING = 0x10,
		DISPOSING = 0x20,
		INITIALISED = 0x40,
	};
	void setFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
	// Takes a child out of slot `index`: dispose, unregister, parent cleared.
	Reference<Component> detachAt(int index);
	template <class Read>
	OVKObject* renderLookup(const Read& read, OVKObject* defaultValue) const;
	// A component never takes itself or one of its ancestors: the tree would
	// become a loop.
	bool accepts(Component* child)
	{
		return child && !child->isAncestorOf(this) && isValidChild(child) && child->isValidParent(this);
	}

	std::string renderId_;
	std::string styleName_;
	uint32_t flags_ = ENABLED | VISIBLE | FOCUS_TRAVERSAL;
	Reference<Style> style_;
	Style properties_;
	Reference<LayoutDirection> layoutDirection_;
	Application* application_ = nullptr;
	Component* parent_ = nullptr;
	std::vector<Reference<Component>> children_;
};

// The border, size and padding that several component classes keep as
// properties.
template <class Base>
class BoxedComponent : public Base {
public:
	using Base::Base;
	void setBorder(Border* b) { this->setProperty(prop::BORDER, b); }
	Border* getBorder() const { return this->template getPropertyAs<Border>(prop::BORDER); }
	void setWidth(Extent* e) { this->setProperty(prop::WIDTH, e); }
	Extent* getWidth() const { return this->template getPropertyAs<Extent>(prop::WIDTH); }
	void setHeight(Extent* e) { this->setProperty(prop::HEIGHT, e); }
	Extent* getHeight() const { return this->template getPropertyAs<Extent>(prop::HEIGHT); }
	void setInsets(Insets* i) { this->setProperty(prop::INSETS, i); }
	Insets* getInsets() const { return this->template getPropertyAs<Insets>(prop::INSETS); }
};

// "Class[renderId]", or "NULL".
std::string componentDebugString(const Component* component);

}  // namespace ovk
