// The record of what changed in an application's tree between two replies,
// already reduced to what the next reply must carry: one update per changed
// parent, nothing inside subtrees that are new anyway or that the browser
// cannot see, nothing the browser itself reported, and a full refresh that
// replaces everything while the whole window must be drawn again.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/update_manager.h"

#include <map>
#include <vector>

namespace ovk {

class Application;
class ClientInput;

// One property change: the values before and after.
class PropertyUpdate : public OVKObject {
public:
	PropertyUpdate(OVKObject* oldValue, OVKObject* newValue) : oldValue_(oldValue), newValue_(newValue) {}
	std::string getClassName() const override { return "PropertyUpdate"; }
	OVKObject* getOldValue() const { return oldValue_.get(); }
	OVKObject* getNewValue() const { return newValue_.get(); }

private:
	Reference<OVKObject> oldValue_;
	Reference<OVKObject> newValue_;
};

// The changes of one parent component (none for the full-refresh update).
class ServerComponentUpdate : public OVKObject {
public:
	using Components = std::vector<Reference<Component>>;
	using PropertyUpdates = std::map<int, Reference<PropertyUpdate>>;

	explicit ServerComponentUpdate(Component* parent) : parent_(parent) {}
	std::string getClassName() const override { return "ServerComponentUpdate"; }

	void addChild(Component* child);
	void removeChild(Component* child);
	// Takes a child out of the additions (and layout changes) only.
	void forgetAddedChild(const Component* child);
	// The component and its whole subtree become removed descendants.
	void removeDescendant(Component* component);
	// Takes over another update's removals, listing no component twice.
	void appendRemovedDescendants(const ServerComponentUpdate* other);
	void updateLayoutData(Component* child);
	// The first change of a property in a cycle keeps its record.
	void updateProperty(int property, OVKObject* oldValue, OVKObject* newValue);
	void cancelUpdateProperty(int property) { propertyUpdates_.erase(property); }

	PropertyUpdate* getUpdatedProperty(int property) const;
	const PropertyUpdates& getPropertyUpdates() const { return propertyUpdates_; }
	bool hasUpdatedProperties() const { return !propertyUpdates_.empty(); }
	bool hasUpdatedLayoutDataChildren() const { return !updatedLayoutDataChildren_.empty(); }
	bool hasRemovedChildren() const { return !removedChildren_.empty(); }
	bool hasAddedChildren() const { return !addedChildren_.empty(); }
	bool hasAddedChild(const Component* child) const;
	Component* getParent() const { return parent_; }
	const Components& getAddedChildren() const { return addedChildren_; }
	const Components& getRemovedChildren() const { return removedChildren_; }
	const Components& getRemovedDescendants() const { return removedDescendants_; }
	const Components& getUpdatedLayoutDataChildren() const { return updatedLayoutDataChildren_; }
	void dump() const;

private:
	Component* parent_;
	Components addedChildren_;
	Components removedChildren_;
	Components removedDescendants_;
	Components updatedLayoutDataChildren_;
	PropertyUpdates propertyUpdates_;
};

// The engine's server update manager: the model reports through the
// interface of update_manager.h, the reply reads the record and purges it.
class ServerUpdateRecorder : public ServerUpdateManager {
public:
	// `client` (may be null) is the input of the message being processed.
	ServerUpdateRecorder(Application& application, ClientInput* client);
	std::string getClassName() const override { return "ServerUpdateManager"; }

	void processComponentAdd(Component* parent, Component* child) override;
	void processComponentRemove(Component* parent, Component* child) override;
	void processComponentLayoutDataUpdate(Component* component) override;
	void processComponentVisibilityUpdate(Component* component) override;
	void processComponentPropertyUpdate(Component* component, int property, OVKObject* oldValue,
		OVKObject* newValue) override;
	void processApplicationPropertyUpdate(int property, OVKObject* oldValue, OVKObject* newValue) override;
	void processFullRefresh() override { fullRefresh(); }
	void enqueueCommand(Command* command) override;

	ServerComponentUpdate* fullRefresh();
	bool isFullRefreshRequired() const { return static_cast<bool>(fullRefreshUpdate_); }
	ServerComponentUpdate* getFullRefreshUpdate() const { return fullRefreshUpdate_.get(); }
	ServerComponentUpdate* createComponentUpdate(Component* parent);
	ServerComponentUpdate* getUpdateFor(Component* component) const;
	bool isAncestorBeingAdded(const Component* component) const;
	PropertyUpdate* getApplicationPropertyUpdate(int property) const;
	// The parents of all recorded updates, nearest the root first.
	void getOrderedComponents(std::vector<Reference<Component>>& out) const;
	const std::vector<Reference<Command>>& getCommands() const { return commands_; }
	size_t componentUpdateCount() const { return componentUpdates_.size(); }
	void setClientInput(ClientInput* client) { client_ = client; }
	void purge();

private:
	struct ByAddress {
		bool operator()(const Reference<Component>& a, const Reference<Component>& b) const
		{
			return a.get() < b.get();
		}
	};

	ClientInput* client_;
	Application& application_;
	std::vector<Reference<Command>> commands_;
	Reference<ServerComponentUpdate> fullRefreshUpdate_;
	std::map<Reference<Component>, Reference<ServerComponentUpdate>, ByAddress> componentUpdates_;
	std::map<int, Reference<PropertyUpdate>> applicationUpdates_;
};

}  // namespace ovk
