// The Network Map Elements map of the server: element tooltips (command 20).
#include "server/rules/network_map_element_rules.h"

#include <algorithm>

#include "base/object/registry.h"
#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "common/maps/device_maps.h"
#include "common/maps/neighbour_maps.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/linktraffic/link_poll.h"
#include "server/monitor/device_work.h"
#include "server/netmap/element_placement.h"
#include "server/rules/function_rules.h"
#include "server/rules/service_refresh.h"

namespace {

constexpr uint32_t kTooltipPolicy = 512;

zt::message nameReply(const std::string& text)
{
	zt::message reply;
	reply.insert(zt::OBJ_NAME, text);
	return reply;
}

// Returns null both when the map is missing and when it has no such id, so a caller can't tell the
// two apart.
BaseObject* objectIn(const MapServices& maps, TypeIndex type, uint32_t id)
{
	AMsgMap* map = maps.findMap(typeInterface(type)->number());
	return map ? map->find(id) : nullptr;
}

// A device's services inherit the probe settings of the first map that
// draws it, which an item of the device that comes or goes may change. The
// load brings the elements after the services: this is where those services
// learn their map at all.
void refreshServicesOfItem(const AMsgMap& elements, const NetworkMapElement& element)
{
	// Only device items pass probe settings on, so link, network, submap and static elements leave
	// here untouched.
	if (element.type != kItemElement || element.itemType != kDeviceItem)
		return;
	// A missing Devices map or an unknown device is no error. When the device comes later,
	// deviceArrived calls this again for its elements.
	AMsgMap* devices = neighbourMap(&elements, TypeIndex::Device);
	if (auto* device = devices ? dynamic_cast<DeviceWork*>(devices->find(element.itemID)) : nullptr)
		refreshServicesOf(*device);
}

constexpr const char* kOneLinkText = "no more than one link between same elements";

// Whether a link element other than line joins the same two elements, in
// either direction, on any map.
bool joinedAlready(const AMsgMap& elements, const NetworkMapElement& line)
{
	// Walks every element of the store, so each added link element costs time in proportion to the
	// number of elements.
	for (BaseObject* object = elements.next(nullptr); object; object = elements.next(object)) {
		auto* other = static_cast<const NetworkMapElement*>(object);
		// Compares addresses, so a line that is already in the map doesn't count as its own
		// double.
		if (other == &line || other->type != kLinkElement)
			continue;
		// Direction doesn't matter: with a line from 5 to 9 in the store, a new one from 5 to 9
		// and one from 9 to 5 are both refused.
		if ((other->linkFrom == line.linkFrom && other->linkTo == line.linkTo) ||
			(other->linkFrom == line.linkTo && other->linkTo == line.linkFrom))
			return true;
	}
	return false;
}

// An item element's key: the kind of its item above the item's id.
uint64_t itemKey(uint32_t itemType, uint32_t itemId) { return uint64_t(itemType) << 32 | itemId; }

// The kind sits in the upper 32 bits, so equal ids of different kinds stay apart: for kind 1 and
// id 7 the key is 4294967296 + 7 = 4294967303, for kind 2 and id 7 it is 8589934599. Elements that
// draw no item have no key.
std::optional<uint64_t> keyOfItem(const BaseObject& object)
{
	const auto& element = static_cast<const NetworkMapElement&>(object);
	if (element.type != kItemElement)
		return std::nullopt;
	return itemKey(element.itemType, element.itemID);
}

// A link element's key: one of its ids, read by field (an element it
// joins, or its Link).
ObjectsByKey::KeyOf keyOfLinkField(uint32_t NetworkMapElement::*field)
{
	// The member pointer is captured by value, so this one function serves the three link indexes,
	// each with its own field.
	return [field](const BaseObject& object) -> std::optional<uint64_t> {
		const auto& element = static_cast<const NetworkMapElement&>(object);
		if (element.type != kLinkElement)
			return std::nullopt;
		return element.*field;
	};
}

// The configuration is the first object of its map. The result is null when the map is missing or
// still empty.
ServerConfiguration* configOf(const MapServices& maps)
{
	AMsgMap* configs = maps.findMap(typeInterface(TypeIndex::ServerConfiguration)->number());
	return configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr;
}

}  // namespace

