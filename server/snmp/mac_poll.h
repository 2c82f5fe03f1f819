// MacMappingPoll: feeds the Mac Mappings map by visiting the devices one
// after another, so that a sweep over all of them takes about the
// configured refresh interval. Each device's address, ARP, interface and
// DHCP tables are asked through the SNMP refresher, and a managed router's
// own tables through paged get-alls; a sweep's end sweeps away the mappings
// nobody confirmed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/runner.h"

class AMsgMap;
class Device;
class MacMappings;
class RequestChannel;
class SnmpRefresher;
class SnmpTableDesc;

class MacMappingPoll {
public:
	// The SNMP tables a device's mappings come from.
	struct Tables {
		SnmpTableDesc* interfaces;
		SnmpTableDesc* ips;
		SnmpTableDesc* arps;
		SnmpTableDesc* dhcpLeases;
	};
	// The configuration's macMappingRefreshInterval, in seconds.
	using Interval = std::function<uint32_t()>;
	// A device's management connection; none for a device without one.
	using ManagementChannel = std::function<ref<RequestChannel>(const Device& device)>;

	static constexpr uint32_t kIdleStepMs = 10000;  // the step while there is no device
	static constexpr uint32_t kShortestStepMs = 1000;

	MacMappingPoll(MacMappings& mappings, AMsgMap& devices, SnmpRefresher& refresher, Tables tables, Interval interval);
	~MacMappingPoll();
	MacMappingPoll(const MacMappingPoll&) = delete;
	MacMappingPoll& operator=(const MacMappingPoll&) = delete;

	void setManagementChannel(ManagementChannel channel) { managementChannel_ = std::move(channel); }
	// The first step now; the map's command 30 runs a step from then on.
	void start();
	// One step: the device after the one polled last (ending the sweep when
	// the walk wraps), then the timer for the next.
	void step();

	// The delay before the next step, for count devices: the interval shared
	// among them, never shorter than kShortestStepMs (an interval of 0 must
	// not spin).
	static uint32_t stepDelayMs(uint32_t intervalSeconds, uint32_t count);

private:
	void endSweep();
	void pollDevice(Device& device);
	void pollRouter(Device& device, ref<RequestChannel> channel);
	// Keeps a request's handle until the end of the next sweep (releasing it
	// withdraws its waiter); none: nothing.
	void keepRequest(ref<RefObject> handle);

	MacMappings& mappings_;
	AMsgMap& devices_;
	SnmpRefresher& refresher_;
	Tables tables_;
	Interval interval_;
	ManagementChannel managementChannel_;
	zt::Timer timer_;
	uint32_t cursor_;                              // id of the device polled last
	std::vector<ref<RefObject>> currentRequests_;  // kept until the end of the next sweep
	std::vector<ref<RefObject>> previousRequests_;
	size_t keptAfterPrune_ = 0;  // handles left in currentRequests_ by the last pruning
};
