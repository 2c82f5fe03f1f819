// LinkPoll: the traffic poll of one mastered link. Every poll interval it
// reads the master interface's byte counters, from the device's SNMP
// interface table (mastering snmp) or from the router's own interface object
// over its management channel (mastering talmor), and hands the average
// rates since the last sample to its host. A simple link is not polled.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/schema/snmp_types.h"
#include "base/schema/talmor_types.h"
#include "platform/courier/runner.h"
#include "server/labels/template_vars.h"
#include "server/linktraffic/interface_counters.h"

class Device;
class Link;
class RequestChannel;

// MasteringTypeEnum of Link.
enum MasteringType : uint32_t { kSimpleLink = 0, kSnmpMastered = 1, kTalmorMastered = 2 };

// What the poll asks of the server around it.
class LinkPollHost {
public:
	using Rows = std::vector<ref<SnmpObject>>;
	virtual ~LinkPollHost() = default;

	virtual Link* link(uint32_t id) const = 0;
	virtual Device* device(uint32_t id) const = 0;
	virtual uint32_t pollIntervalMs(const Link& link) const = 0;
	// The device's interface row of ifIndex, at most 3 s old; the handle
	// keeps the request waiting (none: answered already, or not asked).
	virtual ref<RefObject> requestSnmpRow(const Device& device, uint32_t ifIndex,
		std::function<void(const Rows&)> done) = 0;
	// The open management channel of a router device; none without one.
	virtual RequestChannel* routerChannel(uint32_t deviceId) const = 0;
	// Whether the link's two traffic sources are bound.
	virtual bool sourcesBound(const Link& link) const = 0;
	// A sample of the link's rates, for its two sources.
	virtual void recordTraffic(Link& link, const TrafficRates& rates) = 0;
	// A poll read the interface again: labels and usage follow.
	virtual void interfaceRead(Link& link) = 0;
};

class LinkPoll {
public:
	LinkPoll(LinkPollHost& host, uint32_t linkId);
	LinkPoll(const LinkPoll&) = delete;
	LinkPoll& operator=(const LinkPoll&) = delete;

	// One poll now; it arms the next unless the link is not mastered.
	void poll();
	// Stops polling and forgets the interface and the counter readings; the
	// elapsed time stays for the next sample.
	void reset();

	// What the link's label reads; none until a poll found the interface.
	LinkInterface interface() const { return {routerInterface_, row_}; }
	// The name of the interface read, for the traffic sources; none when
	// the mastering's interface is not known.
	std::optional<std::string> interfaceName(uint32_t mastering) const;
	bool armed() const { return timer_.isActive(); }
	const InterfaceCounters& counters() const { return counters_; }

	// Keys of the router interface's byte counters, as its schema names them.
	static uint32_t inOctetsKey();
	static uint32_t outOctetsKey();

private:
	void pollSnmp(const Link& link);
	void pollRouter(const Link& link);
	void onSnmpTraffic(const LinkPollHost::Rows& rows);
	void onRouterTraffic(const zt::message& reply);
	// Counts the poll's interval; the link, when it is still there.
	Link* pollReturned();
	void record(Link& link, const InterfaceCounters::Octets& octets);

	LinkPollHost& host_;
	const uint32_t linkId_;
	zt::Timer timer_;
	InterfaceCounters counters_;
	ref<RefObject> snmpWaiter_;
	ref<RefObject> routerRequest_;
	ref<SnmpObject> row_;
	ref<TalmorInterface> routerInterface_;
};