SrvNetworkMapElements::SrvNetworkMapElements()
	: labels_(*this,
		  [this] {
			  // Looked up at each call rather than held from construction. Without a functions map
			  // the labels get empty tools.
			  SrvFunctions* functions = SrvFunctions::of(services());
			  return functions ? LabelTools{&functions->language(), &functions->templateVars()} : LabelTools{};
		  }),
	  byItem_(*this, keyOfItem),
	  byLinkFrom_(*this, keyOfLinkField(&NetworkMapElement::linkFrom)),
	  byLinkTo_(*this, keyOfLinkField(&NetworkMapElement::linkTo)),
	  byLink_(*this, keyOfLinkField(&NetworkMapElement::linkID))
{
	getPolicies().set_policy(kElementTooltipCommand, kTooltipPolicy);
}

zt::message SrvNetworkMapElements::handleCmd(const zt::message& request)
{
	if (request.get<uint32_t>(zt::SYS_COMMAND) != kElementTooltipCommand)
		return NetworkMapElements::handleCmd(request);
	// A request without an id asks for BADID and so ends in the same not-found reply as an unknown
	// id.
	auto* element = static_cast<NetworkMapElement*>(find(request.get<uint32_t>(zt::OBJ_ID, BADID)));
	if (!element)
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	SrvFunctions* functions = SrvFunctions::of(services());
	ServerConfiguration* config = configOf(services());
	// deviceTooltip, linkTooltip and startTooltip use both pointers without a test of their own,
	// so this check has to stay ahead of them.
	if (!functions || !config)
		return nameReply("");
	if (element->type == kLinkElement)
		return linkTooltip(request, *element);
	if (element->type != kItemElement)
		return nameReply("");
	TemplateVars& vars = functions->templateVars();
	// Network and submap texts are only expanded, not evaluated, so they are answered within this
	// call. That is why the lambda may capture locals by reference. An item whose object is gone
	// gives ERR_NOT_FOUND, unlike an unhandled item kind, which gives an empty text.
	auto expandWith = [&](const VarScope& scope, TypeIndex type, const std::string& text) {
		BaseObject* object = objectIn(services(), type, element->itemID);
		return object ? nameReply(expandObjectVars(scope, text, object)) : zt::errorMsg(zt::ERR_NOT_FOUND, "");
	};
	switch (element->itemType) {
	case kDeviceItem:
		return deviceTooltip(request, element->itemID);
	case kNetworkItem:
		return expandWith(vars.network, TypeIndex::Network, config->mapNetworkTooltip);
	case kSubmapItem:
		return expandWith(vars.netMap, TypeIndex::NetworkMap, config->mapSubmapTooltip);
	case kStaticItem:
		return nameReply("Static: " + element->name);
	default:
		return nameReply("");
	}
}

// Answered when the template's expressions have their values; the device's
// variables are expanded then, so the text shows the device as it is.
zt::message SrvNetworkMapElements::deviceTooltip(const zt::message& request, uint32_t deviceId)
{
	SrvFunctions* functions = SrvFunctions::of(services());
	BaseObject* device = objectIn(services(), TypeIndex::Device, deviceId);
	startTooltip(request, configOf(services())->mapDeviceTooltip, device, nullptr,
		[this, functions, deviceId](const std::string& text) {
			// Looks the device up again by id, because it may have left while the template was
			// being evaluated. The text is then sent with its device variables unexpanded. The
			// callback holds the id and not the pointer for this reason.
			BaseObject* now = objectIn(services(), TypeIndex::Device, deviceId);
			return now ? expandObjectVars(functions->templateVars().device, text, now) : text;
		});
	// The answer is sent later, by the callback that startTooltip installs.
	return noReply();
}

// A mastered link's tooltip is evaluated for its master device and the link,
// and shows the Interface variables of the interface its traffic is read
// from; a simple link has none.
zt::message SrvNetworkMapElements::linkTooltip(const zt::message& request, const NetworkMapElement& element)
{
	auto* link = static_cast<Link*>(objectIn(services(), TypeIndex::Link, element.linkID));
	// A link element whose Link isn't in the map gets the same empty text as a simple link.
	if (!link || link->masteringType == kSimpleLink)
		return nameReply("");
	BaseObject* device = objectIn(services(), TypeIndex::Device, link->masterDevice);
	// The reference stays good for the rest of this method, since evaluation starts only in the
	// main loop's next turn. The finish function returns the text as it is, because the interface
	// variables are set up on the template itself below.
	LabelTemplate& label = startTooltip(request, configOf(services())->mapLinkTooltip, device, link,
		[](const std::string& text) { return text; });
	auto* interfaces = dynamic_cast<LinkInterfaces*>(services().findMap(typeInterface(TypeIndex::Link)->number()));
	// The interface is found through the id of the link that the template holds, each time the
	// function is called.
	if (interfaces)
		label.expandLinkInterface(SrvFunctions::of(services())->templateVars(),
			[interfaces](RefObject& held) { return interfaces->linkInterface(static_cast<BaseObject&>(held).id); });
	return noReply();
}

