// Panels: handing panels to connections (command 3) and taking them back when
// a connection goes away, the panel rules (unique names, a top element for
// every panel, no removal while held) and the split and unsplit commands.
#include "common/maps/panels.h"

#include <algorithm>
#include <set>

#include "base/schema/type_numbers.h"
#include "common/maps/network_maps.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/kitbag/address.h"

namespace {

AMsgMap* panelElements(const MapServices& maps) { return maps.findMap(typeNumberOf(TypeIndex::PanelElement)); }

PanelElement* elementOf(AMsgMap* elements, uint32_t id)
{
	return elements ? static_cast<PanelElement*>(elements->find(id)) : nullptr;
}

// A leaf of panel showing objectId, put into the elements map.
uint32_t addLeaf(AMsgMap* elements, const SrvPanel* panel, uint32_t objectId)
{
	ref<PanelElement> leaf(new PanelElement);
	leaf->panelID = panel->id;
	leaf->split = false;
	leaf->objID = objectId;
	return elements->add(leaf.get());
}

// What a connection is called: the user and the address it came from.
std::string connectionName(const zt::message& request)
{
	zt::IPv6 address(request.get<zt::Addr6>(zt::SYS_SENDER_ADDR));
	return request.get<std::string>(zt::SYS_USER) + " " + address.toString();
}

// copyElementTree without revisiting an element: a client can make a tree
// whose child ids loop back, and the copy must still end.
uint32_t copySubtree(AMsgMap* elements, SrvPanel* panel, uint32_t elementId, std::set<uint32_t>& seen)
{
	PanelElement* element = elementOf(elements, elementId);
	if (!element || !seen.insert(elementId).second)
		return BADID;
	ref<PanelElement> copy(static_cast<PanelElement*>(elements->newObject()));
	elements->copyObject(copy.get(), element);
	copy->id = BADID;
	copy->panelID = panel->id;
	copy->firstID = copySubtree(elements, panel, element->firstID, seen);
	copy->secondID = copySubtree(elements, panel, element->secondID, seen);
	return elements->add(copy.get());
}

}  // namespace

// --- Panel ---

void SrvPanel::copyFrom(const BaseObject& other)
{
	Panel::copyFrom(other);
	if (auto* panel = dynamic_cast<const SrvPanel*>(&other))
		useCount = panel->useCount;
}

// --- Panels ---

Panels::Panels() = default;

// Policies (split and unsplit 128, open 64); then every user keeps only
// the first of their panels (the others go with their elements).
void Panels::init()
{
	getPolicies().set_policy(PANELS_CMD_SPLIT, zt::PERM_WRITE);
	getPolicies().set_policy(PANELS_CMD_UNSPLIT, zt::PERM_WRITE);
	getPolicies().set_policy(PANELS_CMD_OPEN, zt::PERM_READ);

	for (SrvPanel* first = static_cast<SrvPanel*>(next(nullptr)); first; first = static_cast<SrvPanel*>(next(first))) {
		if (first->admin.empty())
			continue;
		std::vector<ref<SrvPanel>> later;
		for (BaseObject* o = next(first); o; o = next(o))
			if (static_cast<SrvPanel*>(o)->admin == first->admin)
				later.push_back(static_cast<SrvPanel*>(o));
		for (ref<SrvPanel>& panel : later) {
			removeElements(panel.get());
			removeObj(panel.get());
		}
	}
}

zt::message Panels::onAdd(SrvPanel* panel, SrvPanel*)
{
	if (zt::message refusal = refuseDuplicateName(*this, panel->name, panel->id); zt::isError(refusal))
		return refusal;
	AMsgMap* elements = panelElements(services());
	if (panel->topElementID == BADID && elements) {
		panel->topElementID = addLeaf(elements, panel, defaultNetworkMapId(services()));
		// While loading the panel is already in the map and nothing else
		// would store its new top element: the next start would add another.
		if (find(panel->id) == panel)
			storeObj(panel);
	}
	return {};
}

