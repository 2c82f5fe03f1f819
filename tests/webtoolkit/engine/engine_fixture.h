// A live application whose changes go to the engine's record, and a client
// input store the tests fill as a browser message would.
#pragma once

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/server_update_manager.h"

#include <map>
#include <utility>

namespace ovk::test {

class FakeClientInput : public ClientInput {
public:
	void setComponentProperty(Component* c, int property, OVKObject* value) override
	{
		inputs.emplace(std::make_pair(c, property), value);
	}
	void setComponentAction(Component* c, int action, OVKObject* value) override
	{
		actionComponent = c;
		actionName = action;
		actionValue = value;
	}
	bool hasComponentInput(Component* c, int property) const override { return inputs.count({c, property}) > 0; }
	OVKObject* getComponentInput(Component* c, int property) const override
	{
		auto it = inputs.find({c, property});
		return it == inputs.end() ? nullptr : it->second.get();
	}
	OVKObject* getApplicationInput(int property) const override
	{
		auto it = applicationInputs.find(property);
		return it == applicationInputs.end() ? nullptr : it->second.get();
	}

	std::map<std::pair<Component*, int>, Reference<OVKObject>> inputs;
	std::map<int, Reference<OVKObject>> applicationInputs;
	Component* actionComponent = nullptr;
	int actionName = -1;
	Reference<OVKObject> actionValue;
};

// An initialised application whose first full refresh is already purged.
struct EngineApplication {
	EngineApplication() : app(new Application()), record(new ServerUpdateRecorder(*app, &input))
	{
		app->getUpdateManager()->setServerUpdateManager(record.get());
		app->doInit();
		record->purge();
	}
	ContentPane* content() const { return app->getDefaultWindow()->getContent(); }

	FakeClientInput input;
	Reference<Application> app;
	Reference<ServerUpdateRecorder> record;
};

}  // namespace ovk::test
