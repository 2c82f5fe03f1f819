// The XML document of one reply to the browser: its script libraries and five
// ordered part groups, each holding message parts for the browser's
// processors. Directives of one processor written in a row share one part.
#pragma once

#include "webtoolkit/core/xml_node.h"

#include <map>
#include <ostream>
#include <string>

namespace ovk {

class LayoutDirection;

// The namespace the browser's engine recognises on a server message.
constexpr const char* kServerMessageNamespace = "http://wardex.local/ovk/server-message";

// Processor names shared by several writers.
constexpr const char* kDomUpdateProcessor = "OVKDomUpdate.MessageProcessor";
constexpr const char* kWindowUpdateProcessor = "OVKWindowUpdate";
constexpr const char* kVirtualPositionProcessor = "OVKVirtualPosition.MessageProcessor";

class ServerMessage : public OVKObject {
public:
	enum Group { INIT = 0, PREREMOVE = 1, REMOVE = 2, UPDATE = 3, POSTUPDATE = 4 };

	ServerMessage() { clear(); }
	std::string getClassName() const override { return "ServerMessage"; }

	void clear();
	Reference<XMLNode> addPartGroup(int group);
	Reference<XMLNode> getPartGroup(int group) const;
	// Always a new part at the end of the group.
	Reference<XMLNode> addPart(int group, const std::string& processor);
	// A new directive in the group's last part when that part is the
	// processor's, else in a new part.
	Reference<XMLNode> appendPartDirective(int group, const std::string& processor, const std::string& directive);
	// A directive in the group's first part of the processor; with `reuse`,
	// the part's first directive of that name when there is one.
	Reference<XMLNode> getItemizedDirective(int group, const std::string& processor, const std::string& directive,
		bool reuse);
	void addLibrary(const std::string& serviceId);
	void setTransactionID(unsigned long long id);
	void setAsyncMonitorInterval(int ms);
	void setModalContextRootId(const std::string& id);
	void setRootLayoutDirection(LayoutDirection* direction);
	Reference<XMLNode> getDocNode() const { return document_; }
	void render(std::ostream& out) const;
	std::string render() const;

	static std::string groupId2String(int group);

private:
	Reference<XMLNode> groupOrNew(int group);

	Reference<XMLNode> document_;
	Reference<XMLNode> libraries_;
	std::map<std::string, bool> addedLibraries_;
};

// Directive writers shared by the peers. A null message writes nothing.
XMLNode* renderElementAdd(ServerMessage* message);
void renderElementAddContent(XMLNode* domAdd, const std::string& parentId, const std::string& siblingId,
	XMLNode* content);
void renderElementAddContent(XMLNode* domAdd, const std::string& parentId, XMLNode* content);
void renderElementRemove(ServerMessage* message, const std::string& elementId);
void renderElementRemoveChildren(ServerMessage* message, const std::string& elementId, int leaveFirst);
void renderStyleUpdate(ServerMessage* message, const std::string& targetId, const std::string& name,
	const std::string& value);

namespace windowupdate {
void renderPageReload(ServerMessage* message);
void renderWindowTitle(ServerMessage* message, const std::string& title);
void renderSetFocus(ServerMessage* message, const std::string& elementId);
}  // namespace windowupdate

namespace virtualposition {
void renderRegister(ServerMessage* message, const std::string& elementId);
}  // namespace virtualposition

}  // namespace ovk
