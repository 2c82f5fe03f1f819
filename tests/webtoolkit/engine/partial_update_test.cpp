/*
 * Checks how recorded property changes become partial-update directives, and when that route is
 * open at all. A ServerComponentUpdate collects the changes, a PartialUpdateManager says through
 * canProcess whether its participants cover them, and process then writes their directives into
 * the fixture's message. One recorded property without a participant is enough to make canProcess
 * refuse the update.
 */
#include "render_fixture.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/partial_update.h"

#include <functional>

#include <gtest/gtest.h>

namespace ovk {
namespace {

TEST(PartialUpdate, ParticipantDirectives)
{
	struct Case {
		const char* name;
		std::function<Component*()> make;
		int property;
		// The case owns the participant through this reference, while the manager is handed a bare
		// pointer.
		Reference<PartialUpdateParticipant> participant;
		int group;
		const char* directive;  // "%" stands for the element id
	};
	// The 30 percent separator is expected to come out as position 100, not as a figure worked out
	// from the 30.
	const Case cases[] = {
		{"colour",
			[] {
				Row* r = new Row();
				r->setBackground(new Color(0xff0000));
				return r;
			},
			prop::BACKGROUND, new ColorUpdate(prop::BACKGROUND, "", "backgroundColor"), ServerMessage::UPDATE,
			"<style-update name=\"backgroundColor\" target-id=\"%\" value=\"#ff0000\" />"},
		{"removed border", [] { return new Row(); }, prop::BORDER, new BorderUpdate(prop::BORDER, "", "border"),
			ServerMessage::UPDATE, "<style-update name=\"border\" target-id=\"%\" value=\"\" />"},
		{"separator in percent", [] { return new SplitPane(5, new Extent(30, Extent::PERCENT)); },
			prop::SEPARATOR_POSITION, new SeparatorPosUpdate(), ServerMessage::REMOVE,
			"<set-separator-position eid=\"%\" position=\"100\" />"},
		{"content pane without scroll position", [] { return new ContentPane(); }, prop::VERTICAL_SCROLL,
			new ScrollUpdate(false), ServerMessage::POSTUPDATE, "<scroll-vertical eid=\"%\" position=\"0px\" />"},
	};
	for (const Case& c : cases) {
		test::RenderFixture f;
		Reference<Component> component = c.make();
		Reference<ServerComponentUpdate> update = new ServerComponentUpdate(component.get());
		// Both values are null, yet the colour case expects #ff0000, so the participant has to
		// take the value from the component and not from the recorded change.
		update->updateProperty(c.property, nullptr, nullptr);
		Reference<PartialUpdateManager> manager = new PartialUpdateManager();
		manager->add(c.property, c.participant.get());
		ASSERT_TRUE(manager->canProcess(f.context.get(), update.get())) << c.name;
		manager->process(f.context.get(), update.get());
		std::string expected = c.directive;
		expected.replace(expected.find('%'), 1, getElementID(component.get()));
		Reference<XMLNode> group = f.message->getPartGroup(c.group);
		ASSERT_FALSE(group->getChildren().empty()) << c.name;
		// A group holds message parts and a part holds directives, hence the two steps down to the
		// first child.
		EXPECT_EQ(expected, renderXml(*group->getChildren().front()->getChildren().front())) << c.name;
	}
}

TEST(PartialUpdate, PropertyWithoutParticipantCannotBeProcessed)
{
	test::RenderFixture f;
	Reference<Row> row = new Row();
	Reference<ServerComponentUpdate> update = new ServerComponentUpdate(row.get());
	Reference<PartialUpdateManager> manager = new PartialUpdateManager();
	addBoxStyleParticipants(*manager);
	EXPECT_TRUE(manager->canProcess(f.context.get(), update.get())) << "no changes";
	update->updateProperty(prop::FONT, nullptr, nullptr);
	EXPECT_FALSE(manager->canProcess(f.context.get(), update.get()));
}

TEST(PartialUpdate, TextFieldAndTextAreaPeersAreDistinctWithEqualParticipants)
{
	EXPECT_NE(peerfactory::getTextFieldPeer(), peerfactory::getTextAreaPeer());
	EXPECT_EQ(peerfactory::getTextFieldPeer(), peerfactory::getTextFieldPeer());
	// The update has no component and canProcess gets a null context, so for these five properties
	// the answer must not depend on either. Changes also pile up in the one update: the fifth pass
	// asks about all five at once.
	Reference<ServerComponentUpdate> update = new ServerComponentUpdate(nullptr);
	for (int property : {prop::TEXT, prop::BORDER, prop::FOREGROUND, prop::BACKGROUND, prop::INSETS}) {
		update->updateProperty(property, nullptr, nullptr);
		EXPECT_TRUE(peerfactory::getTextFieldPeer()->getPartialUpdateManager()->canProcess(nullptr, update.get()));
		EXPECT_TRUE(peerfactory::getTextAreaPeer()->getPartialUpdateManager()->canProcess(nullptr, update.get()));
	}
	Reference<Component> plain = new Component();
	Reference<Component> pane = new Pane();
	EXPECT_EQ(nullptr, peerOf(plain.get()));
	EXPECT_EQ(nullptr, peerOf(pane.get()));
}

}  // namespace
}  // namespace ovk
