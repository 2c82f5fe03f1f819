// What the browser reported in one client message, held until the whole
// message has been read and then applied in one go: input per component and
// property, one pending action, and application-level input (the focus).
// The message-part processors that fill it are here too.
#pragma once

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/xml_node.h"
#include "webtoolkit/engine/client_input.h"

#include <map>

namespace ovk {

class Connection;

class ClientComponentUpdate : public OVKObject {
public:
	explicit ClientComponentUpdate(Component* component) : component_(component) {}
	std::string getClassName() const override { return "ClientComponentUpdate"; }
	Component* getComponent() const { return component_; }
	// The first value of a property in one message stays.
	void addInput(int property, OVKObject* value) { inputs_.emplace(property, value); }
	bool hasInput(int property) const { return inputs_.count(property) != 0; }
	OVKObject* getInputValue(int property) const;
	const std::map<int, Reference<OVKObject>>& getInputNames() const { return inputs_; }

private:
	Component* component_;  // the manager's key holds it
	std::map<int, Reference<OVKObject>> inputs_;
};

class ClientUpdateManager : public OVKObject, public ClientInput {
public:
	explicit ClientUpdateManager(Application& application) : application_(application) {}
	std::string getClassName() const override { return "ClientUpdateManager"; }

	void setComponentProperty(Component* component, int property, OVKObject* value) override;
	void setComponentAction(Component* component, int action, OVKObject* value) override;
	bool hasComponentInput(Component* component, int property) const override;
	OVKObject* getComponentInput(Component* component, int property) const override;
	OVKObject* getApplicationInput(int property) const override;
	void setApplicationProperty(int property, OVKObject* value) { applicationInputs_.emplace(property, value); }
	ClientComponentUpdate* getComponentUpdate(Component* component) const;

	// Application input, then component input by component and property,
	// then the pending action.
	void process();
	void purge();

private:
	Application& application_;
	Reference<Component> actionComponent_;
	int actionName_ = -1;
	Reference<OVKObject> actionValue_;
	std::map<Component*, std::pair<Reference<Component>, Reference<ClientComponentUpdate>>> componentUpdates_;
	std::map<int, Reference<OVKObject>> applicationInputs_;
};

// Handles the "message-part" elements of one processor name.
class CMsgPartProc : public OVKObject {
public:
	virtual void process(Connection* connection, XMLNode* messagePart) = 0;
	virtual std::string getName() const = 0;
};

// "action" with a "component-id": the component's peer turns it into the action.
class ActionProc : public CMsgPartProc {
public:
	std::string getClassName() const override { return "ActionProc"; }
	std::string getName() const override { return "OVKAction"; }
	void process(Connection* connection, XMLNode* messagePart) override;
};

// "property" elements, each with a "component-id", read by the component's peer.
class PropertyUpdateProc : public CMsgPartProc {
public:
	std::string getClassName() const override { return "PropertyUpdateProc"; }
	std::string getName() const override { return "OVKPropertyUpdate"; }
	void process(Connection* connection, XMLNode* messagePart) override;
};

// What the browser says about itself, into the session's client properties.
class CAnalyzerProc : public CMsgPartProc {
public:
	std::string getClassName() const override { return "CAnalyzerProc"; }
	std::string getName() const override { return "OVKClientAnalyzer"; }
	void process(Connection* connection, XMLNode* messagePart) override;
	static bool isValidProperty(int id);
};

}  // namespace ovk
