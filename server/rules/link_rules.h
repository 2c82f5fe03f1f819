// The Links map of the server: every mastered link polls its interface's
// traffic (linktraffic/link_poll.h) into its two traffic Data Sources, which
// the map binds and drops as the link's history setting says; it tells the
// link's map element how the interface reads.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "common/maps/device_maps.h"
#include "server/linktraffic/link_poll.h"
#include "server/netmap/element_labels.h"

class SrvLinks : public Links, public LinkPollHost, public LinkInterfaces {
public:
	// Asks a device's SNMP interface row; the default goes through the
	// server's SNMP refresher, none when there is none.
	using SnmpRowRequest = std::function<ref<RefObject>(const Device& device, uint32_t ifIndex,
		std::function<void(const Rows&)> done)>;
	// The open management channel of a router device, or none; the managed
	// routers' links install it (until then no talmor link is read).
	using RouterChannels = std::function<RequestChannel*(uint32_t deviceId)>;

	SrvLinks();
	~SrvLinks() override;

	void setSnmpRowRequest(SnmpRowRequest request) { snmpRowRequest_ = std::move(request); }
	void setRouterChannels(RouterChannels channels) { routerChannels_ = std::move(channels); }

	// A stored link polls, with the traffic sources it had.
	zt::message onLoad(Link* link) override;
	zt::message onAdd(Link*, Link*) override { return accept(); }
	// A mastered link with history gets its sources; it polls.
	void onAdded(Link* link) override;
	// The poll starts again from no readings; a simple link keeps no
	// history; the source ids are the server's; history on binds the
	// sources, off drops them; the element's label starts anew.
	zt::message onSet(Link* savedCopy, Link* link, Link* successor) override;
	// The element that draws the link goes with it; the poll stops.
	zt::message onRemove(Link* link, Link* successor) override;
	// Its traffic sources go.
	void onRemoved(Link* link) override;
	void stop() override;

	// The link's tx (transmit) or rx source: the one it names, else a new one.
	void bindTrafficSource(Link& link, bool transmit);
	// The link's tx or rx source leaves the Data Sources map.
	void dropTrafficSource(Link& link, bool transmit);
	// The poll of a link that has one.
	const LinkPoll* pollOf(uint32_t linkId) const;

	// LinkInterfaces
	std::optional<LinkInterface> linkInterface(uint32_t linkId) const override;
	void linkDrawnBy(uint32_t linkId, uint32_t elementId) override;

	// LinkPollHost
	Link* link(uint32_t id) const override { return find(id); }
	Device* device(uint32_t id) const override;
	uint32_t pollIntervalMs(const Link& link) const override;
	ref<RefObject> requestSnmpRow(const Device& device, uint32_t ifIndex,
		std::function<void(const Rows&)> done) override;
	RequestChannel* routerChannel(uint32_t deviceId) const override;
	bool sourcesBound(const Link& link) const override;
	void recordTraffic(Link& link, const TrafficRates& rates) override;
	void interfaceRead(Link& link) override;

protected:
	void resetRuntimeLinks(Link* link) override;

private:
	struct Runtime {
		std::unique_ptr<LinkPoll> poll;
		uint32_t elementId = BADID;  // the element that draws the link
	};
	Runtime& runtime(uint32_t linkId);
	void startPoll(Link& link) { runtime(link.id).poll->poll(); }
	std::string sourceName(const Link& link, bool transmit) const;
	class SrvNetworkMapElements* elements() const;

	std::unordered_map<uint32_t, Runtime> runtime_;
	SnmpRowRequest snmpRowRequest_;
	RouterChannels routerChannels_;
};
