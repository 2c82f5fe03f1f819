/*
 * Builds server messages directly, without components or peers, and compares their XML. A message
 * is a root with a list of libraries and five part groups in fixed order; writers add directives
 * to a group, inside parts that belong to one processor. The tests cover the empty message, root
 * attributes, the grouping of directives into parts, the text of each tested directive and the
 * handling of null messages. Many of them also pass the whole message to xmllint.
 */
#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/server_message.h"
#include "webtoolkit/engine/xml_text.h"
#include "xml_check.h"

#include <functional>
#include <gtest/gtest.h>

namespace ovk {
namespace {

// Everything up to the first child of the root. It fits only a message whose root attributes have
// not been set, since those would follow the namespace.
const std::string kHead = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><server-message xmlns=\"") +
	kServerMessageNamespace + "\">";

// Builds the expected text of the five groups from their bodies; an empty body gives the
// self-closing form.
std::string groups(const std::string& init, const std::string& preremove, const std::string& remove,
	const std::string& update, const std::string& postupdate)
{
	auto group = [](const char* id, const std::string& body) {
		std::string open = std::string("<message-part-group id=\"") + id + "\"";
		return body.empty() ? open + " />" : open + ">" + body + "</message-part-group>";
	};
	return group("init", init) + group("preremove", preremove) + group("remove", remove) + group("update", update) +
		group("postupdate", postupdate);
}

TEST(ServerMessage, NewMessageHasEmptyLibrariesAndFiveGroupsInOrder)
{
	Reference<ServerMessage> message = new ServerMessage;
	std::string text = message->render();
	EXPECT_EQ(kHead + "<libraries />" + groups("", "", "", "", "") + "</server-message>", text);
	EXPECT_EQ("", test::xmllintErrors(text));
}

TEST(ServerMessage, GroupNamesByNumber)
{
	const char* expected[] = {"init", "preremove", "remove", "update", "postupdate", "", ""};
	// Numbers on either side of the valid range 0 to 4 give an empty name.
	int numbers[] = {0, 1, 2, 3, 4, 5, -1};
	for (int i = 0; i < 7; ++i)
		EXPECT_EQ(expected[i], ServerMessage::groupId2String(numbers[i])) << numbers[i];
}

TEST(ServerMessage, LibraryIsListedOnceInOrderOfFirstAddition)
{
	Reference<ServerMessage> message = new ServerMessage;
	message->addLibrary("/ovk/core/js/B.js");
	message->addLibrary("/ovk/core/js/A.js");
	// The repeated B neither adds a second entry nor moves the first, and A stays behind B, so the
	// list is not sorted.
	message->addLibrary("/ovk/core/js/B.js");
	EXPECT_EQ("<libraries><library service-id=\"/ovk/core/js/B.js\" /><library service-id=\"/ovk/core/js/A.js\" />"
			  "</libraries>",
		renderXml(*message->getDocNode()->getChildren().front()));
}

TEST(ServerMessage, RootAttributes)
{
	struct Case {
		const char* name;
		std::function<void(ServerMessage&)> write;
		const char* attribute;
		const char* value;
	};
	// False means not left to right. The reference lives outside the cases because the lambda
	// captures it by reference.
	Reference<LayoutDirection> rtl = new LayoutDirection(false);
	// A negative interval is written as "disable" and a missing direction as "ltr". The
	// transaction id is the largest unsigned 64-bit value, which a signed or narrower conversion
	// would change.
	const Case cases[] = {
		{"interval off", [](ServerMessage& m) { m.setAsyncMonitorInterval(-1); }, "async-interval", "disable"},
		{"interval", [](ServerMessage& m) { m.setAsyncMonitorInterval(500); }, "async-interval", "500"},
		{"trans id", [](ServerMessage& m) { m.setTransactionID(18446744073709551615ull); }, "trans-id",
			"18446744073709551615"},
		{"modal empty", [](ServerMessage& m) { m.setModalContextRootId(""); }, "modal-id", ""},
		{"modal", [](ServerMessage& m) { m.setModalContextRootId("c_7"); }, "modal-id", "c_7"},
		{"no direction", [](ServerMessage& m) { m.setRootLayoutDirection(nullptr); }, "root-layout-direction", "ltr"},
		{"rtl", [&](ServerMessage& m) { m.setRootLayoutDirection(rtl.get()); }, "root-layout-direction", "rtl"},
	};
	for (const Case& c : cases) {
		Reference<ServerMessage> message = new ServerMessage;
		c.write(*message);
		EXPECT_EQ(c.value, message->getDocNode()->getAttr(c.attribute)) << c.name;
		// The node alone may not tell an empty modal id from an absent one, so the attribute is
		// also looked for in the text.
		EXPECT_NE(std::string::npos, message->render().find(std::string(c.attribute) + "=\"" + c.value + "\""))
			<< c.name;
	}
}

// The processors of the parts of a group, in order.
std::vector<std::string> processors(ServerMessage& message, int group)
{
	std::vector<std::string> out;
	// Gives each part as processor and directive count, so two directives in one part read as the
	// name followed by ":2".
	for (const Reference<XMLNode>& part : message.getPartGroup(group)->getChildren())
		out.push_back(part->getAttr("processor") + ":" + std::to_string(part->getChildren().size()));
	return out;
}

TEST(ServerMessage, DirectivesOfOneProcessorInARowShareOnePart)
{
	struct Case {
		const char* name;
		std::function<void(ServerMessage*)> write;
		int group;
		std::vector<std::string> parts;
	};
	const std::string dom = kDomUpdateProcessor;
	// In the update group a directive joins the last part only if that has the same processor,
	// which keeps the order of execution. Removals and registrations instead go to the first part
	// of their processor, even when another part has been written since.
	const Case cases[] = {
		{"two style updates",
			[](ServerMessage* m) {
				renderStyleUpdate(m, "c_1", "color", "#ff0000");
				renderStyleUpdate(m, "c_1", "border", "");
			},
			ServerMessage::UPDATE, {dom + ":2"}},
		{"style, add, style",
			[](ServerMessage* m) {
				renderStyleUpdate(m, "c_1", "color", "");
				// Adding an element uses the same processor as a style update, so all three
				// directives stay in one part.
				renderElementAdd(m);
				renderStyleUpdate(m, "c_1", "color", "");
			},
			ServerMessage::UPDATE, {dom + ":3"}},
		{"title between styles",
			[](ServerMessage* m) {
				renderStyleUpdate(m, "c_1", "color", "");
				// The title belongs to another processor. Joining the second style update to the
				// first part would run it before the title, so a third part is opened.
				windowupdate::renderWindowTitle(m, "T");
				renderStyleUpdate(m, "c_1", "color", "");
			},
			ServerMessage::UPDATE, {dom + ":1", "OVKWindowUpdate:1", dom + ":1"}},
		{"removes collect in the first part",
			[](ServerMessage* m) {
				renderElementRemove(m, "c_1");
				// Another processor's part in between does not stop the second removal from
				// joining the first, giving counts of 2 and 1.
				m->appendPartDirective(ServerMessage::REMOVE, "OVKOther", "x");
				renderElementRemove(m, "c_2");
			},
			ServerMessage::REMOVE, {dom + ":2", "OVKOther:1"}},
		{"focus without id writes nothing", [](ServerMessage* m) { windowupdate::renderSetFocus(m, ""); },
			ServerMessage::POSTUPDATE, {}},
		{"registrations collect",
			[](ServerMessage* m) {
				virtualposition::renderRegister(m, "c_1");
				// The focus directive opens a part of its own, and the second registration still
				// goes back to the first part.
				windowupdate::renderSetFocus(m, "c_1");
				virtualposition::renderRegister(m, "c_2");
			},
			ServerMessage::POSTUPDATE, {std::string(kVirtualPositionProcessor) + ":2", "OVKWindowUpdate:1"}},
	};
	for (const Case& c : cases) {
		Reference<ServerMessage> message = new ServerMessage;
		c.write(message.get());
		EXPECT_EQ(c.parts, processors(*message, c.group)) << c.name;
		EXPECT_EQ("", test::xmllintErrors(message->render())) << c.name;
	}
}

TEST(ServerMessage, WritersGiveTheirDirectiveText)
{
	struct Case {
		const char* name;
		std::function<void(ServerMessage*)> write;
		int group;
		const char* body;
	};
	// A count of 0 leaves out leave-first, while 1 writes it. Attributes appear sorted by name,
	// whatever the order of the arguments.
	const Case cases[] = {
		{"remove children", [](ServerMessage* m) { renderElementRemoveChildren(m, "c_3", 0); }, ServerMessage::REMOVE,
			"<dom-remove-children target-id=\"c_3\" />"},
		{"remove children leaving the first", [](ServerMessage* m) { renderElementRemoveChildren(m, "c_3", 1); },
			ServerMessage::REMOVE, "<dom-remove-children leave-first=\"1\" target-id=\"c_3\" />"},
		{"style", [](ServerMessage* m) { renderStyleUpdate(m, "c_3", "backgroundColor", "#00ff00"); },
			ServerMessage::UPDATE, "<style-update name=\"backgroundColor\" target-id=\"c_3\" value=\"#00ff00\" />"},
		{"reload", [](ServerMessage* m) { windowupdate::renderPageReload(m); }, ServerMessage::POSTUPDATE,
			"<reload />"},
		{"title escaped", [](ServerMessage* m) { windowupdate::renderWindowTitle(m, "a<b & \"c\""); },
			ServerMessage::UPDATE, "<set-title title=\"a&lt;b &amp; &quot;c&quot;\" />"},
		{"focus", [](ServerMessage* m) { windowupdate::renderSetFocus(m, "c_9"); }, ServerMessage::POSTUPDATE,
			"<set-focus element-id=\"c_9\" />"},
		{"register", [](ServerMessage* m) { virtualposition::renderRegister(m, "c_9"); }, ServerMessage::POSTUPDATE,
			"<register><item eid=\"c_9\" /></register>"},
	};
	for (const Case& c : cases) {
		Reference<ServerMessage> message = new ServerMessage;
		c.write(message.get());
		const auto& parts = message->getPartGroup(c.group)->getChildren();
		// Stops here on a wrong count, because front() on an empty list is undefined.
		ASSERT_EQ(1u, parts.size()) << c.name;
		EXPECT_EQ(c.body, renderXml(*parts.front()->getChildren().front())) << c.name;
		EXPECT_EQ("", test::xmllintErrors(message->render())) << c.name;
	}
}

TEST(ServerMessage, NullMessageWritesNothing)
{
	// The null result has to be checked by callers that go on to add content. The other writers
	// return nothing, so getting through these calls is their test.
	EXPECT_EQ(nullptr, renderElementAdd(nullptr));
	renderElementRemove(nullptr, "c_1");
	renderElementRemoveChildren(nullptr, "c_1", 1);
	windowupdate::renderPageReload(nullptr);
	virtualposition::renderRegister(nullptr, "c_1");
}

TEST(ServerMessage, AddedContentCarriesParentSiblingAndXhtmlNamespace)
{
	Reference<ServerMessage> message = new ServerMessage;
	XMLNode* add = renderElementAdd(message.get());
	Reference<XMLNode> content = new XMLNode("content");
	// The element is created without a namespace; adding the content puts the XHTML one on it,
	// along with the parent and sibling ids on the content itself.
	appendElement(content.get(), "div")->setAttr("id", "c_4");
	renderElementAddContent(add, "c_2", "c_3", content.get());
	EXPECT_EQ("<dom-add><content parent-id=\"c_2\" sibling-id=\"c_3\"><div id=\"c_4\" xmlns=\"" +
			std::string(kXhtmlNamespace) + "\" /></content></dom-add>",
		renderXml(*add));

	Reference<XMLNode> onlyText = new XMLNode("content");
	// A text node has no name, so this content is dropped and the count stays at the 1 from the
	// first addition.
	appendText(onlyText.get(), "x");
	renderElementAddContent(add, "c_2", onlyText.get());
	EXPECT_EQ(1u, add->getChildren().size()) << "a content of one nameless node is not added";
}

TEST(ServerMessage, GroupsKeepTheirOrderWhateverTheOrderOfWriting)
{
	Reference<ServerMessage> message = new ServerMessage;
	// Written from the last group to the first, the reverse of the order expected in the text.
	windowupdate::renderSetFocus(message.get(), "c_1");
	renderElementRemove(message.get(), "c_2");
	message->appendPartDirective(ServerMessage::INIT, "OVKInit", "init");
	std::string text = message->render();
	EXPECT_LT(text.find("<init"), text.find("<dom-remove"));
	EXPECT_LT(text.find("<dom-remove"), text.find("<set-focus"));
}

}  // namespace
}  // namespace ovk
