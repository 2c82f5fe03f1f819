// Evaluating, expanding and refreshing the labels of map elements.
#include "server/netmap/element_labels.h"

#include <algorithm>

#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "common/maps/neighbour_maps.h"
#include "common/msgmap/amsgmap.h"
#include "server/netmap/element_placement.h"
#include "server/netmap/label_choice.h"

// Turns each element's template into the label it shows and keeps that label current. refresh
// picks the template, then either stores plain text or starts an evaluator, and last watches the
// drawn object. An evaluator's report and a change of a watched object both lead to update, which
// expands the variables, recomputes the link usage and writes the element. live_ holds the state
// of each element by id, and update does nothing for an element without an entry there, so refresh
// has to come first. drawers_ leads from a changed object back to the elements that draw it.
AMsgMap* ElementLabels::neighbour(TypeIndex type) const { return neighbourMap(&elements_, type); }

BaseObject* ElementLabels::held(TypeIndex type, uint32_t id) const
{
	AMsgMap* map = neighbour(type);
	return map && id != BADID ? map->find(id) : nullptr;
}

namespace {

// The kind of object an element draws, and the id it draws; none for a
// static item or dependency.
struct Drawn {
	TypeIndex type;
	uint32_t id;
};

std::optional<Drawn> drawnBy(const NetworkMapElement& element)
{
	if (element.type == kLinkElement)
		return Drawn{TypeIndex::Link, element.linkID};
	if (element.type != kItemElement)
		return std::nullopt;
	switch (element.itemType) {
	case kDeviceItem:
		return Drawn{TypeIndex::Device, element.itemID};
	case kNetworkItem:
		return Drawn{TypeIndex::Network, element.itemID};
	case kSubmapItem:
		return Drawn{TypeIndex::NetworkMap, element.itemID};
	default:
		return std::nullopt;
	}
}

}  // namespace

// Map and configuration may each be null here and are passed on as such. The configuration is the
// first object of its map.
uint32_t ElementLabels::refreshMs(const NetworkMapElement& element) const
{
	AMsgMap* configs = neighbour(TypeIndex::ServerConfiguration);
	return labelRefreshMs(&element, static_cast<NetworkMap*>(held(TypeIndex::NetworkMap, element.mapID)),
		configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr);
}

bool ElementLabels::evaluates(uint32_t elementId) const
{
	auto found = live_.find(elementId);
	return found != live_.end() && found->second.evaluator;
}

void ElementLabels::refresh(NetworkMapElement& element)
{
	const uint32_t id = element.id;
	Live& live = live_[id];
	// Must come before the evaluator is dropped: the last text may exist only inside it, and the
	// label would go blank until the new evaluator reports.
	keepEvaluated(live, evaluated(live));
	live.evaluator = nullptr;
	// The element may draw another object by now; watchedId and watchedType still name the old
	// one, so its entry goes before they are overwritten.
	unwatch(live, id);
	AMsgMap* configs = neighbour(TypeIndex::ServerConfiguration);
	auto* config = configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr;
	std::optional<Drawn> drawn = drawnBy(element);
	BaseObject* object = drawn ? held(drawn->type, drawn->id) : nullptr;
	if (config) {
		auto* link = drawn && drawn->type == TypeIndex::Link ? static_cast<Link*>(object) : nullptr;
		std::string text = labelTemplateText(element,
			static_cast<NetworkMap*>(held(TypeIndex::NetworkMap, element.mapID)), link, *config);
		// Networks, submaps and static items get no evaluator: their template is kept as it stands
		// and only its variables are expanded.
		if (element.type == kItemElement && element.itemType != kDeviceItem) {
			keepEvaluated(live, std::move(text));
			update(id);
		} else if (element.type == kItemElement) {
			// object is null while the device is not in its map; drawnChanged calls refresh again
			// once it is added.
			startEvaluator(live, id, text, refreshMs(element), object, nullptr);
		} else if (link) {
			// A link's expressions are evaluated for its master device, but the object watched
			// below is the Link itself.
			startEvaluator(live, id, text, refreshMs(element), held(TypeIndex::Device, link->masterDevice), link);
		}
	}
	// Looked up again because update above may run listeners through objectChanged, and the
	// reference live dies if its entry is erased.
	if (drawn)
		watch(live_[id], id, drawn->type, drawn->id);
}

void ElementLabels::refreshMap(uint32_t mapId)
{
	for (BaseObject* object = elements_.next(nullptr); object; object = elements_.next(object))
		if (static_cast<NetworkMapElement*>(object)->mapID == mapId)
			refresh(*static_cast<NetworkMapElement*>(object));
}

void ElementLabels::startEvaluator(Live& live, uint32_t elementId, const std::string& text, uint32_t refreshMs,
	BaseObject* device, BaseObject* link)
{
	LabelTools tools = tools_ ? tools_() : LabelTools{};
	// Without a language the template itself becomes the text, and variables can still be expanded
	// in it.
	if (!tools.language) {
		keepEvaluated(live, text);
		update(elementId);
		return;
	}
	// The callback carries the element id, not a reference to live, and looks the entry up at each
	// report, since forget or clear may have erased it.
	live.evaluator = new LabelTemplate(*tools.language, texts_.split(*tools.language, text), refreshMs, &rounds_,
		device, link, [this, elementId](const std::string&) {
			auto found = live_.find(elementId);
			if (found == live_.end())
				return;
			found->second.evaluated.reset();  // the evaluator keeps it now
			update(elementId);
		});
}

