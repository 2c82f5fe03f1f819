// The component rows: every class answers with its own row, and a class of
// an application's own is named as its nearest toolkit class.
#include <gtest/gtest.h>

#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/component_kinds.h"
#include "webtoolkit/core/label.h"

namespace ovk {
namespace {

// ToggleButton itself is abstract.
class Toggle : public ToggleButton {
public:
	const StateIcons& stateIcons() const override { return CheckBox().stateIcons(); }
};

TEST(ComponentRows, EveryClassAnswersWithItsOwnRow)
{
	ASSERT_EQ(componentRows().size(), kComponentKindCount);
	for (const ComponentRow& row : componentRows()) {
		SCOPED_TRACE(row.name);
		Reference<Component> made = row.make ? row.make() : new Toggle();
		if (!row.make) {
			EXPECT_EQ(row.kind, ComponentKind::ToggleButton) << "only ToggleButton is abstract";
		}
		EXPECT_EQ(made->kind(), row.kind);
		EXPECT_EQ(made->getClassName(), row.name);
		EXPECT_EQ(&componentRow(row.kind), &row);
	}
}

// An application's own class that states no kind of its own: its chain of
// styles is in StyleLookupTest.
class Caption : public Label {};

TEST(ComponentRows, AnOwnClassIsNamedAsItsNearestToolkitClass)
{
	Reference<Component> caption = new Caption();
	EXPECT_EQ(caption->kind(), ComponentKind::Label);
	EXPECT_EQ(caption->getClassName(), "Label");
}

}  // namespace
}  // namespace ovk
