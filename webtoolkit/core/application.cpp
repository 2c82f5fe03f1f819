/*
 * The application keeps what its components share: the default window, the map from render ID to
 * component, the list of modal panes, the focus, the style sheet and the task queue. doInit()
 * obtains a window, registers it and validates the tree. Afterwards components report property
 * changes through notifyComponentPropertyChange(), which sorts them by kind and hands them to the
 * server update manager; without one they are dropped.
 */
#include "webtoolkit/core/application.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/panes.h"

#include <algorithm>

namespace ovk {

Application::Application() : updateManager_(new UpdateManager(*this))
{
}

Application::~Application()
{
	debugOut("~Application");
	tasks_.clear();
	focusedComponent_ = nullptr;
	// Every registered component forgets this application while the registry
	// still exists, so none keeps a pointer to it.
	std::map<std::string, Reference<Component>> registered = componentsById_;
	// The loop walks a copy, because unregisterComponent() erases from componentsById_ and would
	// invalidate an iterator into it. The copy also keeps each component alive until the loop is
	// done.
	for (auto& entry : registered)
		entry.second->registerToApp(nullptr);
	defaultWindow_ = nullptr;
	modalContexts_.clear();
	styleSheet_ = nullptr;
	// Released only after the components have let go, so that calls they make back into the
	// application still find it.
	updateManager_ = nullptr;
	componentsById_.clear();
}

Reference<LayoutDirection> Application::getLayoutDirection() const
{
	return new LayoutDirection(true);
}

void Application::init(Reference<Window>& window)
{
	debugOut("Application::init()");
	window = new Window();
}

void Application::doInit()
{
	Reference<Window> window;
	init(window);
	// init() may leave the reference empty. A plain window then takes its place, since
	// setDefaultWindow() ignores null.
	if (!window)
		window = new Window();
	setDefaultWindow(window.get());
	doValidation();
}

void Application::setDefaultWindow(Window* window)
{
	debugOut("Application::setDefaultWindow()");
	if (!window)
		return;
	// Keeps the previous window alive after the member is overwritten, until it has been
	// unregistered. Setting the same window again skips that step but still runs registration and
	// doInit().
	Reference<Window> old = defaultWindow_;
	defaultWindow_ = window;
	if (old && old != window)
		old->registerToApp(nullptr);
	window->registerToApp(this);
	window->doInit();
}

Component* Application::getContentPane() const
{
	return defaultWindow_ ? defaultWindow_->getContent() : nullptr;
}

void Application::registerComponent(Component* component)
{
	if (!component)
		return;
	// A component keeps the ID it brings if that is free, otherwise it gets a new one. The ID is
	// assigned before the map entry is made, so the key matches getRenderID(), by which
	// unregisterComponent() looks it up.
	std::string id = component->getRenderID();
	if (id.empty() || componentsById_.count(id)) {
		id = generateID();
		component->assignRenderID(id);
	}
	componentsById_.emplace(id, component);
	component->setModality(this, true);
}

void Application::unregisterComponent(Component* component)
{
	if (!component)
		return;
	// The map may hold the last reference; without this one the component could be gone before
	// setModality() is called on it.
	auto held = keepAlive(component);
	auto it = componentsById_.find(component->getRenderID());
	// The entry under this ID can belong to another component, which must stay registered.
	if (it != componentsById_.end() && it->second == component)
		componentsById_.erase(it);
	component->setModality(this, false);
}

Reference<Component> Application::getComponentByRenderID(const std::string& id) const
{
	auto it = componentsById_.find(id);
	return it == componentsById_.end() ? nullptr : it->second;
}

std::string Application::generateID()
{
	return std::to_string(++lastId_);
}

void Application::setModal(Component* component, bool modal)
{
	if (!component)
		return;
	auto it = std::find(modalContexts_.begin(), modalContexts_.end(), component);
	if (it != modalContexts_.end())
		modalContexts_.erase(it);
	// Made modal again, a pane moves to the front instead of being listed
	// twice: a second entry would outlive its unregistration and keep the
	// rest of the screen refusing input.
	if (modal)
		modalContexts_.insert(modalContexts_.begin(), component);
}

bool Application::isModal(const Component* component) const
{
	return std::any_of(modalContexts_.begin(), modalContexts_.end(),
		[&](const Reference<Component>& c) { return c == component; });
}

Reference<Component> Application::getModalContextRoot() const
{
	// The front pane is the one made modal last. With A and then B made modal the list is B, A;
	// while B is not visible A is the root, and B stays listed for when it shows again.
	for (const Reference<Component>& c : modalContexts_)
		if (c->isRenderVisible())
			return c;
	return nullptr;
}

bool Application::verifyModalContext(const Component* component) const
{
	Reference<Component> root = getModalContextRoot();
	// With no visible modal pane, every component passes.
	return !root || root->isAncestorOf(component);
}

Style* Application::getStyle(const Component* component, const std::string& styleName) const
{
	return styleSheet_ ? styleSheet_->getStyle(component, styleName) : nullptr;
}

void Application::setStyleSheet(StyleSheet* sheet)
{
	styleSheet_ = sheet;
	// A style can affect any component, so no single update would do.
	if (ServerUpdateManager* s = server())
		s->processFullRefresh();
}

void Application::setFocusedComponent(Component* component)
{
	// Keeps the component that loses the focus alive until the update has been processed.
	Reference<Component> old = focusedComponent_;
	focusedComponent_ = component;
	if (ServerUpdateManager* s = server())
		s->processApplicationPropertyUpdate(prop::FOCUSED_COMPONENT, old.get(), component);
}

void Application::processInput(int index, OVKObject* value)
{
	// Other indexes are ignored. A value that is null or not a component clears the focus.
	if (index == prop::FOCUSED_COMPONENT)
		setFocusedComponent(dynamic_cast<Component*>(value));
}

void Application::enqueueCommand(Command* command)
{
	// Holds the command for the length of the call, also when there is no manager to pass it to.
	Reference<Command> held = command;
	if (ServerUpdateManager* s = command ? server() : nullptr)
		s->enqueueCommand(command);
}

void Application::notifyComponentPropertyChange(Component* component, int index, OVKObject* oldValue,
	OVKObject* newValue)
{
	ServerUpdateManager* s = server();
	if (!component || !s)
		return;
	switch (index) {
	case prop::CHILDREN:
		// A new value means a child was added. Without one, the old value is the child that was
		// removed.
		if (newValue)
			s->processComponentAdd(component, dynamic_cast<Component*>(newValue));
		else
			s->processComponentRemove(component, dynamic_cast<Component*>(oldValue));
		return;
	case prop::LAYOUT_DATA: s->processComponentLayoutDataUpdate(component); return;
	default: break;
	}
	// This compares objects, not contents: two equal values in separate objects count as a change,
	// and so does null to null.
	if (oldValue && oldValue == newValue)
		return;
	if (index == prop::VISIBLE) {
		s->processComponentVisibilityUpdate(component);
		return;
	}
	// The list of modal panes is brought up to date before the change is passed on. A null value
	// counts as not modal.
	if (index == prop::MODAL)
		component->setModality(this, newValue && newValue->boolValue());
	s->processComponentPropertyUpdate(component, index, oldValue, newValue);
}

void Application::enqueueTask(Runnable* task)
{
	if (task && getTaskIndex(task) < 0)
		tasks_.push_back(task);
}

void Application::removeTask(Runnable* task)
{
	if (!task)
		return;
	debugOut("removeTask(", task->getClassName(), ")");
	int index = getTaskIndex(task);
	if (index >= 0) {
		// Keeps the task alive until the erase is over, so its destructor cannot run while the
		// vector is being changed.
		Reference<Runnable> held = task;
		tasks_.erase(tasks_.begin() + index);
	}
}

void Application::clearTasks()
{
	// The queue is already empty when the dropped tasks are released, so a destructor that calls
	// back finds it in order.
	std::vector<Reference<Runnable>> dropped;
	dropped.swap(tasks_);
}

int Application::getTaskIndex(const Runnable* task) const
{
	for (size_t i = 0; i < tasks_.size(); ++i)
		if (tasks_[i] == task)
			return static_cast<int>(i);
	return -1;
}

int Application::getCallbackInterval() const
{
	// With tasks at 500 and 200 the result is 200; an empty queue gives INT_MAX.
	int smallest = INT_MAX;
	for (const Reference<Runnable>& task : tasks_)
		smallest = std::min(smallest, task->getCallbackInterval());
	return smallest;
}

void Application::processQueuedTasks()
{
	// A task may queue or remove tasks while it runs: the pass walks the
	// queue as it was when the pass began, newest first.
	std::vector<Reference<Runnable>> snapshot = tasks_;
	for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
		Runnable* task = it->get();
		// A queue of A, B, C runs C, B, A. A task removed by another during the pass still runs in
		// it, since the snapshot holds it; one added during the pass waits for the next.
		task->run();
		if (task->isFinished()) {
			debugOut(task->getClassName(), " finished");
			removeTask(task);
		}
	}
}

void Application::doValidation() const
{
	doValidation(defaultWindow_.get());
}

void Application::doValidation(Component* component) const
{
	if (!component)
		return;
	auto held = keepAlive(component);
	component->validate();
	// Copied after validate(), so children it adds are visited too, and changes made to the list
	// while they are being validated do not disturb the loop.
	std::vector<Reference<Component>> children = component->getChildren();
	for (const Reference<Component>& child : children)
		doValidation(child.get());
}

} // namespace ovk