void ElementLabels::watch(Live& live, uint32_t elementId, TypeIndex type, uint32_t id)
{
	// An object not added yet is watched too: its add brings the label the
	// values an element drawn after it shows.
	AMsgMap* map = neighbour(type);
	if (!map || id == BADID)
		return;
	Drawers& drawers = drawers_[type];
	// The first watch of a kind registers the listener; later ones reuse it unless the neighbour
	// is now a different map.
	if (drawers.map != map) {
		drawers.map = map;
		drawers.listener = map->addListener([this, type](uint32_t event, BaseObject* object) {
			if (object)
				drawnChanged(type, object, event == LISTEN_ADDED);
		});
	}
	// Element 7 drawing device 3 is stored as {7, 3}: drawnChanged finds it by 3, unwatch erases
	// it by 7.
	drawers.elements.insert({elementId, id});
	live.watchedId = id;
	live.watchedType = type;
}

void ElementLabels::unwatch(Live& live, uint32_t elementId)
{
	if (live.watchedId == BADID)
		return;
	drawers_[live.watchedType].elements.erase(elementId);
	live.watchedId = BADID;
}

void ElementLabels::drawnChanged(TypeIndex type, BaseObject* object, bool added)
{
	// An update may start labels anew or let them go; in the order the
	// elements came (ids grow).
	std::vector<uint32_t> drawing;
	drawers_[type].elements.forEachWithKey(object->id, [&](const Drawing& d) { drawing.push_back(d.id); });
	std::sort(drawing.begin(), drawing.end());
	for (uint32_t elementId : drawing) {
		// Drawn before it came: the label starts anew, evaluated for it.
		auto* element = added ? static_cast<NetworkMapElement*>(elements_.find(elementId)) : nullptr;
		if (element)
			refresh(*element);
		else
			update(elementId);
	}
}

void ElementLabels::forget(uint32_t elementId)
{
	auto found = live_.find(elementId);
	if (found == live_.end())
		return;
	// Has to precede the erase, as the entry holds what unwatch needs to find the drawers.
	unwatch(found->second, elementId);
	live_.erase(found);
}

void ElementLabels::clear()
{
	// Listeners stay registered; with no elements left to find, their events do nothing until the
	// next watch.
	for (auto& [type, drawers] : drawers_)
		drawers.elements.clear();
	live_.clear();
}

std::string ElementLabels::expanded(const NetworkMapElement& element, const std::string& text) const
{
	LabelTools tools = tools_ ? tools_() : LabelTools{};
	std::optional<Drawn> drawn = drawnBy(element);
	BaseObject* object = drawn ? held(drawn->type, drawn->id) : nullptr;
	// An element drawn before its object shows nothing until it comes, not
	// its template's variable names.
	if (drawn && !object)
		return {};
	if (!tools.vars || !object)
		return text;
	const TemplateVars& vars = *tools.vars;
	switch (drawn->type) {
	case TypeIndex::Device:
		return expandObjectVars(vars.device, text, object);
	case TypeIndex::Network:
		return expandObjectVars(vars.network, text, object);
	case TypeIndex::NetworkMap:
		return expandObjectVars(vars.netMap, text, object);
	case TypeIndex::Link: {
		// A link element holds its Link, no device: only the interface speaks.
		auto* interfaces = dynamic_cast<LinkInterfaces*>(neighbour(TypeIndex::Link));
		std::optional<LinkInterface> interface = interfaces ? interfaces->linkInterface(object->id) : std::nullopt;
		return interface ? expandLinkInterfaceVars(vars, text, *interface) : text;
	}
	default:
		return text;
	}
}

bool ElementLabels::updateUsage(NetworkMapElement& element) const
{
	auto* link = element.type == kLinkElement ? static_cast<Link*>(held(TypeIndex::Link, element.linkID)) : nullptr;
	if (!link)
		return false;
	auto* interfaces = dynamic_cast<LinkInterfaces*>(neighbour(TypeIndex::Link));
	std::optional<LinkInterface> interface = interfaces ? interfaces->linkInterface(link->id) : std::nullopt;
	uint64_t usage = linkUsagePercent(*link, static_cast<LinkType*>(held(TypeIndex::LinkType, link->typeID)),
		interface ? *interface : LinkInterface{});
	// linkUsage keeps only the low 32 bits. A usage of 4294967346 (2^32 + 50) has the low half 50,
	// yet counts as changed even when linkUsage is already 50, because its high half is 1.
	if (uint32_t(usage) == element.linkUsage && (usage >> 32) == 0)
		return false;
	element.linkUsage = uint32_t(usage);
	return true;
}

std::string ElementLabels::evaluated(const Live& live)
{
	// A new evaluator that has not reported yet falls through to the text kept from before.
	if (live.evaluator && live.evaluator->reported())
		return live.evaluator->reportedText();
	return live.evaluated ? *live.evaluated : std::string();
}

void ElementLabels::keepEvaluated(Live& live, std::string text)
{
	if (text.empty())
		live.evaluated.reset();
	else
		live.evaluated = std::make_unique<std::string>(std::move(text));
}

void ElementLabels::update(uint32_t elementId)
{
	auto found = live_.find(elementId);
	auto* element = static_cast<NetworkMapElement*>(elements_.find(elementId));
	if (found == live_.end() || !element)
		return;
	std::string text = expanded(*element, evaluated(found->second));
	bool changed = text != element->label;
	element->label = text;
	// updateUsage stands left of the || so that it runs even when the label has already changed;
	// the other way round, linkUsage would stay old.
	changed = updateUsage(*element) || changed;
	if (changed)
		elements_.objectChanged(element, false);
}
