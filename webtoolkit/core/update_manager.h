// Where the application reports the changes of its tree. The rendering engine
// supplies the server update manager that records them for the next reply to
// the browser; without one, changes go nowhere.
#pragma once

#include "webtoolkit/core/object.h"

namespace ovk {

class Component;
class Application;

// A command for the browser (open a window, ...), rendered with the next reply.
class Command : public OVKObject {
public:
	std::string getClassName() const override { return "Command"; }
};

class ServerUpdateManager : public OVKObject {
public:
	std::string getClassName() const override { return "ServerUpdateManager"; }
	virtual void processComponentAdd(Component* parent, Component* child) = 0;
	virtual void processComponentRemove(Component* parent, Component* child) = 0;
	virtual void processComponentLayoutDataUpdate(Component* component) = 0;
	virtual void processComponentVisibilityUpdate(Component* component) = 0;
	virtual void processComponentPropertyUpdate(Component* component, int index, OVKObject* oldValue,
		OVKObject* newValue) = 0;
	virtual void processApplicationPropertyUpdate(int index, OVKObject* oldValue, OVKObject* newValue) = 0;
	virtual void processFullRefresh() = 0;
	virtual void enqueueCommand(Command* command) = 0;
};

// The session's update manager as the object model sees it.
class UpdateManager : public OVKObject {
public:
	explicit UpdateManager(Application& application) : application_(application) {}
	std::string getClassName() const override { return "UpdateManager"; }
	ServerUpdateManager* getServerUpdateManager() const { return server_.get(); }
	void setServerUpdateManager(ServerUpdateManager* server) { server_ = server; }
	Application& getApplication() const { return application_; }

private:
	Application& application_;
	Reference<ServerUpdateManager> server_;
};

} // namespace ovk
