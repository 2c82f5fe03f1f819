// A server update manager that writes down what the application reports, one
// line per change, for tests to compare with what they expect.
#pragma once

#include <string>
#include <vector>

#include "webtoolkit/core/application.h"

namespace ovk::test {

class RecordingUpdateManager : public ServerUpdateManager {
public:
	void processComponentAdd(Component* parent, Component* child) override
	{
		record("add " + componentDebugString(parent) + " " + componentDebugString(child));
	}
	void processComponentRemove(Component* parent, Component* child) override
	{
		record("remove " + componentDebugString(parent) + " " + componentDebugString(child));
	}
	void processComponentLayoutDataUpdate(Component* c) override { record("layout " + componentDebugString(c)); }
	void processComponentVisibilityUpdate(Component* c) override { record("visible " + componentDebugString(c)); }
	void processComponentPropertyUpdate(Component* c, int index, OVKObject*, OVKObject*) override
	{
		record("property " + componentDebugString(c) + " " + std::to_string(index));
	}
	void processApplicationPropertyUpdate(int index, OVKObject*, OVKObject*) override
	{
		record("application " + std::to_string(index));
	}
	void processFullRefresh() override { record("refresh"); }
	void enqueueCommand(Command* command) override { record("command " + command->getClassName()); }

	// The lines so far, emptied.
	std::vector<std::string> take()
	{
		std::vector<std::string> out;
		out.swap(lines_);
		return out;
	}

private:
	void record(const std::string& line) { lines_.push_back(line); }
	std::vector<std::string> lines_;
};

// An application whose changes go to a recording update manager.
struct RecordedApplication {
	RecordedApplication() : app(new Application()), changes(new RecordingUpdateManager())
	{
		app->getUpdateManager()->setServerUpdateManager(changes.get());
	}
	Reference<Application> app;
	Reference<RecordingUpdateManager> changes;
};

} // namespace ovk::test
