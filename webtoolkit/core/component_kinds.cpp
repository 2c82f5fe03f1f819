/*
 * Holds the compile-time table that ties each component kind to its name, its style base and a
 * function that makes one. Each row is built by a template that checks the class as it is written,
 * and a further assertion checks the finished table against the enum. The lookups at the end then
 * need no search: a kind's number is its position in the table.
 */
#include "webtoolkit/core/component_kinds.h"

#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/text_components.h"

#include <type_traits>

namespace ovk {

namespace {

// The row of class C. A class that did not declare its own kind() would
// answer with its base's kind, and so be named, styled and rendered as its
// base: that is refused here, when the row is written.
template <class C>
constexpr ComponentRow row(ComponentKind kind, const char* name, ComponentKind styleBase)
{
	// &C::kind takes the type of the class that declares the function. Had Column only inherited
	// kind(), the type would be ComponentKind (Component::*)() const, and the comparison would
	// fail.
	static_assert(std::is_same_v<decltype(&C::kind), ComponentKind (C::*)() const>,
		"a component class with a row declares its own kind()");
	// The branch not taken is discarded, so new C() is never compiled for an abstract class, where
	// it would be an error.
	if constexpr (std::is_abstract_v<C>)
		return {kind, name, styleBase, nullptr};
	else
		return {kind, name, styleBase, []() -> Component* { return new C(); }};
}

using K = ComponentKind;

// Following styleBase gives the fallback chain: CheckBox, ToggleButton, AbstractButton, Component.
// A new kind needs its row at the same position as in the enum.
constexpr ComponentRow kRows[] = {
	row<Component>(K::Component, "Component", K::Component),
	row<Window>(K::Window, "Window", K::Component),
	row<Pane>(K::Pane, "Pane", K::Component),
	row<FloatingPane>(K::FloatingPane, "FloatingPane", K::Pane),
	row<WindowPane>(K::WindowPane, "WindowPane", K::FloatingPane),
	row<ContentPane>(K::ContentPane, "ContentPane", K::Pane),
	row<SplitPane>(K::SplitPane, "SplitPane", K::Pane),
	row<Row>(K::Row, "Row", K::Component),
	row<Column>(K::Column, "Column", K::Component),
	row<Grid>(K::Grid, "Grid", K::Component),
	row<Label>(K::Label, "Label", K::Component),
	row<SimpleLabel>(K::SimpleLabel, "SimpleLabel", K::Component),
	row<AbstractButton>(K::AbstractButton, "AbstractButton", K::Component),
	row<Button>(K::Button, "Button", K::AbstractButton),
	row<ToggleButton>(K::ToggleButton, "ToggleButton", K::AbstractButton),
	row<CheckBox>(K::CheckBox, "CheckBox", K::ToggleButton),
	row<RadioButton>(K::RadioButton, "RadioButton", K::ToggleButton),
	row<TextComponent>(K::TextComponent, "TextComponent", K::Component),
	row<TextField>(K::TextField, "TextField", K::TextComponent),
	row<PasswordField>(K::PasswordField, "PasswordField", K::TextField),
	row<TextArea>(K::TextArea, "TextArea", K::TextComponent),
	row<AbstractListComponent>(K::AbstractListComponent, "AbstractListComponent", K::Component),
	row<ListBox>(K::ListBox, "ListBox", K::AbstractListComponent),
	row<SelectField>(K::SelectField, "SelectField", K::AbstractListComponent),
	row<Table>(K::Table, "Table", K::Component),
};

static_assert(oneRowPerKind(kRows), "one row per component kind, in the order of the kinds");

}  // namespace

// Indexes without a check, so kind must be one of the enumerators.
const ComponentRow& componentRow(ComponentKind kind) { return kRows[size_t(kind)]; }

std::span<const ComponentRow> componentRows() { return kRows; }

}  // namespace ovk
