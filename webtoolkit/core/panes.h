// The containers that structure a screen: Window (the root, holding one
// ContentPane), ContentPane (one ordinary child and any number of floating
// window panes), WindowPane (a movable, closable window inside the page) and
// SplitPane (two children with a separator).
#pragma once

#include "webtoolkit/core/component.h"
#include "webtoolkit/core/listeners.h"

namespace ovk {

// Common base of the containers below except Window, which derives from Component directly. The
// is... queries let the validity checks classify a component without a cast.
class Pane : public Component {
public:
	ComponentKind kind() const override { return ComponentKind::Pane; }
	bool isPane() const override { return true; }
};

// Base for panes that do not count as a ContentPane's ordinary child: isFloatingPane returning
// true is what makes ContentPane::isValidChild accept them in any number.
class FloatingPane : public Pane {
public:
	ComponentKind kind() const override { return ComponentKind::FloatingPane; }
	std::string getContainerIdPart() const override { return "_float_"; }
	bool isFloatingPane() const override { return true; }
};

class WindowPane;

// Passed to the listeners by fireWindowClosing. The source goes to EventObject and is also kept
// here with its own type, so getWindowPane needs no cast.
class WindowPaneEvent : public EventObject {
public:
	explicit WindowPaneEvent(WindowPane* source);
	std::string getClassName() const override { return "WindowPaneEvent"; }
	WindowPane* getWindowPane() const { return pane_; }

private:
	// This pointer holds no reference; userClose keeps the pane alive while the event is fired.
	WindowPane* pane_;
};

// For code that wants to hear of a close request. windowPaneClosing runs before userClose removes
// or hides the pane, and it has no return value with which to refuse.
class WindowPaneListener : public Registered<WindowPaneListener> {
public:
	virtual void windowPaneClosing(WindowPaneEvent* event) = 0;
};

// Gives the generic listener list names specific to window panes; WindowPane takes it in as a
// second base.
class WindowPaneListenerSupport : public ListenerSupport<WindowPaneListener> {
public:
	void addWindowPaneListener(WindowPaneListener* l) { addListener(l); }
	void removeWindowPaneListener(WindowPaneListener* l) { removeListener(l); }
	bool hasWindowPaneListeners() const { return hasListeners(); }
	// Hands the same event object to the listeners through fire. The lambda captures e by
	// reference, so fire has to be done with it before this method returns.
	void fireWindowClosing(WindowPaneEvent* e)
	{
		fire([&](WindowPaneListener* l) { l->windowPaneClosing(e); });
	}
};

// Accepts one child and belongs in a ContentPane. Appearance is stored as properties, while
// zIndex_ and modal_ are plain fields. Browser input can change the size, position and z-index or
// ask for a close, and nothing else.
class WindowPane : public FloatingPane, public WindowPaneListenerSupport {
public:
	// Stored as an int in prop::DEFAULT_CLOSE_OPERATION. DISPOSE_ON_CLOSE has to stay 0, because
	// getDefaultCloseOperation falls back to the number 0 while userClose falls back to the
	// constant.
	enum CloseOperation { DISPOSE_ON_CLOSE = 0, HIDE_ON_CLOSE = 1, DO_NOTHING_ON_CLOSE = 2 };
	WindowPane() = default;
	WindowPane(const std::string& title, Extent* width, Extent* height);
	ComponentKind kind() const override { return ComponentKind::WindowPane; }
	bool isFloatingPane() const override { return true; }
	bool isPaneContainer() const override { return true; }
	// Room for one child: accepted at a count of 0, refused at 1.
	bool isValidChild(Component* child) const override { return child && getComponentCount() == 0; }
	// Fits with show, which adds the pane to the window's content pane.
	bool isValidParent(Component* parent) const override { return parent && parent->isContentPane(); }
	void processInput(int index, OVKObject* value) override;
	void setModality(Application* application, bool on) override;

	// Puts the pane into the application's content pane and shows it.
	void show(Application* application);
	// Closing as the user asked: listeners first, then the close operation.
	void userClose();

	// Also called from processInput when the browser sends a new z-index; it writes the field
	// without going through setProperty.
	void setZIndex(int z) { zIndex_ = z; }
	int getZIndex() const { return zIndex_; }
	void setModal(bool modal) { modal_ = modal; }
	bool isModal() const { return modal_; }

