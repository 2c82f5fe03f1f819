/*
 * Runs user-agent strings through the browser analysis and compares the complete set of flags each
 * one raises, then checks the property store that holds them. Properties are addressed by number.
 * The later tests cover reading flags through the renderers' view and writing the store out as XML
 * for the client.
 */
#include "webtoolkit/engine/client_properties.h"
#include "webtoolkit/engine/xml_text.h"

#include <gtest/gtest.h>

#include <set>

namespace ovk {
namespace {

// Sweeps the ids 0 to 232 rather than asking for expected ones, so a flag raised by mistake fails
// the comparison too. The user agent has to be stored under 108 before the analysis, which reads
// it from there.
std::set<int> flagsOf(const std::string& userAgent, std::string* version)
{
	Reference<ClientProperties> properties = new ClientProperties();
	properties->setString(108, userAgent);
	analyzeBrowser(properties.get(), "::1");
	std::set<int> flags;
	for (int id = 0; id < 233; ++id)
		if (properties->getBool(id))
			flags.insert(id);
	*version = properties->getString(23);
	return flags;
}

TEST(ClientProperties, BrowserRecognition)
{
	const std::set<int> ie = {17, 137, 147, 142, 138, 135, 134, 109, 129, 128, 130, 141, 139};
	std::set<int> oldIe = ie;
	oldIe.insert({131, 136, 133, 140});
	// A string that names several browsers must settle on one: Opera/9.80 with MSIE 6.0 inside
	// gives Opera's 21, 147 and 145 with version 9, and the Konqueror row gives 18 alone despite
	// Gecko and Safari in its text.
	struct Case {
		std::string userAgent;
		std::set<int> flags;
		std::string version;
	} cases[] = {
		{"Mozilla/4.0 (compatible; MSIE 6.0; Windows)", oldIe, "6"},
		{"Mozilla/4.0 (compatible; MSIE 7.0; Windows)", ie, "7"},
		{"Mozilla/4.0 (compatible; MSIE 8.0)", oldIe, ""},
		{"Opera/9.80 (compatible; MSIE 6.0)", {21, 147, 145}, "9"},
		{"Opera 8.5", {21, 147, 145, 109}, "8"},
		{"Opera", {21, 147, 145}, "9"},
		{"Mozilla/5.0 Gecko/20100101 Firefox/115.0", {19, 20, 143, 144, 146}, ""},
		{"Mozilla/5.0 AppleWebKit (KHTML, like Gecko) Safari/605", {22}, ""},
		{"Mozilla/5.0 (compatible; Konqueror/4; like Gecko) Safari", {18}, ""},
		{"", {}, ""},
	};
	for (const Case& c : cases) {
		std::string version;
		EXPECT_EQ(flagsOf(c.userAgent, &version), c.flags) << c.userAgent;
		EXPECT_EQ(version, c.version) << c.userAgent;
	}
}

TEST(ClientProperties, RenderersReadTheSessionsFlags)
{
	Reference<ClientProperties> properties = new ClientProperties();
	properties->setBool(clientprop::TEXTAREA_CONTENT, true);
	properties->setBool(clientprop::BORDER_COLLAPSE_INSIDE, false);
	const ClientPropertyView& view = *properties;
	EXPECT_TRUE(view.getBoolean(clientprop::TEXTAREA_CONTENT));
	EXPECT_FALSE(view.getBoolean(clientprop::BORDER_COLLAPSE_INSIDE));
	// Never set above, so this pins that an absent flag reads as false.
	EXPECT_FALSE(view.getBoolean(clientprop::TABLE_PERCENT_WIDTH_SCROLLBAR));
}

TEST(ClientProperties, StoreKeepsFirstValuesAndOnlySharedNames)
{
	Reference<ClientProperties> properties = new ClientProperties();
	properties->setInt(168, 1024);
	// Dropped, because the id already has a value: the XML below shows 1024.
	properties->setInt(168, 800);
	properties->setString(148, "::1");
	properties->setBool(20, true);
	properties->setBool(143, true);  // kept on the server only
	Reference<XMLNode> store = new XMLNode("store");
	properties->appendToNode(store.get());
	// The order follows neither the calls nor the ids: 168, 148 and 20 were set in that order and
	// come out as 148, 168, 20.
	EXPECT_EQ(renderXml(*store),
		"<store><property name=\"remoteHost\" value=\"::1\" />"
		"<property name=\"screenWidth\" value=\"1024\" />"
		"<property name=\"browserMozillaFirefox\" value=\"true\" /></store>");
}

}  // namespace
}  // namespace ovk
