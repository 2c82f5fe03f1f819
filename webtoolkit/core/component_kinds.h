// One row per component class. A class states its kind through
// Component::kind(); its name (the key of its styles in a style sheet and the
// text of debug lines), the class whose style it falls back to and how to
// make one are read from its row. The rendering engine keeps its own table
// indexed by the same kinds for the peers, so that no look-up depends on the
// order of a list of casts.
#pragma once

#include <cstddef>
#include <span>

namespace ovk {

class Component;

enum class ComponentKind : unsigned char {
	Component,
	Window,
	Pane,
	FloatingPane,
	WindowPane,
	ContentPane,
	SplitPane,
	Row,
	Column,
	Grid,
	Label,
	SimpleLabel,
	AbstractButton,
	Button,
	ToggleButton,
	CheckBox,
	RadioButton,
	TextComponent,
	TextField,
	PasswordField,
	TextArea,
	AbstractListComponent,
	ListBox,
	SelectField,
	Table,
};
constexpr size_t kComponentKindCount = size_t(ComponentKind::Table) + 1;

struct ComponentRow {
	ComponentKind kind;
	const char* name;
	// Whose style applies when a style map holds none under this name;
	// Component's row names itself and ends every chain.
	ComponentKind styleBase;
	// A new component of the class; null where the class is abstract.
	Component* (*make)();
};

// Whether a table indexed by kind (this one, the engine's peers) has one row
// per kind, in the order of the kinds; each table asserts it when compiled.
template <class Row, size_t N>
constexpr bool oneRowPerKind(const Row (&rows)[N])
{
	if (N != kComponentKindCount)
		return false;
	for (size_t i = 0; i < N; ++i)
		if (size_t(rows[i].kind) != i)
			return false;
	return true;
}

const ComponentRow& componentRow(ComponentKind kind);
// Every row, in the order of the kinds.
std::span<const ComponentRow> componentRows();

}  // namespace ovk
