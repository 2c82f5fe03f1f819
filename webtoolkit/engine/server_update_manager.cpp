/*
 * Reduces the changes reported between two replies to what the next one must carry. The process
 * methods filter each report, and what remains goes into one ServerComponentUpdate per changed
 * parent. While a full refresh is pending, component changes are ignored, but application
 * properties and commands are still recorded. The reply has to read the record before purge(),
 * which empties it and ends the full-refresh state.
 */
#include "webtoolkit/engine/server_update_manager.h"

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/engine/client_input.h"

#include <algorithm>

namespace ovk {

namespace {

bool contains(const ServerComponentUpdate::Components& list, const Component* c)
{
	return std::any_of(list.begin(), list.end(), [c](const Reference<Component>& e) { return e.get() == c; });
}

void eraseFirst(ServerComponentUpdate::Components& list, const Component* c)
{
	auto it = std::find_if(list.begin(), list.end(), [c](const Reference<Component>& e) { return e.get() == c; });
	if (it != list.end())
		list.erase(it);
}

void appendMissing(ServerComponentUpdate::Components& to, const ServerComponentUpdate::Components& from)
{
	// The test runs against the growing list, so duplicates within `from` are dropped too. Each
	// element costs a scan of `to`.
	for (const Reference<Component>& c : from)
		if (!contains(to, c.get()))
			to.push_back(c);
}

// Whether `c` is `ancestor` or lies below it.
bool isSelfOrBelow(const Component* ancestor, const Component* c) { return ancestor == c || ancestor->isAncestorOf(c); }

}  // namespace

void ServerComponentUpdate::addChild(Component* child) { addedChildren_.push_back(child); }

void ServerComponentUpdate::removeChild(Component* child)
{
	// Taking the child off the additions may drop a reference to it, and it is still needed below.
	Reference<Component> held = child;
	forgetAddedChild(child);
	removedChildren_.push_back(child);
	// The child itself is listed as a removed child; only what lies below it goes to the removed
	// descendants.
	for (const Reference<Component>& grandChild : child->getChildren())
		removeDescendant(grandChild.get());
}

void ServerComponentUpdate::forgetAddedChild(const Component* child)
{
	eraseFirst(addedChildren_, child);
	eraseFirst(updatedLayoutDataChildren_, child);
}

void ServerComponentUpdate::removeDescendant(Component* component)
{
	removedDescendants_.push_back(component);
	for (const Reference<Component>& child : component->getChildren())
		removeDescendant(child.get());
}

void ServerComponentUpdate::appendRemovedDescendants(const ServerComponentUpdate* other)
{
	if (!other)
		return;
	appendMissing(removedDescendants_, other->removedDescendants_);
	// The other update's direct children count as descendants here, because its parent lies inside
	// the subtree that this update covers.
	appendMissing(removedDescendants_, other->removedChildren_);
}

void ServerComponentUpdate::updateLayoutData(Component* child) { updatedLayoutDataChildren_.push_back(child); }

void ServerComponentUpdate::updateProperty(int property, OVKObject* oldValue, OVKObject* newValue)
{
	Reference<OVKObject> heldOld = oldValue, heldNew = newValue;
	// Changes from 1 to 2 and then from 2 to 3 leave the record at (1, 2). The old value is thus
	// the one before the first recorded change, but the new value can lag behind the component's
	// current one.
	if (!propertyUpdates_.count(property))
		propertyUpdates_[property] = new PropertyUpdate(oldValue, newValue);
}

PropertyUpdate* ServerComponentUpdate::getUpdatedProperty(int property) const
{
	auto it = propertyUpdates_.find(property);
	return it == propertyUpdates_.end() ? nullptr : it->second.get();
}

bool ServerComponentUpdate::hasAddedChild(const Component* child) const { return contains(addedChildren_, child); }

void ServerComponentUpdate::dump() const
{
	// The full-refresh update has no parent and is not printed.
	if (!parent_ || !debugIsOn())
		return;
	debugOut("ServerComponentUpdate[", componentDebugString(parent_), "]:");
	debugOut("    Added children: ", addedChildren_.size());
	debugOut("    Removed children: ", removedChildren_.size());
	debugOut("    Removed descendants: ", removedDescendants_.size());
	std::string children;
	for (const Reference<Component>& c : updatedLayoutDataChildren_)
		children += componentDebugString(c.get()) + " ";
	debugOut("    Updated layout data children: ", updatedLayoutDataChildren_.size(), children);
	std::string properties;
	for (const auto& entry : propertyUpdates_)
		properties += std::to_string(entry.first) + " ";
	debugOut("    property updates: ", properties);
}

// Starts with a full refresh already pending, so component changes are ignored until the first
// purge(). Its list of removed descendants is empty, unlike that of a refresh requested later.
ServerUpdateRecorder::ServerUpdateRecorder(Application& application, ClientInput* client)
	: client_(client), application_(application), fullRefreshUpdate_(new ServerComponentUpdate(nullptr))
{
}

ServerComponentUpdate* ServerUpdateRecorder::fullRefresh()
{
	// A repeated request returns the pending update unchanged.
	if (fullRefreshUpdate_)
		return fullRefreshUpdate_.get();
	fullRefreshUpdate_ = new ServerComponentUpdate(nullptr);
	// The whole present tree counts as removed, since it will be drawn anew.
	if (Window* window = application_.getDefaultWindow())
		fullRefreshUpdate_->removeDescendant(window);
	// Components removed earlier in the cycle may no longer be in the tree, so the walk from the
	// window can miss them. They have to be collected before the updates are cleared.
	for (const auto& entry : componentUpdates_)
		fullRefreshUpdate_->appendRemovedDescendants(entry.second.get());
	componentUpdates_.clear();
	return fullRefreshUpdate_.get();
}

ServerComponentUpdate* ServerUpdateRecorder::createComponentUpdate(Component* parent)
{
	if (!parent)
		return nullptr;
	// The lookup inserts an empty entry for a new parent, which is filled at once, so the map
	// holds no null updates.
	Reference<ServerComponentUpdate>& update = componentUpdates_[parent];
	if (!update)
		update = new ServerComponentUpdate(parent);
	return update.get();
}

ServerComponentUpdate* ServerUpdateRecorder::getUpdateFor(Component* component) const
{
	auto it = componentUpdates_.find(component);
	return it == componentUpdates_.end() ? nullptr : it->second.get();
}

// The walk starts at the component itself, so the result is also true when the component is an
// added child and none of its ancestors is.
bool ServerUpdateRecorder::isAncestorBeingAdded(const Component* component) const
{
	// An added child hangs directly below the parent whose update lists it,
	// so it is enough to look at each step of the path to the root: the cost
	// stays with the depth, not with the number of recorded updates.
	for (const Component* c = component; c && c->getParent(); c = c->getParent()) {
		auto it = componentUpdates_.find(c->getParent());
		if (it != componentUpdates_.end() && it->second->hasAddedChild(c))
			return true;
	}
	return false;
}

void ServerUpdateRecorder::processComponentAdd(Component* parent, Component* child)
{
	// Because isAncestorBeingAdded() covers the child itself, adding the same child twice in a
	// cycle records it once.
	if (!parent || !child || isFullRefreshRequired() || !child->isRenderVisible() || isAncestorBeingAdded(child))
		return;
	createComponentUpdate(parent)->addChild(child);
}

void ServerUpdateRecorder::processComponentRemove(Component* parent, Component* child)
{
	// The parent's visibility is tested, not the child's: when a component is hidden,
	// processComponentVisibilityUpdate() calls this after the child has already become invisible.
	if (!parent || !child || isFullRefreshRequired() || !parent->isRenderVisible())
		return;
	// A child added in this cycle was never drawn: it only leaves the list of
	// additions.
	ServerComponentUpdate* existing = getUpdateFor(parent);
	// This must come before the isAncestorBeingAdded() test. That test is true for an added child
	// still attached to its parent, and returning there would leave the child among the additions.
	if (existing && existing->hasAddedChild(child)) {
		existing->forgetAddedChild(child);
		return;
	}
	if (isAncestorBeingAdded(child))
		return;
	ServerComponentUpdate* update = createComponentUpdate(parent);
	update->removeChild(child);
	// Updates whose parent is the child or lies below it have nothing left to apply to. Their
	// removals are kept, though: if G was taken out of P earlier and now P goes, G is no longer
	// found by walking P, and only P's update still names it.
	for (auto it = componentUpdates_.begin(); it != componentUpdates_.end();) {
		if (isSelfOrBelow(child, it->first.get())) {
			update->appendRemovedDescendants(it->second.get());
			it = componentUpdates_.erase(it);
		} else {
			++it;
		}
	}
}

void ServerUpdateRecorder::processComponentVisibilityUpdate(Component* component)
{
	if (!component)
		return;
	// Showing and hiding are recorded as adding to and removing from the parent, so hiding a
	// component just shown in the same cycle cancels the addition.
	if (component->isVisible())
		processComponentAdd(component->getParent(), component);
	else
		processComponentRemove(component->getParent(), component);
}

void ServerUpdateRecorder::processComponentLayoutDataUpdate(Component* component)
{
	if (!component || isFullRefreshRequired() || !component->isRenderVisible())
		return;
	Component* parent = component->getParent();
	// The test starts at the parent, not at the component: a component newly added to an existing
	// parent still gets its layout change recorded, while one inside a new subtree does not.
	if (parent && !isAncestorBeingAdded(parent))
		createComponentUpdate(parent)->updateLayoutData(component);
}

void ServerUpdateRecorder::processComponentPropertyUpdate(Component* component, int property, OVKObject* oldValue,
	OVKObject* newValue)
{
	Reference<OVKObject> heldOld = oldValue, heldNew = newValue;
	if (!component || isFullRefreshRequired() || !component->isRenderVisible() || isAncestorBeingAdded(component) ||
		!client_)
		return;
	// What the browser itself sent is not echoed back, and an earlier
	// server-side change of the same property in this cycle is dropped.
	if (newValue && client_->hasComponentInput(component, property) &&
		client_->getComponentInput(component, property) == newValue) {
		if (ServerComponentUpdate* update = getUpdateFor(component))
			update->cancelUpdateProperty(property);
		return;
	}
	// The record is kept under the component itself, whereas additions, removals and layout
	// changes are kept under the parent.
	createComponentUpdate(component)->updateProperty(property, oldValue, newValue);
}

void ServerUpdateRecorder::processApplicationPropertyUpdate(int property, OVKObject* oldValue, OVKObject* newValue)
{
	Reference<OVKObject> heldOld = oldValue, heldNew = newValue;
	if (!client_)
		return;
	if (client_->getApplicationInput(property) == newValue) {
		applicationUpdates_.erase(property);
		return;
	}
	// As with component properties, the first recorded change stays. There is no full-refresh test
	// in this method, so these changes survive a pending refresh.
	if (!applicationUpdates_.count(property))
		applicationUpdates_[property] = new PropertyUpdate(oldValue, newValue);
}

PropertyUpdate* ServerUpdateRecorder::getApplicationPropertyUpdate(int property) const
{
	auto it = applicationUpdates_.find(property);
	return it == applicationUpdates_.end() ? nullptr : it->second.get();
}

void ServerUpdateRecorder::getOrderedComponents(std::vector<Reference<Component>>& out) const
{
	out.clear();
	for (const auto& entry : componentUpdates_)
		out.push_back(entry.first);
	// The map is ordered by address, which says nothing about the tree. Sorting by depth puts a
	// parent ahead of its descendants; components of equal depth stay in address order, which can
	// differ between runs.
	std::stable_sort(out.begin(), out.end(),
		[](const Reference<Component>& a, const Reference<Component>& b) { return a->getDepth() < b->getDepth(); });
}

void ServerUpdateRecorder::enqueueCommand(Command* command)
{
	if (command)
		commands_.push_back(command);
}

void ServerUpdateRecorder::purge()
{
	applicationUpdates_.clear();
	componentUpdates_.clear();
	commands_.clear();
	// Dropping this update is what lets component changes be recorded again.
	fullRefreshUpdate_ = nullptr;
}

}  // namespace ovk
