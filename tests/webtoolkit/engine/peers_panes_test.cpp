/*
 * Follows window, content and split panes through their life in the browser: the init directive
 * when added, updates after changes, disposal, and the property changes and actions a browser
 * sends back. Tests of later changes call nextMessage to start a fresh reply and let
 * renderRecordedUpdate work from what the fixture has recorded. Input tests go the other way,
 * handing XML to the peer and looking at what FakeClientInput received.
 */
#include "render_fixture.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/content_pane_peer.h"
#include "xml_check.h"

#include <functional>
#include <gtest/gtest.h>

namespace ovk {
namespace {

// The attributes of the first element of that name in the reply, as
// "name=value" lines in name order.
std::map<std::string, std::string> attributesOf(test::RenderFixture& f, const std::string& name)
{
	// A std::function is used because the lambda calls itself. The search goes depth first in
	// document order, so a node is tried before its children and a parent's match wins.
	std::function<XMLNode*(XMLNode*)> find = [&](XMLNode* node) -> XMLNode* {
		if (node->getName() == name)
			return node;
		for (const Reference<XMLNode>& child : node->getChildren())
			if (XMLNode* found = find(child.get()))
				return found;
		return nullptr;
	};
	XMLNode* node = find(f.message->getDocNode().get());
	// A missing element gives an empty map, and reading a name from it with [] gives "".
	return node ? node->getAttributes() : std::map<std::string, std::string>();
}

TEST(WindowPanePeer, InitDirectiveAttributes)
{
	struct Case {
		const char* name;
		std::function<void(WindowPane&)> setUp;
		std::map<std::string, std::string> present;
		std::vector<std::string> absent;
	};
	// Leaving things out is the main rule under test: a percentage width, the close icon of a pane
	// that cannot be closed, and the title colour of a pane with an empty title. The title height
	// is still sent.
	const Case cases[] = {
		{"width in percent is left out", [](WindowPane& p) { p.setWidth(new Extent(50, Extent::PERCENT)); }, {},
			{"width"}},
		{"width in pixels", [](WindowPane& p) { p.setWidth(new Extent(300)); }, {{"width", "300px"}}, {}},
		{"no title, no title look",
			[](WindowPane& p) {
				p.setProperty(prop::TITLE_FOREGROUND, new Color(1u));
				p.setProperty(prop::TITLE_HEIGHT, new Extent(20));
			},
			{{"title-height", "20px"}}, {"title", "title-foreground"}},
		{"not closable", [](WindowPane& p) { p.setBoolProperty(prop::CLOSABLE, false); }, {{"closable", "false"}},
			{"close-icon"}},
		{"default close icon", [](WindowPane&) {},
			{{"closable", "true"}, {"close-icon", "/ovk/core/img/DefaultCloseButton.gif"}, {"movable", "true"},
				{"resizable", "true"}},
			{}},
	};
	for (const Case& c : cases) {
		test::RenderFixture f;
		Reference<WindowPane> pane = new WindowPane();
		pane->setTitle("");
		c.setUp(*pane);
		f.renderAdded(pane.get());
		auto attributes = attributesOf(f, "init");
		EXPECT_EQ("c_t", attributes["container-eid"]) << c.name;
		for (const auto& [name, value] : c.present)
			EXPECT_EQ(value, attributes[name]) << c.name << " " << name;
		// Uses count because [] would insert the name and so hide whether it was there.
		for (const std::string& name : c.absent)
			EXPECT_EQ(0u, attributes.count(name)) << c.name << " " << name;
	}
}

TEST(WindowPanePeer, MovedPaneGetsAnUpdateAndRetitledPaneIsAddedAgain)
{
	struct Case {
		const char* name;
		bool retitle;
		bool replaced;
	};
	// A move alone is sent as an update; with a new title in the same round the pane is removed
	// and added again, and no update with the position is expected.
	for (const Case& c : {Case{"moved", false, false}, Case{"moved and retitled", true, true}}) {
		test::RenderFixture f;
		Reference<WindowPane> pane = new WindowPane();
		f.renderAdded(pane.get());
		// Without a new reply, the output of the first rendering would be searched along with the
		// update.
		f.nextMessage();
		pane->setPositionX(new Extent(120));
		if (c.retitle)
			pane->setTitle("Other");
		f.renderRecordedUpdate(pane.get());
		auto update = attributesOf(f, "update");
		EXPECT_EQ(!c.replaced, update["position-x"] == "120px") << c.name;
		EXPECT_EQ(c.replaced, !f.first("dom-remove").empty()) << c.name;
		EXPECT_EQ(c.replaced, f.lastReplaced.count(pane.get()) > 0) << c.name;
	}
}

TEST(WindowPanePeer, BrowserMovesAndClosesTheUsersWay)
{
	struct Case {
		const char* name;
		bool movable;
		const char* property;
		const char* value;
		const char* recorded;  // "" when nothing is recorded
	};
	// A fixed pane ignores the position sent by the browser, and title is not accepted from there
	// although the pane has one.
	const Case cases[] = {
		{"moved", true, "positionX", "120px", "120px"},
		{"fixed pane", false, "positionX", "120px", ""},
		{"stacking order", true, "zIndex", "7", "7"},
		{"unknown name", true, "title", "x", ""},
	};
	for (const Case& c : cases) {
		test::FakeClientInput input;
		Reference<WindowPane> pane = new WindowPane();
		pane->setBoolProperty(prop::MOVABLE, c.movable);
		Reference<XMLNode> property = new XMLNode("property");
		property->setAttr("name", c.property);
		property->setAttr("value", c.value);
		peerOf(pane.get())->processPropertyUpdate(&input, pane.get(), property.get());
		int index = propertyName2Index(c.property);
		OVKObject* value = input.getComponentInput(pane.get(), index);
		// Extents are compared in their CSS form and other values by toString; null, meaning
		// nothing recorded, becomes "".
		std::string text = !value          ? ""
			: dynamic_cast<Extent*>(value) ? static_cast<Extent*>(value)->cssVal()
										   : value->toString();
		EXPECT_EQ(c.recorded, text) << c.name;
	}
	for (bool closable : {true, false}) {
		test::FakeClientInput input;
		Reference<WindowPane> pane = new WindowPane();
		pane->setBoolProperty(prop::CLOSABLE, closable);
		Reference<XMLNode> action = new XMLNode("action");
		action->setAttr("name", "click");
		peerOf(pane.get())->processAction(&input, pane.get(), action.get());
		EXPECT_EQ(closable ? prop::INPUT_CLOSE : -1, input.actionName) << closable;
	}
}

TEST(ContentPanePeer, WindowPaneComesWithoutDisturbingThePane)
{
	test::RenderFixture f;
	Reference<Row> row = new Row();
	f.content()->add(row.get());
	// Forgets the recorded addition of the row, so that the update holds just the window pane.
	f.record->purge();
	Reference<WindowPane> pane = new WindowPane();
	f.content()->add(pane.get());
	f.renderRecordedUpdate(f.content());
	std::string container = ContentPanePeer::getContainerID(f.content(), pane.get());
	EXPECT_NE(std::string::npos, container.find("_float_"));
	EXPECT_EQ(container, attributesOf(f, "init")["container-eid"]);
	EXPECT_EQ("", f.first("dispose"));
	EXPECT_EQ("", test::xmllintErrors(f.message->render()));

	f.nextMessage();
	Reference<Column> column = new Column();
	// Swapping the row for a column at index 0 changes the pane's ordinary child, so a dispose is
	// due. The column goes in front of the window pane's container, which keeps its id and serves
	// as the sibling.
	f.content()->remove(row.get());
	f.content()->add(column.get(), 0);
	f.renderRecordedUpdate(f.content());
	EXPECT_NE("", f.first("dispose")) << "another child resets the pane";
	EXPECT_EQ(container, attributesOf(f, "content")["sibling-id"]);
}

TEST(PanePeers, DisposeLoadsTheLibraryAndNamesThePane)
{
	struct Case {
		const char* library;
		const char* processor;
		const char* named;  // the element that carries the pane's id
		// Takes the fixture because the content pane comes from there, while the other two are
		// created on the spot.
		std::function<Component*(test::RenderFixture&)> pane;
	};
	const Case cases[] = {
		{"/ovk/core/js/ContentPane.js", "OVKContentPane.MessageProcessor", "item",
			[](test::RenderFixture& f) -> Component* { return f.content(); }},
		{"/ovk/core/js/SplitPane.js", "OVKSplitPane.MessageProcessor", "dispose",
			[](test::RenderFixture&) -> Component* { return new SplitPane(); }},
		{"/ovk/core/js/WindowPane.js", "OVKWindowPane.MessageProcessor", "dispose",
			[](test::RenderFixture&) -> Component* { return new WindowPane(); }},
	};
	for (const Case& c : cases) {
		test::RenderFixture f;
		Reference<Component> pane = c.pane(f);
		peerOf(pane.get())->renderDispose(f.context.get(), nullptr, pane.get());
		EXPECT_EQ(c.library, attributesOf(f, "library")["service-id"]);
		EXPECT_EQ(c.processor, attributesOf(f, "message-part")["processor"]);
		EXPECT_EQ(getElementID(pane.get()), attributesOf(f, c.named)["eid"]) << c.library;
	}
}

TEST(SplitPanePeer, OrientationSeparatorAndChildChanges)
{
	test::RenderFixture f;
	Reference<SplitPane> pane = new SplitPane(7);
	f.renderAdded(pane.get());
	auto init = attributesOf(f, "init");
	// Compares the whole map: orientation 7 matches no known value, so the orientation and
	// separator size must be missing, while the position is still written as 100.
	EXPECT_EQ((std::map<std::string, std::string>{{"container-eid", "c_t"}, {"eid", getElementID(pane.get())},
				  {"position", "100"}}),
		init)
		<< "an unknown orientation ends the directive";

	test::RenderFixture g;
	Reference<SplitPane> split = new SplitPane(1);
	split->setResizable(true);
	Reference<Label> first = new Label("1"), second = new Label("2");
	split->add(first.get());
	split->add(second.get());
	g.renderAdded(split.get());
	init = attributesOf(g, "init");
	EXPECT_EQ("l-r", init["orientation"]);
	EXPECT_EQ("4", init["separator-size"]);
	g.nextMessage();
	// With the first child gone the second moves from index 1 to 0, so the browser must drop both
	// places and get the label again at 0.
	split->remove(first.get());
	g.renderRecordedUpdate(split.get());
	std::string remove = renderXml(*g.message->getPartGroup(ServerMessage::REMOVE));
	EXPECT_NE(std::string::npos, remove.find("index=\"0\""));
	EXPECT_NE(std::string::npos, remove.find("index=\"1\""));
	EXPECT_NE(std::string::npos, g.first("add-child").find("index=\"0\""));
}

}  // namespace
}  // namespace ovk
