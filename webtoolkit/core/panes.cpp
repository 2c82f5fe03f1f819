/*
 * Applies the rules for nesting panes and turns browser input into property changes or a close.
 * Input enters through processInput, where extents are stored after a type check and a close
 * request runs userClose, which tells the listeners before it acts on the close operation. The
 * isValidChild methods let a Window hold one content pane and a ContentPane one ordinary child
 * beside its floating panes, so setContent empties the window before adding.
 */
#include "webtoolkit/core/panes.h"

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/debug_out.h"

namespace ovk {

WindowPaneEvent::WindowPaneEvent(WindowPane* source) : EventObject(source), pane_(source)
{
}

WindowPane::WindowPane(const std::string& title, Extent* width, Extent* height)
{
	setTitle(title);
	if (width)
		setWidth(width);
	if (height)
		setHeight(height);
}

void WindowPane::processInput(int index, OVKObject* value)
{
	// Sizes and positions come as extents; anything else from the browser is
	// dropped rather than clearing the property.
	Extent* extent = dynamic_cast<Extent*>(value);
	switch (index) {
	case prop::HEIGHT:
	case prop::WIDTH:
	case prop::POSITION_X:
	case prop::POSITION_Y:
		if (extent)
			setProperty(index, extent);
		break;
	// Goes to a field rather than a property; a null value resets it to 0.
	case prop::Z_INDEX: setZIndex(value ? value->intValue() : 0); break;
	case prop::INPUT_CLOSE: userClose(); break;
	default: break;
	}
}

void WindowPane::setModality(Application* application, bool on)
{
	if (application)
		application->setModal(this, on && getRenderBoolProperty(prop::MODAL, true));
}

void WindowPane::show(Application* application)
{
	Window* window = application ? application->getDefaultWindow() : nullptr;
	if (!window)
		return;
	ContentPane* content = window->getContent();
	// A pane already in this content pane is not added again, so a second show just makes it
	// visible.
	if (content && getParent() != content)
		content->add(this);
	setVisible(true);
}

void WindowPane::userClose()
{
	debugOut("WindowPane::userClose()");
	// The parent's removal may drop the last other reference to this pane.
	auto self = keepAlive(this);
	Reference<WindowPaneEvent> event = new WindowPaneEvent(this);
	fireWindowClosing(event.get());
	// Read after the listeners have run, so a listener can still change the operation for this
	// close.
	switch (getRenderIntProperty(prop::DEFAULT_CLOSE_OPERATION, DISPOSE_ON_CLOSE)) {
	case DISPOSE_ON_CLOSE:
		if (Component* parent = getParent())
			parent->remove(this);
		break;
	case HIDE_ON_CLOSE: setVisible(false); break;
	default: break;
	}
}

ContentPane::ContentPane()
{
	debugOut("ContentPane::ContentPane()");
}

bool ContentPane::isValidChild(Component* child) const
{
	if (!child)
		return false;
	if (child->isFloatingPane())
		return true;
	// One ordinary child already present blocks another; floating panes are passed over, so three
	// windows alone still leave room for it.
	for (const Reference<Component>& present : getChildren())
		if (!present->isFloatingPane())
			return false;
	return true;
}

bool ContentPane::isValidParent(Component* parent) const
{
	return parent && (parent->isPaneContainer() || parent->getClassName() == "Window");
}

SplitPane::SplitPane(int orientation, Extent* separatorPosition)
{
	setOrientation(orientation);
	if (separatorPosition)
		setSeparatorPosition(separatorPosition);
}

void SplitPane::setSeparatorPosition(Extent* e)
{
	// Takes a reference first, so that an extent with no other owner is freed when it is rejected,
	// as -5 pixels would be.
	Reference<Extent> held = e;
	if (e && e->getUnits() == Extent::PX && e->getValue() >= 0)
		setProperty(prop::SEPARATOR_POSITION, e);
}

void SplitPane::setSeparatorHeight(Extent* e)
{
	Reference<Extent> held = e;
	if (e && e->getUnits() == Extent::PX)
		setProperty(prop::SEPARATOR_HEIGHT, e);
}

void SplitPane::setSeparatorWidth(Extent* e)
{
	Reference<Extent> held = e;
	if (e && e->getUnits() == Extent::PX)
		setProperty(prop::SEPARATOR_WIDTH, e);
}

void SplitPane::processInput(int index, OVKObject* value)
{
	if (index == prop::SEPARATOR_POSITION)
		setSeparatorPosition(dynamic_cast<Extent*>(value));
}

Window::Window()
{
	add(new ContentPane());
}

bool Window::isValidChild(Component* child) const
{
	return child && getComponentCount() == 0 && child->isContentPane();
}

void Window::setContent(ContentPane* pane)
{
	// Keeps the pane alive when it is already the content and removeAll drops the window's
	// reference to it.
	Reference<ContentPane> held = pane;
	removeAll();
	add(pane);
}

ContentPane* Window::getContent() const
{
	return dynamic_cast<ContentPane*>(getComponent(0));
}

} // namespace ovk
