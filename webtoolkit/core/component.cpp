/*
 * Implements the component tree: its links, registration with an application, lifecycle,
 * properties and input checks. Adding a child links it, registers its subtree if this component is
 * registered, reports the change and then initialises it. Removal disposes the child while it is
 * still registered, then unregisters, unlinks and reports it. Hooks run on the way may alter the
 * tree, so the lifecycle passes walk copies of the child list and slots are looked up again.
 * Changes reach the application through firePropertyChange.
 */
#include "webtoolkit/core/component.h"

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/debug_out.h"

namespace ovk {

Component::~Component()
{
	// Children can outlive this component through other references, so their raw parent pointer
	// must not be left dangling.
	for (Reference<Component>& child : children_)
		child->parent_ = nullptr;
}

std::string Component::getClassName() const { return componentRow(kind()).name; }

namespace {
ComponentPeer* (*peerLookup)(ComponentKind) = nullptr;
}  // namespace

// One lookup serves all components; until it is set, getPeer returns null.
void Component::setPeerLookup(ComponentPeer* (*lookup)(ComponentKind kind)) { peerLookup = lookup; }

ComponentPeer* Component::getPeer() const { return peerLookup ? peerLookup(kind()) : nullptr; }

// Climbs from the component's own kind along styleBase, so a style stored for a base kind also
// serves the kinds derived from it. Without a match the walk ends only at
// ComponentKind::Component, so each styleBase chain must lead there.
Style* Component::getStyleFromMap(const StyleMap& map) const
{
	for (ComponentKind type = kind();; type = componentRow(type).styleBase) {
		if (Style* style = map.getStyle(componentRow(type).name))
			return style;
		if (type == ComponentKind::Component)
			return nullptr;
	}
}

void Component::registerToApp(Application* app)
{
	if (flags_ & REGISTERING) {
		debugOut("cannot register app to component already in reg state");
		return;
	}
	if (app == application_)
		return;
	// A component changes applications in two steps: it registers to null first and then to the
	// new one.
	if (app && application_) {
		debugOut("cannot re-register app to component");
		return;
	}
	auto self = keepAlive(this);
	setFlag(REGISTERING, true);
	std::vector<Reference<Component>> children = children_;
	// Children leave before their parent, while on the way in the parent joins first.
	if (!app) {
		for (Reference<Component>& child : children)
			child->registerToApp(nullptr);
		Application* old = application_;
		// Cleared before the call, so a property change fired during unregistering is no longer
		// reported.
		application_ = nullptr;
		old->unregisterComponent(this);
	} else {
		application_ = app;
		app->registerComponent(this);
		for (Reference<Component>& child : children)
			child->registerToApp(app);
	}
	setFlag(REGISTERING, false);
}

void Component::doInit()
{
	// Repeated calls are harmless: an initialised component returns here without a message.
	if (!application_ || (flags_ & INITIALISED))
		return;
	if (flags_ & (INITIALISING | DISPOSING)) {
		debugOut("Cannot init, when init/dispose already running!");
		return;
	}
	auto self = keepAlive(this);
	setFlag(INITIALISING, true);
	init();
	setFlag(INITIALISED, true);
	// Copied after init(), so children added by init() are included. As add has already
	// initialised those, their doInit returns at once.
	std::vector<Reference<Component>> children = children_;
	for (Reference<Component>& child : children)
		child->doInit();
	setFlag(INITIALISING, false);
}

void Component::doDispose()
{
	if (!application_)
		return;
	if (flags_ & (INITIALISING | DISPOSING)) {
		debugOut("cannot dispose comp while init/dispose in progress");
		return;
	}
	auto self = keepAlive(this);
	setFlag(DISPOSING, true);
	// The reverse of doInit: the children are disposed before the component's own hook runs.
	std::vector<Reference<Component>> children = children_;
	for (Reference<Component>& child : children)
		child->doDispose();
	if (flags_ & INITIALISED) {
		dispose();
		setFlag(INITIALISED, false);
	} else {
		debugOut("doDispose: comp already disposed");
	}
	setFlag(DISPOSING, false);
}

void Component::add(Component* child, int index)
{
	// Held across the move, as the old parent's removal drops its reference;
	// a refused child that nobody else holds is freed here.
	Reference<Component> held = child;
	if (!accepts(child))
		return;
	// The old parent disposes and unregisters the child, which registerToApp needs before it
	// accepts another application.
	if (child->parent_)
		child->parent_->remove(child);
	child->parent_ = this;
	// The index applies to the list after any removal above. With A, B, C, adding A again at 1
	// gives B, A, C; at 2 it is past the end of B, C and A is appended.
	if (index < 0 || index >= static_cast<int>(children_.size()))
		children_.push_back(held);
	else
		children_.insert(children_.begin() + index, held);
	if (application_)
		child->registerToApp(application_);
	firePropertyChange(prop::CHILDREN, nullptr, child);
	// Comes last, so init() finds the child linked and registered. Under an unregistered parent
	// this does nothing, and the child waits for a later doInit.
	child->doInit();
}

// Disposes and unregisters the child but leaves it in its slot with its parent set, so the caller
// must finish the unlinking. The index must be in range. Dispose comes first because doDispose
// returns at once when there is no application.
Reference<Component> Component::detachAt(int index)
{
	Reference<Component> child = children_[static_cast<size_t>(index)];
	child->doDispose();
	if (application_)
		child->registerToApp(nullptr);
	return child;
}

void Component::remove(int index)
{
	if (index < 0 || index >= static_cast<int>(children_.size()))
		return;
	Reference<Component> child = detachAt(index);
	// Dispose hooks may have changed the list: erase the child where it is now.
	int now = indexOf(child.get());
	if (now >= 0)
		children_.erase(children_.begin() + now);
	child->parent_ = nullptr;
	firePropertyChange(prop::CHILDREN, child.get(), nullptr);
}

void Component::remove(Component* child)
{
	// indexOf gives -1 for a component that is not a child, and the overload ignores that index.
	if (child)
		remove(indexOf(child));
}

void Component::removeAll()
{
	// Taking the last child each time leaves the indices of the others unchanged.
	while (!children_.empty())
		remove(static_cast<int>(children_.size()) - 1);
}

void Component::replaceChild(Component* newChild, int index)
{
	if (index < 0 || index >= static_cast<int>(children_.size()))
		return;
	if (!newChild) {
		remove(index);
		return;
	}
	Reference<Component> held = newChild;
	// Replacing a child by itself must not dispose and unregister it.
	if (children_[static_cast<size_t>(index)] == newChild || !accepts(newChild))
		return;
	Reference<Component> old = children_[static_cast<size_t>(index)];
	if (newChild->parent_) {
		// Leaving this very component shifts the slots behind it.
		newChild->parent_->remove(newChild);
		// With A, B, C, replacing C at 2 by A first removes A, and C is then found at 1.
		index = indexOf(old.get());
		if (index < 0)
			return;
	}
	detachAt(index);
	index = indexOf(old.get());
	if (index < 0)
		return;
	old->parent_ = nullptr;
	firePropertyChange(prop::CHILDREN, old.get(), nullptr);
	// The slot is overwritten instead of erased and refilled, so the siblings keep their
	// positions.
	children_[static_cast<size_t>(index)] = held;
	newChild->parent_ = this;
	if (application_)
		newChild->registerToApp(application_);
	firePropertyChange(prop::CHILDREN, nullptr, newChild);
	newChild->doInit();
}

Component* Component::getComponent(int index) const
{
	return index >= 0 && index < static_cast<int>(children_.size()) ? children_[static_cast<size_t>(index)].get()
																	: nullptr;
}

int Component::indexOf(const Component* child) const
{
	for (size_t i = 0; i < children_.size(); ++i)
		if (children_[i] == child)
			return static_cast<int>(i);
	return -1;
}

// Counts the component itself, so a root has depth 1.
int Component::getDepth() const
{
	int depth = 0;
	for (const Component* c = this; c; c = c->parent_)
		++depth;
	return depth;
}

// A component counts as its own ancestor here.
bool Component::isAncestorOf(const Component* c) const
{
	for (; c; c = c->parent_)
		if (c == this)
			return true;
	return false;
}

void Component::getVisibleComponents(std::vector<Reference<Component>>& out) const
{
	out.clear();
	for (const Reference<Component>& child : children_)
		if (child->isVisible())
			out.push_back(child);
}

// Counts visible children from zero: with A hidden and B and C visible, 1 gives C. The visibility
// test must stand first, as a hidden child would otherwise use up a step of n.
Component* Component::getVisibleChild(int n) const
{
	for (const Reference<Component>& child : children_)
		if (child->isVisible() && n-- == 0)
			return child.get();
	return nullptr;
}

Component* Component::getLastVisibleChild() const
{
	for (auto it = children_.rbegin(); it != children_.rend(); ++it)
		if ((*it)->isVisible())
			return it->get();
	return nullptr;
}

bool Component::isLastVisibleChild(const Component* c) const
{
	return c && c->isVisible() && getLastVisibleChild() == c;
}

// The position among visible siblings: with B hidden in A, B, C, the result for C is 1. A hidden
// component, or one that is not a child, gives -1.
int Component::visibleIndexOf(const Component* c) const
{
	if (!c || !c->isVisible())
		return -1;
	int position = 0;
	for (const Reference<Component>& child : children_) {
		if (child == c)
			return position;
		if (child->isVisible())
			++position;
	}
	return -1;
}

bool Component::isRenderVisible() const
{
	for (const Component* c = this; c; c = c->parent_)
		if (!c->isVisible())
			return false;
	return true;
}

bool Component::isRenderEnabled() const
{
	for (const Component* c = this; c; c = c->parent_)
		if (!c->isEnabled())
			return false;
	return true;
}

void Component::setVisible(bool visible)
{
	if (visible == isVisible())
		return;
	setFlag(VISIBLE, visible);
	fireFlagChange(prop::VISIBLE, !visible, visible);
}

void Component::setEnabled(bool enabled)
{
	if (enabled == isEnabled())
		return;
	setFlag(ENABLED, enabled);
	fireFlagChange(prop::ENABLED, !enabled, enabled);
}

void Component::setFocusTraversalIndex(int index)
{
	int previous = getFocusTraversalIndex();
	// The index shares flags_ and takes bits 16 to 30. Only its low 15 bits are kept, so 32768 is
	// stored as 0 and -1 as 32767.
	flags_ = (flags_ & ~(0x7fffu << 16)) | ((static_cast<uint32_t>(index) & 0x7fff) << 16);
	// The temporary references keep the boxed numbers alive until the call has returned.
	firePropertyChange(prop::FOCUS_TRAVERSAL_INDEX, Reference<OVKObject>(new OVKInteger(previous)).get(),
		Reference<OVKObject>(new OVKInteger(index & 0x7fff)).get());
}

bool Component::verifyInput(int, OVKObject*) const
{
	// The browser could send input for a component it should not show or let
	// be used: the whole chain up to the root counts, not only the own flags.
	if (application_ && !application_->verifyModalContext(this))
		return false;
	return isRenderVisible() && isRenderEnabled();
}

std::string Component::getStringProperty(int index) const
{
	OVKObject* value = getProperty(index);
	return value ? value->toString() : std::string();
}

int Component::getIntProperty(int index, int defaultValue) const
{
	OVKObject* value = getProperty(index);
	return value ? value->intValue() : defaultValue;
}

bool Component::getBoolProperty(int index, bool defaultValue) const
{
	OVKObject* value = getProperty(index);
	return value ? value->boolValue() : defaultValue;
}

void Component::setProperty(int index, OVKObject* value)
{
	// Both values are held across the change, since replacing the property may drop the last
	// reference to the old one while the notification still passes it on.
	Reference<OVKObject> old = properties_.getProperty(index);
	Reference<OVKObject> held = value;
	properties_.setProperty(index, value);
	firePropertyChange(index, old.get(), value);
}

void Component::setIndexedProperty(int index, int position, OVKObject* value)
{
	properties_.setIndexedProperty(index, position, value);
	// Carries no values: the report says only that some position of this property changed.
	firePropertyChange(index, nullptr, nullptr);
}

// The cast gives null both for an unset property and for a value of another type.
LayoutData* Component::getLayoutData() const { return dynamic_cast<LayoutData*>(getProperty(prop::LAYOUT_DATA)); }

Font* Component::getFont() const { return dynamic_cast<Font*>(getProperty(prop::FONT)); }

Color* Component::getBackground() const { return dynamic_cast<Color*>(getProperty(prop::BACKGROUND)); }

Color* Component::getForeground() const { return dynamic_cast<Color*>(getProperty(prop::FOREGROUND)); }

// Reports a change even when the same style is set again, unlike setStyleName.
void Component::setStyle(Style* style)
{
	Reference<Style> old = style_;
	style_ = style;
	firePropertyChange(prop::STYLE, old.get(), style);
}

void Component::setStyleName(const std::string& name)
{
	if (name == styleName_)
		return;
	Reference<OVKObject> old = new OVKString(styleName_);
	styleName_ = name;
	firePropertyChange(prop::STYLE_NAME, old.get(), Reference<OVKObject>(new OVKString(name)).get());
}

// Without an application nothing is reported, so values set before registration raise no
// notification.
void Component::firePropertyChange(int index, OVKObject* oldValue, OVKObject* newValue)
{
	if (application_)
		application_->notifyComponentPropertyChange(this, index, oldValue, newValue);
}

void Component::fireFlagChange(int index, bool oldValue, bool newValue)
{
	firePropertyChange(index, Reference<OVKObject>(new OVKBoolean(oldValue)).get(),
		Reference<OVKObject>(new OVKBoolean(newValue)).get());
}

// Searches the component's own properties, then its style, then the application's style sheet, and
// returns the first value that is not null. Only null falls through: an own property holding false
// wins over a style holding true. Taking the read as a parameter gives plain and indexed lookups
// the same order.
template <class Read>
OVKObject* Component::renderLookup(const Read& read, OVKObject* defaultValue) const
{
	if (OVKObject* own = read(properties_))
		return own;
	if (style_)
		if (OVKObject* shared = read(*style_))
			return shared;
	if (application_)
		if (Style* sheetStyle = application_->getStyle(this, styleName_))
			if (OVKObject* fromSheet = read(*sheetStyle))
				return fromSheet;
	return defaultValue;
}

OVKObject* Component::getRenderProperty(int index, OVKObject* defaultValue) const
{
	return renderLookup([index](const Style& s) { return s.getProperty(index); }, defaultValue);
}

int Component::getRenderIntProperty(int index, int defaultValue) const
{
	OVKObject* value = getRenderProperty(index);
	return value ? value->intValue() : defaultValue;
}

bool Component::getRenderBoolProperty(int index, bool defaultValue) const
{
	OVKObject* value = getRenderProperty(index);
	return value ? value->boolValue() : defaultValue;
}

std::string Component::getRenderStringProperty(int index, const std::string& defaultValue) const
{
	OVKObject* value = getRenderProperty(index);
	return value ? value->toString() : defaultValue;
}

OVKObject* Component::getRenderIndexedProperty(int index, int position, OVKObject* defaultValue) const
{
	return renderLookup([index, position](const Style& s) { return s.getIndexedProperty(index, position); },
		defaultValue);
}

Reference<LayoutDirection> Component::getRenderLayoutDirection() const
{
	const Component* c = this;
	for (; c; c = c->parent_) {
		if (c->layoutDirection_)
			return c->layoutDirection_;
		// Stops with c at the root instead of null, so that the root's application can supply the
		// direction when no component on the way up has one.
		if (!c->parent_)
			break;
	}
	return c && c->application_ ? c->application_->getLayoutDirection() : nullptr;
}

// Accepts null, so debug lines can pass a component without a check.
std::string componentDebugString(const Component* component)
{
	return component ? component->getClassName() + "[" + component->getRenderID() + "]" : "NULL";
}

}  // namespace ovk
