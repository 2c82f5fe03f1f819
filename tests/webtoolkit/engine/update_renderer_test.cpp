/*
 * Each test builds a small component tree in a RenderFixture, changes it, has
 * renderRecordedUpdates() turn the recorded changes into a server message, and looks for element
 * ids in the result. Where a test calls nextMessage(), the tree is built before that call and
 * changed after it, so the checks concern the later changes.
 */
#include "render_fixture.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/update_renderer.h"
#include "xml_check.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// A component class of the application's own, with no peer of its own.
class Gauge : public Component {
public:
	std::string getClassName() const override { return "Gauge"; }
};

TEST(UpdateRenderer, ComponentWithoutPeerIsSkippedAndTheRestRendered)
{
	test::RenderFixture f;
	Reference<Gauge> gauge = new Gauge();
	Reference<Row> row = new Row();
	Reference<Column> column = new Column();
	f.content()->add(column.get());
	column->add(gauge.get());
	column->add(row.get());
	f.nextMessage();
	gauge->setBackground(new Color(1u));
	row->setBackground(new Color(2u));
	// Without a recorded update for the gauge, its absence from the reply would prove nothing.
	ASSERT_NE(nullptr, f.record->getUpdateFor(gauge.get()));
	// False means the window was not redrawn as a whole; the full refresh test below gets true.
	EXPECT_FALSE(renderRecordedUpdates(f.context.get(), *f.record, f.app->getDefaultWindow()));
	std::string reply = f.message->render();
	EXPECT_EQ(std::string::npos, reply.find(getElementID(gauge.get())));
	EXPECT_NE(std::string::npos, reply.find("target-id=\"" + getElementID(row.get()) + "\" value=\"#000002\""));
	EXPECT_EQ("", test::xmllintErrors(reply));
}

TEST(UpdateRenderer, NothingIsRenderedInsideAComponentDrawnWhole)
{
	test::RenderFixture f;
	Reference<Row> outer = new Row();
	Reference<Row> inner = new Row();
	Reference<Label> label = new Label("a");
	outer->add(inner.get());
	inner->add(label.get());
	f.content()->add(outer.get());
	f.nextMessage();
	// The row's change covers everything inside it, so the label's own change must not produce a
	// second removal.
	outer->setAlignment(new Alignment(4, 0)); // drawn whole
	label->setText("b");
	renderRecordedUpdates(f.context.get(), *f.record, f.app->getDefaultWindow());
	std::string remove = renderXml(*f.message->getPartGroup(ServerMessage::REMOVE));
	EXPECT_NE(std::string::npos, remove.find(getElementID(outer.get())));
	// The quotes make the id match as a whole; without them an id ending in 1 would also be found
	// inside one ending in 12.
	EXPECT_EQ(std::string::npos, remove.find("\"" + getElementID(label.get()) + "\"")) << remove;
}

TEST(UpdateRenderer, RemovedComponentsLoseTheirRenderState)
{
	test::RenderFixture f;
	Reference<Row> row = new Row();
	f.content()->add(row.get());
	f.renderAdded(row.get());
	// The state has to exist first, or the null check at the end would pass for a row that never
	// had any.
	ASSERT_NE(nullptr, f.context->getRenderState(row.get()));
	f.nextMessage();
	// The local reference keeps the row alive after its removal, so it can still serve as the key
	// of the lookup.
	f.content()->remove(row.get());
	renderRecordedUpdates(f.context.get(), *f.record, f.app->getDefaultWindow());
	EXPECT_EQ(nullptr, f.context->getRenderState(row.get()));
}

TEST(UpdateRenderer, FullRefreshRedrawsTheWindow)
{
	test::RenderFixture f;
	f.record->fullRefresh();
	EXPECT_TRUE(renderRecordedUpdates(f.context.get(), *f.record, f.app->getDefaultWindow()));
	EXPECT_EQ("<dom-remove-children target-id=\"c_root\" />", f.first("dom-remove-children"));
}

} // namespace
} // namespace ovk
