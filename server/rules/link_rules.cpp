// The Links map of the server: traffic polls, traffic sources and the link's element.
#include "server/rules/link_rules.h"

#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/maps/neighbour_maps.h"
#include "platform/courier/clock.h"
#include "server/datasource/data_sources.h"
#include "server/linktraffic/traffic_source_name.h"
#include "server/netmap/label_choice.h"
#include "server/rules/network_map_element_rules.h"
#include "server/snmp/snmp_refresher.h"

namespace {

constexpr const char* kTrafficUnit = "bit/s";
constexpr uint32_t kSnmpMaxAgeSeconds = 3;
constexpr uint32_t kUnheldPollMs = 10000;  // a link no element draws

}  // namespace

SrvLinks::SrvLinks()
{
	// Asks for the row of a single interface. Without a refresher or an interface table it returns
	// an empty reference and done is not called.
	snmpRowRequest_ = [this](const Device& device, uint32_t ifIndex, std::function<void(const Rows&)> done) {
		auto* refresher = dynamic_cast<SnmpRefresher*>(services().snmpRefresher);
		auto* table = dynamic_cast<SnmpTableDesc*>(neighbourMap(this, TypeIndex::SnmpInterface));
		if (!refresher || !table)
			return ref<RefObject>();
		return refresher->request(
			*table, device.agentID, device.addresses.front(), device.snmpProfileID,
			[done](const SnmpRefreshResult& result) { done(result.rows); }, {ifIndex}, kSnmpMaxAgeSeconds);
	};
}

SrvLinks::~SrvLinks() = default;

// Creates the entry and its poll on first use, so callers can rely on a poll being there. Code
// that only reads uses pollOf or a find, which leave a link without state as it is.
SrvLinks::Runtime& SrvLinks::runtime(uint32_t linkId)
{
	Runtime& entry = runtime_[linkId];
	if (!entry.poll)
		entry.poll = std::make_unique<LinkPoll>(*this, linkId);
	return entry;
}

const LinkPoll* SrvLinks::pollOf(uint32_t linkId) const
{
	auto found = runtime_.find(linkId);
	return found == runtime_.end() ? nullptr : found->second.poll.get();
}

SrvNetworkMapElements* SrvLinks::elements() const
{
	return dynamic_cast<SrvNetworkMapElements*>(neighbourMap(this, TypeIndex::NetworkMapElement));
}

zt::message SrvLinks::onLoad(Link* link)
{
	// A stored link gets its poll again, but only the sources it already names are bound; one with
	// BADID is not given a new source here.
	startPoll(*link);
	if (link->txDataSourceID != BADID)
		bindTrafficSource(*link, true);
	if (link->rxDataSourceID != BADID)
		bindTrafficSource(*link, false);
	return accept();
}

void SrvLinks::onAdded(Link* link)
{
	// A simple link keeps no history. The add is already done at this point, so the corrected flag
	// has to be announced as a change, and it must be corrected before the test that binds
	// sources.
	if (link->masteringType == kSimpleLink && link->history) {
		link->history = false;
		objectChanged(link, true);
	}
	if (link->history) {
		bindTrafficSource(*link, true);
		bindTrafficSource(*link, false);
	}
	// Drawn before it came: its element sets the pace of the first poll too.
	if (SrvNetworkMapElements* drawing = elements())
		drawing->linkArrived(link->id);
	startPoll(*link);
}

zt::message SrvLinks::onSet(Link* savedCopy, Link* link, Link*)
{
	// The poll is reset before anything else and started again further down, with the changed
	// link's settings.
	resetRuntimeLinks(link);
	if (link->masteringType == kSimpleLink)
		link->history = false;
	// The source ids are the server's own: whatever the request holds is replaced by the saved
	// ones. This comes before the history step, which needs the real ids to reuse or remove the
	// sources.
	link->txDataSourceID = savedCopy->txDataSourceID;
	link->rxDataSourceID = savedCopy->rxDataSourceID;
	// Sources change only when the flag does. Switching history on binds both directions, and
	// switching it off removes both sources and sets their ids to BADID.
	if (link->history != savedCopy->history) {
		for (bool transmit : {true, false}) {
			if (link->history)
				bindTrafficSource(*link, transmit);
			else
				dropTrafficSource(*link, transmit);
		}
	}
	startPoll(*link);
	Runtime& entry = runtime(link->id);
	if (SrvNetworkMapElements* drawing = elements())
		if (auto* element = static_cast<NetworkMapElement*>(drawing->find(entry.elementId)))
			drawing->labels().refresh(*element);
	return accept();
}

zt::message SrvLinks::onRemove(Link* link, Link*)
{
	Runtime& entry = runtime(link->id);
	// The element goes first, while its id is still known: resetRuntimeLinks forgets the id once
	// the element is no longer in its map.
	if (SrvNetworkMapElements* drawing = elements())
		drawing->dropElement(entry.elementId);
	resetRuntimeLinks(link);
	return accept();
}

void SrvLinks::onRemoved(Link* link)
{
	// Dropping works from the two source ids held in the link, so it needs no link id and also
	// serves a link that arrives here without one.
	dropTrafficSource(*link, true);
	dropTrafficSource(*link, false);
	// A link taken out without its remove rule comes here without its id:
	// the state of every link no longer in the map goes then.
	if (link->id != BADID)
		runtime_.erase(link->id);
	else
		std::erase_if(runtime_, [this](const auto& entry) { return !find(entry.first); });
}

void SrvLinks::stop()
{
	// The polls were made with a reference to this map, so they go before the base class stops it.
	runtime_.clear();
	Links::stop();
}

