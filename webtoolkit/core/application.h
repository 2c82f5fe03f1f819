// The root of one session's user interface: it registers the components of
// its tree under render ids, keeps the default window, the focus, the modal
// contexts, the style sheet and the queued tasks, and reports every change of
// the tree to the update manager.
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/update_manager.h"

#include <climits>
#include <map>

namespace ovk {

class Window;

// A background task the application runs at each synchronization.
class Runnable : public OVKObject {
public:
	// How soon (milliseconds) the task wants to run again.
	virtual int getCallbackInterval() const = 0;
	virtual void run() = 0;
	virtual bool isFinished() const = 0;
};

class Application : public SyncRefCount {
public:
	Application();
	~Application() override;
	virtual std::string getClassName() const { return "Application"; }
	// A new left-to-right direction on each call.
	virtual Reference<LayoutDirection> getLayoutDirection() const;
	// Builds the user interface: stores the window in `window`.
	virtual void init(Reference<Window>& window);

	void doInit();
	void setDefaultWindow(Window* window);
	Window* getDefaultWindow() const { return defaultWindow_.get(); }
	Component* getContentPane() const;

	void registerComponent(Component* component);
	void unregisterComponent(Component* component);
	Reference<Component> getComponentByRenderID(const std::string& id) const;
	std::string generateID();
	size_t registeredCount() const { return componentsById_.size(); }

	// Idempotent: a component is listed at most once.
	void setModal(Component* component, bool modal);
	bool isModal(const Component* component) const;
	Reference<Component> getModalContextRoot() const;
	bool verifyModalContext(const Component* component) const;

	Style* getStyle(const Component* component, const std::string& styleName) const;
	void setStyleSheet(StyleSheet* sheet);
	StyleSheet* getStyleSheet() const { return styleSheet_.get(); }

	Reference<Component> getFocusedComponent() const { return focusedComponent_; }
	void setFocusedComponent(Component* component);
	void processInput(int index, OVKObject* value);
	void enqueueCommand(Command* command);
	void notifyComponentPropertyChange(Component* component, int index, OVKObject* oldValue, OVKObject* newValue);
	UpdateManager* getUpdateManager() const { return updateManager_.get(); }

	void enqueueTask(Runnable* task);
	void removeTask(Runnable* task);
	void clearTasks();
	int getTaskIndex(const Runnable* task) const;
	bool hasQueuedTasks() const { return !tasks_.empty(); }
	int getCallbackInterval() const;
	void processQueuedTasks();

	void doValidation() const;
	void doValidation(Component* component) const;

private:
	ServerUpdateManager* server() const { return updateManager_ ? updateManager_->getServerUpdateManager() : nullptr; }

	std::map<std::string, Reference<Component>> componentsById_;
	Reference<UpdateManager> updateManager_;
	Reference<StyleSheet> styleSheet_;
	std::vector<Reference<Component>> modalContexts_; // newest first
	Reference<Window> defaultWindow_;
	Reference<Component> focusedComponent_;
	uint64_t lastId_ = 0;
	std::vector<Reference<Runnable>> tasks_;
};

} // namespace ovk