// Keeps the request in pending_ until the template is evaluated, and the callback then answers it
// and drops the entry. The returned template belongs to that entry, so callers must not keep the
// reference beyond the current turn.
LabelTemplate& SrvNetworkMapElements::startTooltip(const zt::message& request, const std::string& text,
	BaseObject* device, BaseObject* link, std::function<std::string(const std::string&)> finish)
{
	SrvFunctions* functions = SrvFunctions::of(services());
	// The entry goes in first with no label, because the callback needs its iterator before the
	// label exists. A std::list keeps that iterator valid while other tooltips come and go.
	pending_.push_back(PendingTooltip{request, nullptr});
	auto entry = std::prev(pending_.end());
	entry->label = new LabelTemplate(functions->language(), text, 0, nullptr, device, link,
		[this, entry, finish = std::move(finish)](const std::string& evaluated) {
			// The reply reads the request out of the entry, so it has to come before the erase.
			replyMessage(entry->request, nameReply(finish(evaluated)));
			pending_.erase(entry);
		});
	return *entry->label;
}

zt::message SrvNetworkMapElements::onLoad(NetworkMapElement* element)
{
	// Attaching comes first: an element that is refused here binds no link, starts no label and
	// refreshes no services.
	zt::message reply = mapDevices_.attach(*element);
	if (zt::getError(reply))
		return reply;
	bindLink(*element);
	labels_.refresh(*element);
	refreshServicesOfItem(*this, *element);
	return reply;
}

void SrvNetworkMapElements::bindLink(const NetworkMapElement& element)
{
	if (element.type != kLinkElement)
		return;
	// Does nothing when the Links map is missing or doesn't offer LinkInterfaces. For a Link that
	// comes after its element, linkArrived makes this call again.
	if (auto* links = dynamic_cast<LinkInterfaces*>(services().findMap(typeInterface(TypeIndex::Link)->number())))
		links->linkDrawnBy(element.linkID, element.id);
}

void SrvNetworkMapElements::dropElement(uint32_t id)
{
	// The reference keeps the element alive through removeObj. An id that is already gone is no
	// error.
	ref<BaseObject> element(find(id));
	if (!element)
		return;
	labels_.forget(id);
	removeObj(element.get());
}

zt::message SrvNetworkMapElements::onAdd(NetworkMapElement* element, NetworkMapElement*)
{
	// Checked before the element is moved or counted, so a refusal leaves nothing to undo.
	if (element->type == kLinkElement && joinedAlready(*this, *element))
		return zt::failedMsg(kOneLinkText);
	moveOffOtherItems(spots_, *element);
	return mapDevices_.attach(*element);
}

void SrvNetworkMapElements::onAdded(NetworkMapElement* element)
{
	const ServerConfiguration* config = configOf(services());
	bindLink(*element);
	labels_.refresh(*element);
	refreshServicesOfItem(*this, *element);
	// Position (0, 0) stands for "none given", so an element placed there on purpose is moved as
	// well. One coordinate other than 0, as in (0, 40), is enough to keep the spot.
	if (element->itemX != 0 || element->itemY != 0 || !config)
		return;
	// Each map has its own cursor, and the first unplaced element of a map creates it.
	GridPoint point = freeGridPosition(spots_, *element, GridShape::of(*config), cursors_[element->mapID]);
	element->itemX = point.x;
	element->itemY = point.y;
	objectChanged(element, true);
}

zt::message SrvNetworkMapElements::onSet(NetworkMapElement* savedCopy, NetworkMapElement* element, NetworkMapElement*)
{
	// Set to draw another device: the one it drew is on one map fewer (and
	// its notifications held when that was its last), the new one on one more.
	if (savedCopy) {
		// Runs before the refreshes, so a refused change leaves services and label as they were.
		zt::message refused = mapDevices_.redraw(*savedCopy, *element);
		if (zt::isError(refused))
			return refused;
		// The former device may have lost the map it took its settings from, and the new one may
		// have gained its first, so both are refreshed.
		refreshServicesOfItem(*this, *savedCopy);
		refreshServicesOfItem(*this, *element);
	}
	labels_.refresh(*element);
	return accept();
}

