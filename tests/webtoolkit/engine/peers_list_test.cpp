/*
 * Checks how a list's peer writes its items and selection, and how it reads a selection sent back
 * by the browser. Items travel in load-content elements, which lists in one reply share by content
 * id when their items are equal, while each list has its own init. contentIds renders several
 * lists into one message and returns the id each init refers to; loadContentCount tells how many
 * contents were written, so together they show what was shared.
 */
#include "render_fixture.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/text_utils.h"
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/list_peer.h"
#include "xml_check.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

// An item that shows its text in a colour.
class ColouredItem : public OVKString, public StyledItem {
public:
	ColouredItem(const std::string& text, unsigned rgb) : OVKString(text), color_(new Color(rgb)) {}
	// Returns the StyledItem side of the object, by which code holding an OVKObject reaches the
	// styles.
	StyledItem* asStyledItem() override { return this; }
	Color* getBackground() const override { return nullptr; }
	Font* getFont() const override { return nullptr; }
	Color* getForeground() const override { return color_.get(); }

private:
	// Owns the colour; the getter hands out a bare pointer that is good while the item lives.
	Reference<Color> color_;
};

Reference<ListBox> listOf(const std::vector<OVKObject*>& items)
{
	Reference<DefaultListModel> model = new DefaultListModel();
	for (OVKObject* item : items)
		model->add(item);
	// The local reference to the model ends here, so the list box has to hold its own.
	return new ListBox(model.get());
}

Reference<ListBox> listOf(const std::vector<std::string>& texts)
{
	std::vector<OVKObject*> items;
	for (const std::string& text : texts)
		items.push_back(new OVKString(text));
	return listOf(items);
}

// The content id of each list's "init", rendered into one reply.
std::vector<std::string> contentIds(test::RenderFixture& f, const std::vector<Reference<ListBox>>& lists)
{
	std::vector<std::string> ids;
	for (const Reference<ListBox>& list : lists) {
		f.content()->add(list.get());
		peerOf(list.get())->renderAdd(f.context.get(), nullptr, "c_t", list.get());
	}
	// The inits are read once the lists are all rendered, from the first part of the group; at
	// least one list is required, as an empty group has no front.
	Reference<XMLNode> group = f.message->getPartGroup(ServerMessage::POSTUPDATE);
	for (const Reference<XMLNode>& init : group->getChildren().front()->getChildren())
		ids.push_back(init->getAttr("content-id"));
	return ids;
}

size_t loadContentCount(test::RenderFixture& f)
{
	Reference<XMLNode> group = f.message->getPartGroup(ServerMessage::INIT);
	return group->getChildren().empty() ? 0 : group->getChildren().front()->getChildren().size();
}

TEST(ListPeer, EqualListsShareOneLoadContentAndOthersGetTheNextId)
{
	test::RenderFixture f;
	std::vector<std::string> ids = contentIds(f,
		{listOf(std::vector<std::string>{"a", "b"}), listOf(std::vector<std::string>{"a", "b"}),
			listOf(std::vector<std::string>{"c"})});
	EXPECT_EQ((std::vector<std::string>{"0", "0", "1"}), ids);
	EXPECT_EQ(2u, loadContentCount(f));
	EXPECT_EQ("<load-content content-id=\"0\"><item value=\"a\" /><item value=\"b\" /></load-content>",
		f.first("load-content"));
	EXPECT_EQ("", test::xmllintErrors(f.message->render()));
}

