// Component classes as an application writes them: a Label subclass that
// states no kind of its own, and the abstract ToggleButton made concrete.
#pragma once

#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/label.h"

namespace ovk::test {

class Caption : public Label {};

class Toggle : public ToggleButton {
public:
	const StateIcons& stateIcons() const override { return CheckBox().stateIcons(); }
};

}  // namespace ovk::test