	// The accessors from here to the end of the public part keep no state of their own: a setter
	// writes one prop:: index and its getter reads the same index back.
	void setTitle(const std::string& t) { setStringProperty(prop::TITLE, t); }
	std::string getTitle() const { return getStringProperty(prop::TITLE); }
	void setIcon(const std::string& url) { setStringProperty(prop::ICON, url); }
	std::string getIcon() const { return getStringProperty(prop::ICON); }
	void setCloseIcon(const std::string& url) { setStringProperty(prop::CLOSE_ICON, url); }
	std::string getCloseIcon() const { return getStringProperty(prop::CLOSE_ICON); }
	// A null given here is passed on to setProperty, whereas processInput drops a null extent
	// before it gets that far.
	void setWidth(Extent* e) { setProperty(prop::WIDTH, e); }
	Extent* getWidth() const { return getPropertyAs<Extent>(prop::WIDTH); }
	void setHeight(Extent* e) { setProperty(prop::HEIGHT, e); }
	Extent* getHeight() const { return getPropertyAs<Extent>(prop::HEIGHT); }
	void setPositionX(Extent* e) { setProperty(prop::POSITION_X, e); }
	Extent* getPositionX() const { return getPropertyAs<Extent>(prop::POSITION_X); }
	void setPositionY(Extent* e) { setProperty(prop::POSITION_Y, e); }
	Extent* getPositionY() const { return getPropertyAs<Extent>(prop::POSITION_Y); }
	void setMinimumWidth(Extent* e) { setProperty(prop::MINIMUM_WIDTH, e); }
	Extent* getMinimumWidth() const { return getPropertyAs<Extent>(prop::MINIMUM_WIDTH); }
	void setMinimumHeight(Extent* e) { setProperty(prop::MINIMUM_HEIGHT, e); }
	Extent* getMinimumHeight() const { return getPropertyAs<Extent>(prop::MINIMUM_HEIGHT); }
	void setMaximumWidth(Extent* e) { setProperty(prop::MAXIMUM_WIDTH, e); }
	Extent* getMaximumWidth() const { return getPropertyAs<Extent>(prop::MAXIMUM_WIDTH); }
	void setMaximumHeight(Extent* e) { setProperty(prop::MAXIMUM_HEIGHT, e); }
	Extent* getMaximumHeight() const { return getPropertyAs<Extent>(prop::MAXIMUM_HEIGHT); }
	void setInsets(Insets* i) { setProperty(prop::INSETS, i); }
	Insets* getInsets() const { return getPropertyAs<Insets>(prop::INSETS); }
	void setIconInsets(Insets* i) { setProperty(prop::ICON_INSETS, i); }
	Insets* getIconInsets() const { return getPropertyAs<Insets>(prop::ICON_INSETS); }
	void setCloseIconInsets(Insets* i) { setProperty(prop::CLOSE_ICON_INSETS, i); }
	Insets* getCloseIconInsets() const { return getPropertyAs<Insets>(prop::CLOSE_ICON_INSETS); }
	void setTitleInsets(Insets* i) { setProperty(prop::TITLE_INSETS, i); }
	Insets* getTitleInsets() const { return getPropertyAs<Insets>(prop::TITLE_INSETS); }
	void setTitleHeight(Extent* e) { setProperty(prop::TITLE_HEIGHT, e); }
	Extent* getTitleHeight() const { return getPropertyAs<Extent>(prop::TITLE_HEIGHT); }
	void setTitleBackground(Color* c) { setProperty(prop::TITLE_BACKGROUND, c); }
	Color* getTitleBackground() const { return getPropertyAs<Color>(prop::TITLE_BACKGROUND); }
	void setTitleForeground(Color* c) { setProperty(prop::TITLE_FOREGROUND, c); }
	Color* getTitleForeground() const { return getPropertyAs<Color>(prop::TITLE_FOREGROUND); }
	void setTitleFont(Font* f) { setProperty(prop::TITLE_FONT, f); }
	Font* getTitleFont() const { return getPropertyAs<Font>(prop::TITLE_FONT); }
	void setTitleBackgroundImage(FillImage* i) { setProperty(prop::TITLE_BACKGROUND_IMAGE, i); }
	FillImage* getTitleBackgroundImage() const { return getPropertyAs<FillImage>(prop::TITLE_BACKGROUND_IMAGE); }
	void setBackgroundImage(FillImage* i) { setProperty(prop::BACKGROUND_IMAGE, i); }
	FillImage* getBackgroundImage() const { return getPropertyAs<FillImage>(prop::BACKGROUND_IMAGE); }
	void setBorder(FillImageBorder* b) { setProperty(prop::BORDER, b); }
	FillImageBorder* getBorder() const { return getPropertyAs<FillImageBorder>(prop::BORDER); }
	void setClosable(bool b) { setBoolProperty(prop::CLOSABLE, b); }
	// True until set otherwise; isMovable and isResizable have the same default.
	bool isClosable() const { return getBoolProperty(prop::CLOSABLE, true); }
	void setMovable(bool b) { setBoolProperty(prop::MOVABLE, b); }
	bool isMovable() const { return getBoolProperty(prop::MOVABLE, true); }
	void setResizable(bool b) { setBoolProperty(prop::RESIZABLE, b); }
	bool isResizable() const { return getBoolProperty(prop::RESIZABLE, true); }
	void setDefaultCloseOperation(int op) { setIntProperty(prop::DEFAULT_CLOSE_OPERATION, op); }
	// The fallback 0 is DISPOSE_ON_CLOSE.
	int getDefaultCloseOperation() const { return getIntProperty(prop::DEFAULT_CLOSE_OPERATION, 0); }

private:
	// Stays 0 until set by code or by browser input.
	int zIndex_ = 0;
	bool modal_ = false;
};

// The content of a Window and the parent that a WindowPane requires. Its child rule looks at what
// kind of children are present, not at how many.
class ContentPane : public Pane {
public:
	ContentPane();
	ComponentKind kind() const override { return ComponentKind::ContentPane; }
	bool isContentPane() const override { return true; }
	bool isPaneContainer() const override { return true; }
	bool isValidChild(Component* child) const override;
	// Accepts a pane container or a component whose class name is exactly "Window"; the name test
	// is needed because Window does not declare itself a pane container.
	bool isValidParent(Component* parent) const override;
	void setBackgroundImage(FillImage* i) { setProperty(prop::BACKGROUND_IMAGE, i); }
	FillImage* getBackgroundImage() const { return getPropertyAs<FillImage>(prop::BACKGROUND_IMAGE); }
};

// Holds up to two children and keeps its settings as properties. The separator position is the one
// value taken from the browser, and it passes the same check as a position set in code.
class SplitPane : public Pane {
public:
	// These numbers are what prop::ORIENTATION stores, so they must not be reordered: 1 to 4 are
	// horizontal, 5 and 6 vertical.
	enum Orientation {
		HORIZONTAL_LEADING_TRAILING = 1,
		HORIZONTAL_TRAILING_LEADING = 2,
		HORIZONTAL_LEFT_RIGHT = 3,
		HORIZONTAL_RIGHT_LEFT = 4,
		VERTICAL_TOP_BOTTOM = 5,
		VERTICAL_BOTTOM_TOP = 6,
	};
	// Without arguments the position property is left unset. The keyword explicit stops a plain
	// int from turning into a SplitPane.
	explicit SplitPane(int orientation = VERTICAL_TOP_BOTTOM, Extent* separatorPosition = nullptr);
	ComponentKind kind() const override { return ComponentKind::SplitPane; }
	bool isPaneContainer() const override { return true; }
	// Counts of 0 and 1 leave room for a child; at 2 it is refused.
	bool isValidChild(Component* child) const override { return child && getComponentCount() < 2; }
	// Allows nesting, since SplitPane is itself a pane container, as are ContentPane and
	// WindowPane.
	bool isValidParent(Component* parent) const override { return parent && parent->isPaneContainer(); }
	void processInput(int index, OVKObject* value) override;

