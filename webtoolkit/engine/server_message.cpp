/*
 * Builds the XML reply for the browser as a tree and serializes it on render(). clear() lays down
 * the skeleton of a library list and one part group per stage. Later calls add message parts to
 * the groups, each named after a processor, and put directives inside those parts. The free
 * functions below it choose the group, processor and directive name for one kind of change and
 * fill in the attributes.
 */
#include "webtoolkit/engine/server_message.h"

#include "webtoolkit/core/values.h"
#include "webtoolkit/engine/xml_text.h"

#include <sstream>

namespace ovk {

namespace {

// Indexed by ServerMessage::Group, so the order must match that enum: 3 (UPDATE) gives "update". A
// new group needs an enum value, an id here and a higher kGroupCount.
const char* const kGroupIds[] = {"init", "preremove", "remove", "update", "postupdate"};
constexpr int kGroupCount = 5;

}  // namespace

std::string ServerMessage::groupId2String(int group)
{
	// The range check keeps values such as -1 or 5 from reading outside the table; they give an
	// empty id.
	return group >= 0 && group < kGroupCount ? kGroupIds[group] : "";
}

void ServerMessage::clear()
{
	// A fresh tree replaces the old one, so a node obtained earlier from getDocNode() still
	// belongs to the old reply. addedLibraries_ has to be emptied with it, or addLibrary() would
	// skip libraries that the new document lacks.
	document_ = new XMLNode("server-message");
	addedLibraries_.clear();
	document_->setAttr("xmlns", kServerMessageNamespace);
	libraries_ = appendElement(document_.get(), "libraries");
	// Creating all the groups up front fixes their order in the document. If they were left to
	// groupOrNew(), they would stand in the order of first use.
	for (int group = 0; group < kGroupCount; ++group)
		addPartGroup(group);
}

Reference<XMLNode> ServerMessage::addPartGroup(int group)
{
	XMLNode* node = appendElement(document_.get(), "message-part-group");
	node->setAttr("id", groupId2String(group));
	return node;
}

Reference<XMLNode> ServerMessage::getPartGroup(int group) const
{
	std::string id = groupId2String(group);
	for (const Reference<XMLNode>& child : document_->getChildren())
		if (child->getName() == "message-part-group" && child->getAttr("id") == id)
			return child;
	return nullptr;
}

Reference<XMLNode> ServerMessage::groupOrNew(int group)
{
	Reference<XMLNode> node = getPartGroup(group);
	return node ? node : addPartGroup(group);
}

Reference<XMLNode> ServerMessage::addPart(int group, const std::string& processor)
{
	XMLNode* part = appendElement(groupOrNew(group).get(), "message-part");
	part->setAttr("processor", processor);
	return part;
}

Reference<XMLNode> ServerMessage::appendPartDirective(int group, const std::string& processor,
	const std::string& directive)
{
	// Only the last part is considered, which keeps the order of writing across processors:
	// directives for A, A, B make two parts, while A, B, A make three.
	Reference<XMLNode> node = groupOrNew(group);
	const auto& parts = node->getChildren();
	Reference<XMLNode> part = parts.empty() ? nullptr : parts.back();
	if (!part || part->getAttr("processor") != processor)
		part = addPart(group, processor);
	return appendElement(part.get(), directive);
}

Reference<XMLNode> ServerMessage::getItemizedDirective(int group, const std::string& processor,
	const std::string& directive, bool reuse)
{
	Reference<XMLNode> node = groupOrNew(group);
	Reference<XMLNode> part;
	// Searches from the front, so directives gather in the processor's first part even when other
	// processors have written to the group since. Use this only where the order relative to those
	// other parts does not matter.
	for (const Reference<XMLNode>& child : node->getChildren())
		if (child->getAttr("processor") == processor) {
			part = child;
			break;
		}
	if (!part)
		part = addPart(group, processor);
	if (reuse)
		if (XMLNode* found = part->getChildElementByTagName(directive))
			return found;
	return appendElement(part.get(), directive);
}

void ServerMessage::addLibrary(const std::string& serviceId)
{
	// The map remembers the ids already written, so asking for the same library twice leaves one
	// entry in the document.
	if (!addedLibraries_.count(serviceId))
		appendElement(libraries_.get(), "library")->setAttr("service-id", serviceId);
	addedLibraries_[serviceId] = true;
}

void ServerMessage::setTransactionID(unsigned long long id) { document_->setAttr("trans-id", std::to_string(id)); }

void ServerMessage::setAsyncMonitorInterval(int ms)
{
	// Any negative interval becomes "disable"; 0 is passed on as a number.
	document_->setAttr("async-interval", ms < 0 ? "disable" : std::to_string(ms));
}

void ServerMessage::setModalContextRootId(const std::string& id) { document_->setAttr("modal-id", id); }

void ServerMessage::setRootLayoutDirection(LayoutDirection* direction)
{
	document_->setAttr("root-layout-direction", !direction || direction->isLeftToRight() ? "ltr" : "rtl");
}

void ServerMessage::render(std::ostream& out) const
{
	out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << renderXml(*document_, true);
}

std::string ServerMessage::render() const
{
	std::ostringstream out;
	render(out);
	return out.str();
}

XMLNode* renderElementAdd(ServerMessage* message)
{
	// The raw pointer is owned by the message's tree, so it must not be used after the message is
	// cleared or destroyed unless the caller holds its own reference.
	return message ? message->appendPartDirective(ServerMessage::UPDATE, kDomUpdateProcessor, "dom-add").get()
				   : nullptr;
}

void renderElementAddContent(XMLNode* domAdd, const std::string& parentId, const std::string& siblingId,
	XMLNode* content)
{
	if (!domAdd || !content)
		return;
	// Keeps the node alive for the whole call, whether or not it ends up in the tree.
	Reference<XMLNode> held = content;
	const auto& children = content->getChildren();
	// Content whose single child has no element name is not written at all. Content without
	// children passes this test and is still added.
	if (children.size() == 1 && children.front()->getName().empty())
		return;
	// The namespace goes on the children, not on the content node, which serves as the wrapper
	// carrying the parent and sibling ids.
	for (const Reference<XMLNode>& child : children)
		child->setAttr("xmlns", kXhtmlNamespace);
	content->setAttr("parent-id", parentId);
	if (!siblingId.empty())
		content->setAttr("sibling-id", siblingId);
	domAdd->addChild(content);
}

void renderElementAddContent(XMLNode* domAdd, const std::string& parentId, XMLNode* content)
{
	renderElementAddContent(domAdd, parentId, "", content);
}

void renderElementRemove(ServerMessage* message, const std::string& elementId)
{
	// With reuse off, each removal gets its own dom-remove, so one target id never overwrites
	// another.
	if (message)
		message->getItemizedDirective(ServerMessage::REMOVE, kDomUpdateProcessor, "dom-remove", false)
			->setAttr("target-id", elementId);
}

void renderElementRemoveChildren(ServerMessage* message, const std::string& elementId, int leaveFirst)
{
	if (!message)
		return;
	Reference<XMLNode> directive = message->appendPartDirective(ServerMessage::REMOVE, kDomUpdateProcessor,
		"dom-remove-children");
	directive->setAttr("target-id", elementId);
	// Zero is expressed by leaving the attribute out.
	if (leaveFirst != 0)
		directive->setAttr("leave-first", std::to_string(leaveFirst));
}

void renderStyleUpdate(ServerMessage* message, const std::string& targetId, const std::string& name,
	const std::string& value)
{
	if (!message)
		return;
	Reference<XMLNode> directive = message->appendPartDirective(ServerMessage::UPDATE, kDomUpdateProcessor,
		"style-update");
	directive->setAttr("target-id", targetId);
	directive->setAttr("name", name);
	directive->setAttr("value", value);
}

namespace windowupdate {

void renderPageReload(ServerMessage* message)
{
	if (message)
		message->appendPartDirective(ServerMessage::POSTUPDATE, kWindowUpdateProcessor, "reload");
}

void renderWindowTitle(ServerMessage* message, const std::string& title)
{
	if (message)
		message->appendPartDirective(ServerMessage::UPDATE, kWindowUpdateProcessor, "set-title")
			->setAttr("title", title);
}

void renderSetFocus(ServerMessage* message, const std::string& elementId)
{
	// Placed in the last group, so it follows any elements the same reply adds in the update
	// group. An empty id writes nothing.
	if (message && !elementId.empty())
		message->appendPartDirective(ServerMessage::POSTUPDATE, kWindowUpdateProcessor, "set-focus")
			->setAttr("element-id", elementId);
}

}  // namespace windowupdate

namespace virtualposition {

void renderRegister(ServerMessage* message, const std::string& elementId)
{
	if (!message)
		return;
	// Each call makes a new register directive holding a single item, all within the processor's
	// first part.
	Reference<XMLNode> registration = message->getItemizedDirective(ServerMessage::POSTUPDATE,
		kVirtualPositionProcessor, "register", false);
	appendElement(registration.get(), "item")->setAttr("eid", elementId);
}

}  // namespace virtualposition

}  // namespace ovk
