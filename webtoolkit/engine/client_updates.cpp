/*
 * Message-part processors look up the component an element names and let its peer translate the
 * element into input, which ClientUpdateManager checks and holds. Nothing reaches the application
 * until process() runs, and purge() then empties the store for the next message. The analyzer
 * processor bypasses this store and writes straight into the session's client properties.
 */
#include "webtoolkit/engine/client_updates.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/text_convert.h"
#include "webtoolkit/engine/connection.h"
#include "webtoolkit/engine/container.h"
#include "webtoolkit/engine/peer_factory.h"

namespace ovk {

OVKObject* ClientComponentUpdate::getInputValue(int property) const
{
	auto it = inputs_.find(property);
	return it == inputs_.end() ? nullptr : it->second.get();
}

void ClientUpdateManager::setComponentProperty(Component* component, int property, OVKObject* value)
{
	Reference<OVKObject> kept = value;  // freed here when refused
	debugOut("setComponentProperty(", componentDebugString(component), ", ", property, ")");
	// The component itself decides whether it accepts this property and value; refused input
	// leaves no record, so hasComponentInput stays false for it.
	if (!component || !component->verifyInput(property, value))
		return;
	// The lookup creates an empty pair for a component seen for the first time. The pair's
	// reference keeps the component alive until purge, which the update record relies on because
	// it holds a plain pointer.
	auto& entry = componentUpdates_[component];
	if (!entry.second) {
		entry.first = component;
		entry.second = new ClientComponentUpdate(component);
	}
	entry.second->addInput(property, value);
}

void ClientUpdateManager::setComponentAction(Component* component, int action, OVKObject* value)
{
	Reference<OVKObject> kept = value;
	// A refused action returns before the fields change, so an action accepted earlier in the
	// message stays pending.
	if (!component || !component->verifyInput(action, value))
		return;
	actionComponent_ = component;
	actionName_ = action;
	actionValue_ = value;
}

bool ClientUpdateManager::hasComponentInput(Component* component, int property) const
{
	ClientComponentUpdate* update = getComponentUpdate(component);
	return update && update->hasInput(property);
}

OVKObject* ClientUpdateManager::getComponentInput(Component* component, int property) const
{
	ClientComponentUpdate* update = getComponentUpdate(component);
	return update ? update->getInputValue(property) : nullptr;
}

OVKObject* ClientUpdateManager::getApplicationInput(int property) const
{
	auto it = applicationInputs_.find(property);
	return it == applicationInputs_.end() ? nullptr : it->second.get();
}

ClientComponentUpdate* ClientUpdateManager::getComponentUpdate(Component* component) const
{
	auto it = componentUpdates_.find(component);
	return it == componentUpdates_.end() ? nullptr : it->second.second.get();
}

void ClientUpdateManager::process()
{
	// The action comes last so that its handlers see the values sent in the same message, for
	// example the text typed before a button was pressed.
	for (const auto& [property, value] : applicationInputs_)
		application_.processInput(property, value.get());
	// Components are visited in the order of their addresses, not their order in the tree or the
	// message, so no handler may depend on another component's input having been applied first.
	for (const auto& [key, entry] : componentUpdates_)
		for (const auto& [property, value] : entry.second->getInputNames())
			entry.first->processInput(property, value.get());
	if (actionComponent_)
		actionComponent_->processInput(actionName_, actionValue_.get());
}

void ClientUpdateManager::purge()
{
	componentUpdates_.clear();
	applicationInputs_.clear();
	// process() takes a null component as "no action", so clearing it keeps an action from running
	// again with the next message.
	actionComponent_ = nullptr;
	actionName_ = -1;
	actionValue_ = nullptr;
}

namespace {

// The session's input store and the component an element names, when both exist.
struct Target {
	ClientUpdateManager* input = nullptr;
	Reference<Component> component;
	ComponentPeer* peer = nullptr;
};

// A peer is set only together with its component and the input store, so callers need to test
// nothing but `peer`. A null element, a missing session or an unknown id gives a target without a
// peer. The component reference keeps it alive while the peer works.
Target targetOf(Connection* connection, XMLNode* element)
{
	Target target;
	Reference<Container> container = connection ? connection->getContainer() : nullptr;
	if (!container || !element || !container->getClientUpdateManager())
		return target;
	target.component = container->getComponentByID(element->getAttr("component-id"));
	if (target.component)
		target.peer = peerOf(target.component.get());
	target.input = container->getClientUpdateManager();
	return target;
}

}  // namespace

void ActionProc::process(Connection* connection, XMLNode* messagePart)
{
	if (!messagePart)
		return;
	XMLNode* action = messagePart->getChildElementByTagName("action");
	Target target = targetOf(connection, action);
	if (target.peer)
		target.peer->processAction(target.input, target.component.get(), action);
}

void PropertyUpdateProc::process(Connection* connection, XMLNode* messagePart)
{
	if (!messagePart)
		return;
	for (const Reference<XMLNode>& property : messagePart->getChildElementsByTagName("property")) {
		// Each property names its own component, so the target is looked up per element; one that
		// cannot be resolved is skipped and the rest still apply.
		Target target = targetOf(connection, property.get());
		if (target.peer)
			target.peer->processPropertyUpdate(target.input, target.component.get(), property.get());
	}
}

// Limits what the browser may report. Ids such as 148, the remote host, are refused because the
// first value stored stays: a reported one would block the value analyzeBrowser sets.
bool CAnalyzerProc::isValidProperty(int id)
{
	return (id >= 101 && id <= 108) || (id >= 166 && id <= 168) || id == 226;
}

void CAnalyzerProc::process(Connection* connection, XMLNode* messagePart)
{
	Reference<Container> container = connection ? connection->getContainer() : nullptr;
	if (!container || !messagePart)
		return;
	ClientProperties* properties = container->getClientProperties();
	for (const Reference<XMLNode>& property : messagePart->getChildElementsByTagName("property")) {
		int id = propertyName2Index(property->getAttr("name"));
		if (id == -1 || !isValidProperty(id))
			continue;
		const std::string type = property->getAttr("type");
		const std::string value = property->getAttr("value");
		// The declared type selects the map, and a property of another type is dropped. The user
		// agent must arrive as "text", since analyzeBrowser looks for it among the strings.
		if (type == "text")
			properties->setString(id, value);
		else if (type == "integer")
			properties->setInt(id, str2i(value));
		else if (type == "boolean")
			properties->setBool(id, value == "true");
	}
	// Runs after the loop because it needs the user agent stored there.
	analyzeBrowser(properties, connection->getRequest()->getRemoteHost());
}

}  // namespace ovk