zt::message Panels::onSet(SrvPanel*, SrvPanel* panel, SrvPanel*)
{
	return refuseDuplicateName(*this, panel->name, panel->id);
}

zt::message Panels::onRemove(SrvPanel* panel, SrvPanel*)
{
	if (panel->useCount != 0)
		return zt::failedMsg("panel is used by some user");
	removeElements(panel);
	return {};
}

zt::message Panels::onCommand(SrvPanel* panel, uint32_t command, const zt::message& request)
{
	switch (command) {
	case PANELS_CMD_SPLIT:
		return split(panel, request);
	case PANELS_CMD_UNSPLIT:
		return unsplit(panel, request);
	default:
		return TypedMsgMap<SrvPanel>::onCommand(panel, command, request);
	}
}

zt::message Panels::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (command == PANELS_CMD_OPEN)
		return openPanel(request);
	return TypedMsgMap<SrvPanel>::cmdUnknown(request, command);
}

// Gives back the panels the departed connection held; a panel no longer
// held goes when its user has another one.
void Panels::cmdDisconnected(const zt::Path& departed)
{
	std::vector<ref<SrvPanel>> released;
	for (auto it = panelsInUse_.begin(); it != panelsInUse_.end();) {
		if (zt::pathStartsWith(it->connection, departed)) {
			released.push_back(it->panel);
			it = panelsInUse_.erase(it);
		} else {
			++it;
		}
	}
	for (ref<SrvPanel>& panel : released) {
		if (panel->useCount > 0)
			panel->useCount--;
		// A user keeps one panel: only a spare copy goes.
		if (panel->useCount == 0 && find(panel->id) == panel.get() && userHasOtherPanel(panel.get())) {
			removeElements(panel.get());
			removeObj(panel.get());
		}
	}
	TypedMsgMap<SrvPanel>::cmdDisconnected(departed);
}

// The requesting user's free panel, or a held copy of the user's first
// panel, or a new one showing the default network map: {PANELS_PANEL_ID}.
zt::message Panels::openPanel(const zt::message& request)
{
	std::string user = request.get<std::string>(zt::SYS_USER);
	std::string connection = connectionName(request);

	SrvPanel* given = nullptr;
	SrvPanel* layoutTemplate = nullptr;
	for (BaseObject* o = next(nullptr); o; o = next(o)) {
		auto* panel = static_cast<SrvPanel*>(o);
		if (panel->admin != user)
			continue;
		if (panel->useCount == 0) {
			panel->useCount = 1;
			panel->name = connection;
			objectChanged(panel, true);
			given = panel;
		} else {
			layoutTemplate = panel;
		}
		break;
	}

	if (!given) {
		ref<SrvPanel> panel(static_cast<SrvPanel*>(newObject()));
		panel->name = connection;
		panel->admin = user;
		add(panel.get());
		AMsgMap* elements = panelElements(services());
		if (layoutTemplate)
			panel->topElementID = copyElementTree(panel.get(), layoutTemplate->topElementID);
		else if (elements)
			panel->topElementID = addLeaf(elements, panel.get(), defaultNetworkMapId(services()));
		objectChanged(panel.get(), true);
		panel->useCount++;
		given = panel.get();
	}

	panelsInUse_.push_back(InUse{request.get<std::vector<uint32_t>>(zt::SYS_SOURCE), given});
	zt::message reply;
	reply.insert(PANELS_PANEL_ID, given->id);
	return reply;
}

// Copies the subtree of element into panel (children first, the first
// child's subtree before the second's); the copy's id, BADID for none.
uint32_t Panels::copyElementTree(SrvPanel* panel, uint32_t elementId)
{
	AMsgMap* elements = panelElements(services());
	if (!elements)
		return BADID;
	std::set<uint32_t> seen;
	return copySubtree(elements, panel, elementId, seen);
}

