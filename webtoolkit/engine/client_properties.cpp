/*
 * Keeps what is known about the browser in typed maps and writes it out as "property" children or
 * debug lines. Values the browser reported go in first; analyzeBrowser then reads the stored user
 * agent and adds browser, version and quirk entries to the same maps. Since a stored value stays,
 * the order of these calls decides which value wins. Ids outside the sorted vocabulary remain
 * readable on the server but are left out of the XML.
 */
#include "webtoolkit/engine/client_properties.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/property_names.h"

#include <algorithm>
#include <initializer_list>

namespace ovk {

namespace {

// The vocabulary shared with the browser's engine.
constexpr int kClientPropertyIds[] = {17, 18, 19, 20, 21, 22, 23, 24, 101, 102, 103, 104, 105, 106, 107, 108, 109, 128,
	129, 130, 131, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 147, 148, 166, 167, 168, 226};

enum : int {
	BROWSER_IE = 17,
	BROWSER_KONQUEROR = 18,
	BROWSER_MOZILLA = 19,
	BROWSER_FIREFOX = 20,
	BROWSER_OPERA = 21,
	BROWSER_SAFARI = 22,
	BROWSER_VERSION_MAJOR = 23,
	USER_AGENT = 108,
	REMOTE_HOST = 148,
};

// Quirk and capability flags by browser.
constexpr std::initializer_list<int> kIeFlags = {137, 147, 142, 138, 135, 134, 109, 129, 128, 130, 141, 139};
constexpr std::initializer_list<int> kOldIeFlags = {131, 136, 133, 140};
constexpr std::initializer_list<int> kOperaFlags = {147, 145};
constexpr std::initializer_list<int> kMozillaFlags = {146, 144, 143};
constexpr int kNoCssOpacity = 109;

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

void appendProperty(XMLNode* node, const std::string& name, const std::string& value)
{
	Reference<XMLNode> property = new XMLNode("property");
	property->setAttr("name", name);
	property->setAttr("value", value);
	node->addChild(property.get());
}

// Writes one map into the node, with `text` turning the map's value type into a string. An id
// without a name is skipped, which is how server-side flags such as 143 to 146 stay out of the
// answer.
template <class Map, class Text>
void appendNamed(XMLNode* node, const Map& values, Text text)
{
	for (const auto& [id, value] : values) {
		std::string name = clientPropertyIndex2Name(id);
		if (!name.empty())
			appendProperty(node, name, text(value));
	}
}

// Unlike appendNamed, this keeps entries without a name and prints them by number, so the log also
// shows the flags that are not sent.
template <class Map, class Text>
void dumpNamed(const char* heading, const Map& values, Text text)
{
	debugOut(heading);
	for (const auto& [id, value] : values) {
		std::string name = clientPropertyIndex2Name(id);
		if (name.empty())
			debugOut("unknown id[", id, "] = ", text(value));
		else
			debugOut(name, " = ", text(value));
	}
}

std::string same(const std::string& v) { return v; }
std::string decimal(int v) { return std::to_string(v); }
std::string flag(bool v) { return v ? "true" : "false"; }

}  // namespace

std::string clientPropertyIndex2Name(int id)
{
	// The binary search needs the id table in ascending order, so a new id must be inserted at its
	// sorted place or lookups may miss it. Id 145 is not in the table and gives "", while 147 goes
	// on to the general name table.
	if (!std::binary_search(std::begin(kClientPropertyIds), std::end(kClientPropertyIds), id))
		return "";
	const char* name = propertyIndex2Name(id);
	return name ? name : "";
}

bool ClientProperties::getBool(int id) const
{
	auto it = bools_.find(id);
	// An id that was not set reads as false, so an absent quirk flag and one stored as false look
	// the same to the renderers.
	return it != bools_.end() && it->second;
}

std::string ClientProperties::getString(int id) const
{
	auto it = strings_.find(id);
	return it == strings_.end() ? std::string() : it->second;
}

void ClientProperties::appendToNode(XMLNode* node) const
{
	if (!node)
		return;
	appendNamed(node, strings_, same);
	appendNamed(node, ints_, decimal);
	appendNamed(node, bools_, flag);
}

void ClientProperties::dump() const
{
	debugOut("Client properties:");
	dumpNamed("Int props:", ints_, decimal);
	dumpNamed("String props:", strings_, same);
	dumpNamed("Bool props:", bools_, flag);
}

std::string ClientConfiguration::getProperty(const std::string& name) const
{
	auto it = values_.find(name);
	return it == values_.end() ? std::string() : it->second;
}

void ClientConfiguration::appendToNode(XMLNode* node) const
{
	if (!node)
		return;
	for (const auto& [name, value] : values_)
		appendProperty(node, name, value);
}

void analyzeBrowser(ClientProperties* properties, const std::string& remoteHost)
{
	if (!properties)
		return;
	properties->setString(REMOTE_HOST, remoteHost);
	std::string ua = properties->getString(USER_AGENT);
	std::transform(ua.begin(), ua.end(), ua.begin(), [](unsigned char c) { return std::tolower(c); });
	// The flags go in through setBool, which keeps an existing value, so lists that overlap or a
	// second analysis do no harm.
	auto setAll = [properties](std::initializer_list<int> ids) {
		for (int id : ids)
			properties->setBool(id, true);
	};
	int version = 0;  // unknown
	// The order of the tests matters because user agents borrow each other's names: Opera may also
	// claim "msie", and Konqueror and Safari say "like Gecko". Each must be tested before the name
	// it borrows. A user agent that matches nothing, or an empty one, gets no flags.
	if (has(ua, "opera")) {
		properties->setBool(BROWSER_OPERA, true);
		// "opera/8.5" gives 8 and "opera/9.2" gives 9; an Opera with neither number counts as 9.
		// Only 8 then gets the opacity flag below.
		version = (has(ua, "opera/9") || has(ua, "opera 9")) ? 9 : (has(ua, "opera/8") || has(ua, "opera 8")) ? 8 : 9;
		setAll(kOperaFlags);
		if (version != 9)
			properties->setBool(kNoCssOpacity, true);
	} else if (has(ua, "konqueror")) {
		properties->setBool(BROWSER_KONQUEROR, true);
	} else if (has(ua, "safari")) {
		properties->setBool(BROWSER_SAFARI, true);
	} else if (has(ua, "gecko")) {
		properties->setBool(BROWSER_MOZILLA, true);
		if (has(ua, "firefox"))
			properties->setBool(BROWSER_FIREFOX, true);
		setAll(kMozillaFlags);
	} else if (has(ua, "msie")) {
		properties->setBool(BROWSER_IE, true);
		version = has(ua, "msie 6.") ? 6 : has(ua, "msie 7.") ? 7 : 0;
		setAll(kIeFlags);
		if (version < 7)
			setAll(kOldIeFlags);
	}
	// Zero means no version was recognised, and the property is then left unset, as it is for
	// Konqueror, Safari and Gecko browsers.
	if (version)
		properties->setString(BROWSER_VERSION_MAJOR, std::to_string(version));
}

}  // namespace ovk
