// What the browser reports about itself (ClientProperties, filled once per
// session and sent back whole in the answer to "initialize"), the browser and
// quirk flags recognised from its user agent, and the name/value settings the
// server pushes to the browser (ClientConfiguration).
#pragma once

#include "webtoolkit/core/xml_node.h"
#include "webtoolkit/engine/render_context.h"

#include <map>
#include <string>

namespace ovk {

// The names the store is written with; "" for an id outside the vocabulary
// (so the flags kept on the server side only are never sent).
std::string clientPropertyIndex2Name(int id);

// The renderers read the quirk flags through ClientPropertyView.
class ClientProperties : public OVKObject, public ClientPropertyView {
public:
	std::string getClassName() const override { return "ClientProperties"; }
	bool getBoolean(int index) const override { return getBool(index); }
	// Each kind has its own map; a value already set stays.
	void setInt(int id, int value) { ints_.emplace(id, value); }
	void setBool(int id, bool value) { bools_.emplace(id, value); }
	void setString(int id, const std::string& value) { strings_.emplace(id, value); }
	bool getBool(int id) const;
	std::string getString(int id) const;
	// A "property" child with name and value per entry: strings, integers,
	// then booleans, each in ascending id order.
	void appendToNode(XMLNode* node) const;
	void dump() const;

private:
	std::map<int, int> ints_;
	std::map<int, bool> bools_;
	std::map<int, std::string> strings_;
};

class ClientConfiguration : public OVKObject {
public:
	std::string getClassName() const override { return "ClientConfiguration"; }
	std::string getProperty(const std::string& name) const;
	// A name already set keeps its value.
	void setProperty(const std::string& name, const std::string& value) { values_.emplace(name, value); }
	void appendToNode(XMLNode* node) const;

private:
	std::map<std::string, std::string> values_;
};

// Sets the remote address, the browser flags and version, and the quirk flags
// of the browser that the stored user agent names.
void analyzeBrowser(ClientProperties* properties, const std::string& remoteHost);

}  // namespace ovk
