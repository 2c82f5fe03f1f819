// The component rows: every class answers with its own row, and a class of
// an application's own is named as its nearest toolkit class.
#include <gtest/gtest.h>

#include "tests/webtoolkit/core/application_classes.h"
#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/component_kinds.h"
#include "webtoolkit/core/label.h"

namespace ovk {
namespace {

using test::Caption;
using test::Toggle;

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

// Caption, an application's own class that states no kind of its own: its
// chain of styles is in StyleLookupTest.
TEST(ComponentRows, AnOwnClassIsNamedAsItsNearestToolkitClass)
{
	Reference<Component> caption = new Caption();
	EXPECT_EQ(caption->kind(), ComponentKind::Label);
	EXPECT_EQ(caption->getClassName(), "Label");
}

}  // namespace
}  // namespace ovk
