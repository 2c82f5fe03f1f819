/*
 * Checks the XML that delay messages, result messages and post forms write into a ServerMessage.
 * Each test renders into a fresh message and looks for fragments of the text, so unrelated parts
 * of the output may change without breaking it. Two tests also run the whole text through xmllint.
 */
#include "webtoolkit/core/post_form.h"
#include "webtoolkit/engine/formatted_message.h"
#include "webtoolkit/engine/server_message.h"
#include "xml_check.h"

#include <gtest/gtest.h>

namespace ovk {
namespace {

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(Overlays, DelayMessageIsSetInTheInitGroup)
{
	Reference<ServerMessage> message = new ServerMessage();
	Reference<DelayMessage> delay = new DefaultDelayMessage("Please wait...");
	delay->renderUpdate(message.get());
	std::string text = message->render();
	EXPECT_EQ(test::xmllintErrors(text), "");
	EXPECT_TRUE(has(text, "processor=\"OVKServerDelayMessage.MessageProcessor\""));
	EXPECT_TRUE(has(text, "<set-message><content><div id=\"serverDelayMessage\" style=\"position:absolute;"));
	// Without this namespace the div would be a plain XML element to the browser, not an XHTML
	// one.
	EXPECT_TRUE(has(text, "xmlns=\"http://www.w3.org/1999/xhtml\""));
	EXPECT_TRUE(has(text, ">Please wait...</div>"));
}

TEST(Overlays, ResultColoursAndText)
{
	// The two colours differ when unset: a missing ok colour is written as #000000, while a
	// missing error colour leaves its attribute out.
	struct Case {
		bool ok, error;
		std::string attributes;
	} cases[] = {
		{true, true, "error-color=\"#ff0000\" ok-color=\"#0000ff\""},
		{false, true, "error-color=\"#ff0000\" ok-color=\"#000000\""},
		{true, false, "ok-color=\"#0000ff\""},
	};
	for (const Case& c : cases) {
		Reference<ServerMessage> message = new ServerMessage();
		Reference<ResultMessage> result = new DefaultResultMessage();
		result->setOkColor(c.ok ? color::get(color::BLUE) : nullptr);
		result->setErrorColor(c.error ? color::get(color::RED) : nullptr);
		result->renderUpdate(message.get());
		// The closing bracket is part of the fragment, so the third case also proves that no
		// error-color attribute was written.
		EXPECT_TRUE(has(message->render(), "<set-message " + c.attributes + ">")) << message->render();
	}
	Reference<ServerMessage> message = new ServerMessage();
	// Status 1 is reported as an error, and the ampersand must come out as &amp; for the message
	// to stay well formed.
	ResultMessage::renderResultText(message.get(), 1, "failed & gone");
	ResultMessage::renderResultText(message.get(), 0, "");
	std::string text = message->render();
	EXPECT_EQ(test::xmllintErrors(text), "");
	EXPECT_TRUE(has(text, "<show-result error=\"true\" msg=\"failed &amp; gone\" />")) << text;
	EXPECT_TRUE(has(text, "/ovk/core/js/ResultMessage.js"));
}

TEST(Overlays, PostFormIsSentOnce)
{
	Reference<PostForm> form = new PostForm();
	form->addData("a", "1");
	form->addData("b", "2");
	Reference<ServerMessage> first = new ServerMessage();
	renderPostForm(first.get(), form.get());
	EXPECT_TRUE(has(first->render(),
		"<submit action=\"\" method=\"POST\"><input name=\"a\" value=\"1\" />"
		"<input name=\"b\" value=\"2\" /></submit>"))
		<< first->render();
	// The same form goes into a new message, so a missing submit element can only come from the
	// form having been rendered before, not from anything the message remembers.
	Reference<ServerMessage> second = new ServerMessage();
	renderPostForm(second.get(), form.get());
	EXPECT_FALSE(has(second->render(), "submit"));
}

}  // namespace
}  // namespace ovk