zt::message Panels::split(SrvPanel* panel, const zt::message& request)
{
	AMsgMap* elements = panelElements(services());
	uint32_t splitId = request.get<uint32_t>(PANELS_ELEMENT_ID, BADID);
	PanelElement* target = elementOf(elements, splitId);
	// An element of another panel is not this panel's to split: grafting it
	// here would leave that panel's tree pointing into this one.
	if (!target || target->panelID != panel->id)
		return {};

	uint32_t leafId = addLeaf(elements, panel, request.get<uint32_t>(PANELS_NEW_OBJECT, BADID));
	ref<PanelElement> divider(new PanelElement);
	divider->panelID = panel->id;
	divider->split = true;
	divider->splitType = request.get<uint32_t>(PANELS_SPLIT_TYPE, 0u);
	if (request.get<bool>(PANELS_KEEP_FIRST)) {
		divider->firstID = splitId;
		divider->secondID = leafId;
	} else {
		divider->firstID = leafId;
		divider->secondID = splitId;
	}
	uint32_t dividerId = elements->add(divider.get());
	redirect(panel, splitId, dividerId, dividerId);
	return {};
}

zt::message Panels::unsplit(SrvPanel* panel, const zt::message& request)
{
	AMsgMap* elements = panelElements(services());
	PanelElement* gone = elementOf(elements, request.get<uint32_t>(PANELS_ELEMENT_ID, BADID));
	if (!gone || gone->panelID != panel->id)
		return {};

	PanelElement* parent = nullptr;
	for (BaseObject* o = elements->next(nullptr); o; o = elements->next(o)) {
		auto* e = static_cast<PanelElement*>(o);
		if (e->firstID == gone->id || e->secondID == gone->id) {
			parent = e;
			break;
		}
	}
	if (!parent)
		return {};
	uint32_t sibling = parent->firstID == gone->id ? parent->secondID : parent->firstID;

	ref<PanelElement> holdParent(parent), holdGone(gone);
	redirect(panel, parent->id, sibling, BADID);
	elements->removeObj(parent);
	elements->removeObj(gone);
	return {};
}

// Points whatever refers to element (a parent's child id, else the
// panel's top element) at replacement, and announces that change.
void Panels::redirect(SrvPanel* panel, uint32_t element, uint32_t replacement, uint32_t skipped)
{
	AMsgMap* elements = panelElements(services());
	for (BaseObject* o = elements->next(nullptr); o; o = elements->next(o)) {
		if (o->id == skipped)
			continue;
		auto* e = static_cast<PanelElement*>(o);
		if (e->firstID == element)
			e->firstID = replacement;
		else if (e->secondID == element)
			e->secondID = replacement;
		else
			continue;
		elements->objectChanged(e, true);
		return;
	}
	// Nothing refers to it: it was the top element.
	panel->topElementID = replacement;
	objectChanged(panel, true);
}

void Panels::removeElements(const SrvPanel* panel)
{
	AMsgMap* elements = panelElements(services());
	if (!elements)
		return;
	std::vector<ref<BaseObject>> owned;
	for (BaseObject* o = elements->next(nullptr); o; o = elements->next(o))
		if (static_cast<PanelElement*>(o)->panelID == panel->id)
			owned.push_back(o);
	for (ref<BaseObject>& element : owned)
		elements->removeObj(element.get());
}

bool Panels::userHasOtherPanel(const SrvPanel* panel) const
{
	for (BaseObject* o = next(nullptr); o; o = next(o))
		if (o != panel && static_cast<SrvPanel*>(o)->admin == panel->admin)
			return true;
	return false;
}

// --- Panel Elements ---

zt::message PanelElements::onSet(PanelElement*, PanelElement* element, PanelElement*)
{
	// Only the direct case: an element showing the panel it lies in.
	if (element->objID == element->panelID)
		return zt::failedMsg("panel loop detected");
	return {};
}