void SrvLinks::resetRuntimeLinks(Link* link)
{
	// Searches instead of calling runtime(), which would create a poll just to reset it.
	auto found = runtime_.find(link->id);
	if (found == runtime_.end())
		return;
	found->second.poll->reset();
	// A link that leaves with its element forgets it; a changed one keeps it.
	if (!find(link->id) || !elements() || !elements()->find(found->second.elementId))
		found->second.elementId = BADID;
}

void SrvLinks::linkDrawnBy(uint32_t linkId, uint32_t elementId)
{
	// An element may name a link that is not in the map yet. Nothing is stored then, so no state
	// is made for an unknown id; onAdded tells the elements when the link comes.
	if (find(linkId))
		runtime(linkId).elementId = elementId;
}

std::optional<LinkInterface> SrvLinks::linkInterface(uint32_t linkId) const
{
	const LinkPoll* poll = pollOf(linkId);
	return poll ? std::optional<LinkInterface>(poll->interface()) : std::nullopt;
}

Device* SrvLinks::device(uint32_t id) const
{
	AMsgMap* devices = neighbourMap(this, TypeIndex::Device);
	return devices && id != BADID ? static_cast<Device*>(devices->find(id)) : nullptr;
}

uint32_t SrvLinks::pollIntervalMs(const Link& link) const
{
	// The pace follows the label refresh of the element that draws the link. Without runtime
	// state, an elements map or a drawing element, it is 10000 ms, one poll every ten seconds.
	auto found = runtime_.find(link.id);
	SrvNetworkMapElements* drawing = elements();
	if (found == runtime_.end() || !drawing)
		return kUnheldPollMs;
	auto* element = static_cast<NetworkMapElement*>(drawing->find(found->second.elementId));
	return element ? drawing->labels().refreshMs(*element) : kUnheldPollMs;
}

ref<RefObject> SrvLinks::requestSnmpRow(const Device& device, uint32_t ifIndex, std::function<void(const Rows&)> done)
{
	return snmpRowRequest_ ? snmpRowRequest_(device, ifIndex, std::move(done)) : ref<RefObject>();
}

RequestChannel* SrvLinks::routerChannel(uint32_t deviceId) const
{
	// The lookup function may be unset; every device then counts as having no channel.
	return routerChannels_ ? routerChannels_(deviceId) : nullptr;
}

bool SrvLinks::sourcesBound(const Link& link) const
{
	auto* sources = dynamic_cast<SrvDataSources*>(neighbourMap(this, TypeIndex::DataSource));
	// Both directions must have a working source; one alone gives false.
	return sources && sources->work(link.txDataSourceID) && sources->work(link.rxDataSourceID);
}

std::string SrvLinks::sourceName(const Link& link, bool transmit) const
{
	// An interface name or master device that is not known is passed as an empty optional, so a
	// name can be made before the first poll has read anything.
	const LinkPoll* poll = pollOf(link.id);
	const Device* master = device(link.masterDevice);
	return trafficSourceName("", poll ? poll->interfaceName(link.masteringType) : std::nullopt,
		master ? std::optional<std::string>(master->name) : std::nullopt, transmit);
}

void SrvLinks::recordTraffic(Link& link, const TrafficRates& rates)
{
	auto* sources = dynamic_cast<SrvDataSources*>(neighbourMap(this, TypeIndex::DataSource));
	if (!sources)
		return;
	// Taken once, so that the transmit and receive values of one poll carry the same time.
	const auto now = uint32_t(zt::wallSeconds());
	for (bool transmit : {true, false}) {
		DataSourceWork* source = sources->work(transmit ? link.txDataSourceID : link.rxDataSourceID);
		// A direction without a source is skipped and the other is still recorded.
		if (!source)
			continue;
		// Set again with each value, so a renamed master device or interface reaches the source at
		// the next record.
		source->setNameAndUnit(sourceName(link, transmit), kTrafficUnit);
		source->addValue(now, transmit ? rates.transmit : rates.receive);
	}
}

void SrvLinks::interfaceRead(Link& link)
{
	auto found = runtime_.find(link.id);
	if (SrvNetworkMapElements* drawing = elements(); drawing && found != runtime_.end())
		drawing->labels().update(found->second.elementId);
}

void SrvLinks::bindTrafficSource(Link& link, bool transmit)
{
	auto* sources = dynamic_cast<SrvDataSources*>(neighbourMap(this, TypeIndex::DataSource));
	if (!sources || link.id == BADID)
		return;
	// A reference into the link, so assigning to it below changes the link itself.
	uint32_t& id = transmit ? link.txDataSourceID : link.rxDataSourceID;
	// An existing source is preferred to a new one. If the link names source 12 and gets it back,
	// nothing changes; if a new source 31 is made instead, 31 is written to the link and the
	// change announced.
	DataSourceWork* source = sources->getSource(id, link.id);
	if (!source)
		source = sources->newSource(sourceName(link, transmit), kTrafficUnit, link.id);
	if (source && source->id != id) {
		id = source->id;
		objectChanged(&link, true);
	}
}

void SrvLinks::dropTrafficSource(Link& link, bool transmit)
{
	uint32_t& id = transmit ? link.txDataSourceID : link.rxDataSourceID;
	AMsgMap* sources = neighbourMap(this, TypeIndex::DataSource);
	// The reference keeps the source alive between the two calls, as afterRemove still needs the
	// object after it has left the map.
	if (ref<BaseObject> source = sources && id != BADID ? sources->find(id) : nullptr) {
		sources->removeObj(source.get());
		sources->afterRemove(source.get());
	}
	// Cleared even when no source was found, so the link does not keep naming one that is gone.
	// Unlike bindTrafficSource, this does not announce the change.
	id = BADID;
}