TEST(ListPeer, ContentsThatDifferOnlyInWaysAShortDigestMissesAreNotShared)
{
	// Two single items whose digests begin with the same four hexadecimal
	// digits: a key cut to that prefix would show one list's items in the other.
	std::map<std::string, std::string> byPrefix;
	std::string first, second;
	// Four hexadecimal digits allow 65,536 prefixes, so two texts must share one after 65,537
	// tries at the latest. emplace leaves an existing entry alone, and a refused insert therefore
	// hands back the earlier text as the first of the pair.
	for (int i = 0; second.empty(); ++i) {
		std::string text = "item" + std::to_string(i);
		std::string prefix = md5(text + "|").substr(0, 4);
		auto [it, added] = byPrefix.emplace(prefix, text);
		if (!added) {
			first = it->second;
			second = text;
		}
	}
	struct Case {
		const char* name;
		std::vector<Reference<ListBox>> lists;
	};
	// Each pair must get two contents. In "item boundaries", texts joined with a closing "|" would
	// read "a|b|" for both lists, although one has a single item and the other two.
	Case cases[] = {
		{"digest prefixes collide",
			{listOf(std::vector<std::string>{first}), listOf(std::vector<std::string>{second})}},
		{"same texts, other colours",
			{listOf(std::vector<OVKObject*>{new ColouredItem("x", 0xff0000)}),
				listOf(std::vector<OVKObject*>{new ColouredItem("x", 0x0000ff)})}},
		{"styled and plain",
			{listOf(std::vector<OVKObject*>{new ColouredItem("x", 0xff0000)}), listOf(std::vector<std::string>{"x"})}},
		{"item boundaries", {listOf(std::vector<std::string>{"a|b"}), listOf(std::vector<std::string>{"a", "b"})}},
	};
	for (Case& c : cases) {
		test::RenderFixture f;
		EXPECT_EQ((std::vector<std::string>{"0", "1"}), contentIds(f, c.lists)) << c.name;
		EXPECT_EQ(2u, loadContentCount(f)) << c.name;
	}
}

TEST(ListPeer, SelectionAndKindInTheInitDirective)
{
	struct Case {
		const char* name;
		int mode;
		std::vector<int> selected;
		const char* expectedAttribute;
		const char* expectedChild;
	};
	// A single selection goes into an attribute of init, a multiple one into a child element; an
	// empty expected child means that no selection element was written.
	const Case cases[] = {
		{"single", 0, {2}, "selection-index=\"2\"", ""},
		{"multiple", 2, {1, 3}, "multiple=\"true\"", "<selection><item index=\"1\" /><item index=\"3\" /></selection>"},
		{"nothing selected", 2, {}, "type=\"list-box\"", ""},
	};
	for (const Case& c : cases) {
		test::RenderFixture f;
		Reference<ListBox> list = listOf(std::vector<std::string>{"a", "b", "c", "d"});
		list->setSelectionMode(c.mode);
		list->setSelectedIndices(c.selected);
		// Called to render the list; the returned ids are not needed.
		contentIds(f, {list});
		std::string init = f.first("init");
		EXPECT_NE(std::string::npos, init.find(c.expectedAttribute)) << c.name << ": " << init;
		EXPECT_EQ(c.expectedChild, f.first("selection")) << c.name;
	}
}

TEST(ListPeer, SelectionInputBecomesOneIndexVector)
{
	test::FakeClientInput input;
	Reference<ListBox> list = listOf(std::vector<std::string>{"a"});
	Reference<XMLNode> property = new XMLNode("property");
	property->setAttr("name", "selection");
	for (const char* index : {"2", "0"})
		appendElement(property.get(), "item")->setAttr("index", index);
	peerOf(list.get())->processPropertyUpdate(&input, list.get(), property.get());
	auto* indices = dynamic_cast<OVKIntVector*>(input.getComponentInput(list.get(), prop::SELECTION));
	ASSERT_NE(nullptr, indices);
	// The order of arrival is kept, 2 before 0, with no sorting.
	EXPECT_EQ((std::vector<int>{2, 0}), indices->values());

	// Another property name on the same element must leave the input untouched.
	property->setAttr("name", "text");
	test::FakeClientInput other;
	peerOf(list.get())->processPropertyUpdate(&other, list.get(), property.get());
	EXPECT_TRUE(other.inputs.empty());
}

}  // namespace
}  // namespace ovk