	void setOrientation(int o) { setIntProperty(prop::ORIENTATION, o); }
	// The fallback matches the constructor's default orientation.
	int getOrientation() const { return getIntProperty(prop::ORIENTATION, VERTICAL_TOP_BOTTOM); }
	// Pixels only, not negative; anything else is ignored.
	void setSeparatorPosition(Extent* e);
	Extent* getSeparatorPosition() const { return getPropertyAs<Extent>(prop::SEPARATOR_POSITION); }
	// Pixels only.
	void setSeparatorHeight(Extent* e);
	Extent* getSeparatorHeight() const { return getPropertyAs<Extent>(prop::SEPARATOR_HEIGHT); }
	// An extent in another unit leaves the earlier width in place.
	void setSeparatorWidth(Extent* e);
	Extent* getSeparatorWidth() const { return getPropertyAs<Extent>(prop::SEPARATOR_WIDTH); }
	void setSeparatorColor(Color* c) { setProperty(prop::SEPARATOR_COLOR, c); }
	Color* getSeparatorColor() const { return getPropertyAs<Color>(prop::SEPARATOR_COLOR); }
	void setSeparatorHorizontalImage(FillImage* i) { setProperty(prop::SEPARATOR_HORIZONTAL_IMAGE, i); }
	FillImage* getSeparatorHorizontalImage() const
	{
		return getPropertyAs<FillImage>(prop::SEPARATOR_HORIZONTAL_IMAGE);
	}
	void setSeparatorVerticalImage(FillImage* i) { setProperty(prop::SEPARATOR_VERTICAL_IMAGE, i); }
	FillImage* getSeparatorVerticalImage() const { return getPropertyAs<FillImage>(prop::SEPARATOR_VERTICAL_IMAGE); }
	void setResizable(bool b) { setBoolProperty(prop::RESIZABLE, b); }
	// Off unless set, the opposite of WindowPane::isResizable.
	bool isResizable() const { return getBoolProperty(prop::RESIZABLE, false); }
};

// Root of a component tree: isValidParent refuses every parent. The constructor adds a
// ContentPane, so a new window already has content that others can be added to.
class Window : public Component {
public:
	Window();
	ComponentKind kind() const override { return ComponentKind::Window; }
	bool isValidChild(Component* child) const override;
	bool isValidParent(Component*) const override { return false; }
	// Replaces the content. The old child is removed first because isValidChild accepts a pane
	// only while the window is empty.
	void setContent(ContentPane* pane);
	// Looks at child 0, the one place the content can be, and gives null if that child is not a
	// ContentPane.
	ContentPane* getContent() const;
	void setTitle(const std::string& t) { setStringProperty(prop::TITLE, t); }
	std::string getTitle() const { return getStringProperty(prop::TITLE); }
};

}  // namespace ovk