zt::message SrvNetworkMapElements::onRemove(NetworkMapElement* element, NetworkMapElement*)
{
	labels_.forget(element->id);
	mapDevices_.cleanDevice(*element);
	// The lines are collected before the first one is removed, so the removals don't disturb a
	// walk. The references also keep each line alive for removeLinkOf after it has left the map.
	for (ref<BaseObject>& object : linksEndingAt(*element)) {
		auto* line = static_cast<NetworkMapElement*>(object.get());
		labels_.forget(line->id);
		// The line leaves before its Link, so a dropElement for the line's id finds nothing left
		// to do.
		removeObj(line);
		removeLinkOf(*line);
	}
	return accept();
}

std::vector<ref<BaseObject>> SrvNetworkMapElements::linksEndingAt(const NetworkMapElement& element) const
{
	std::vector<ref<BaseObject>> lines = byLinkFrom_.objectsWith(element.id);
	std::vector<ref<BaseObject>> to = byLinkTo_.objectsWith(element.id);
	lines.insert(lines.end(), to.begin(), to.end());
	// The indexes cover all maps, so lines of other maps are sorted out here.
	std::erase_if(lines, [&](const ref<BaseObject>& line) {
		return static_cast<const NetworkMapElement&>(*line).mapID != element.mapID;
	});
	// In the order a walk of the map meets them; a line from the element to itself once.
	std::sort(lines.begin(), lines.end(),
		[](const ref<BaseObject>& a, const ref<BaseObject>& b) { return a->id < b->id; });
	lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
	return lines;
}

void SrvNetworkMapElements::onRemoved(NetworkMapElement* element)
{
	labels_.forget(element->id);
	if (element->type == kLinkElement)
		removeLinkOf(*element);
	if (element->type == kItemElement && element->itemType == kNetworkItem)
		removeNetworkOf(*element);
	mapDevices_.detach(*element);
	// Comes after the detach, so the services choose their map without this element. If the device
	// itself went, the lookup finds nothing and the call has no effect.
	refreshServicesOfItem(*this, *element);
}

void SrvNetworkMapElements::removeLinkOf(const NetworkMapElement& element)
{
	if (auto* links = dynamic_cast<Links*>(services().findMap(typeInterface(TypeIndex::Link)->number())))
		links->removeForElement(&element);
}

void SrvNetworkMapElements::removeNetworkOf(const NetworkMapElement& element)
{
	AMsgMap* networks = services().findMap(typeInterface(TypeIndex::Network)->number());
	// The reference keeps the network alive from removeObj to afterRemove. A network that is
	// already gone is skipped.
	if (ref<BaseObject> network = networks ? networks->find(element.itemID) : nullptr) {
		networks->removeObj(network.get());
		networks->afterRemove(network.get());
	}
}

std::vector<ref<BaseObject>> SrvNetworkMapElements::elementsDrawing(uint32_t itemType, uint32_t itemId) const
{
	return byItem_.objectsWith(itemKey(itemType, itemId));
}

void SrvNetworkMapElements::deviceArrived(uint32_t deviceId)
{
	for (ref<BaseObject>& object : elementsDrawing(kDeviceItem, deviceId)) {
		auto& element = static_cast<NetworkMapElement&>(*object);
		// An element that is attached already is skipped, or its map would count the device twice.
		// A failed attach passes over that element alone and the loop goes on.
		if (mapDevices_.draws(element.id) || zt::isError(mapDevices_.attach(element)))
			continue;
		refreshServicesOfItem(*this, element);
	}
}

void SrvNetworkMapElements::linkArrived(uint32_t linkId)
{
	for (ref<BaseObject>& element : byLink_.objectsWith(linkId))
		bindLink(static_cast<const NetworkMapElement&>(*element));
}

void SrvNetworkMapElements::cmdDisconnected(const zt::Path& departed)
{
	// A request goes when its source path begins with the departed path: for departed {3, 7},
	// requests from {3, 7} and {3, 7, 2} are dropped, those from {3} and {3, 8} stay. The size
	// test comes first, since std::equal would otherwise read past the end of a shorter source.
	pending_.remove_if([&](const PendingTooltip& p) {
		zt::Path source = p.request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
		return source.size() >= departed.size() && std::equal(departed.begin(), departed.end(), source.begin());
	});
	NetworkMapElements::cmdDisconnected(departed);
}

void SrvNetworkMapElements::stop()
{
	// Tooltips still being evaluated are dropped without a reply.
	pending_.clear();
	labels_.clear();
	mapDevices_.clear();
	byItem_.clear();
	byLinkFrom_.clear();
	byLinkTo_.clear();
	byLink_.clear();
	spots_.clear();
	cursors_.clear();
	NetworkMapElements::stop();
}
