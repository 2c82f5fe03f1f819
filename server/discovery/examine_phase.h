// ExaminePhase: the examination of each address that answers, once a run.
// The node is asked for its names (DNS, SNMP, NETBIOS, as the run's name
// preference says) and whether its management port is open; then its
// address, interface and route tables are read; then it is recognised as a
// device already on the run's map or made one, which joins the run's found
// nodes, and that device's services are probed. The phase is busy while a
// node is still asked or read or a probing goes on, and tells the run each
// time a node or a probing settles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "base/object/refobject.h"
#include "server/discovery/discover_node.h"

class DiscoverInfoWork;
class DiscoveryWaiter;
class ListenerRecord;

class ExaminePhase {
public:
	struct Hooks {
		std::function<bool(uint32_t address)> blackListed;  // network order
		std::function<void()> settled;
	};
	ExaminePhase(DiscoverInfoWork& run, Hooks hooks);
	~ExaminePhase();

	// Examines address (host order) unless this run handed it in before or it is black-listed.
	void examine(uint32_t address);
	// A node is still asked or read, or a device still probed.
	bool busy() const { return !examined_.empty() || !deviceJobs_.empty(); }
	// A new run: no address handed in yet.
	void reset() { processed_.clear(); }
	// The run stops: requests withdrawn; the devices keep probing without it.
	void end();

private:
	void identify(DiscoverNode& node);
	// The address, interface and route tables, once the node's questions are answered.
	void requestTables(DiscoverNode& node);
	// Once the tables are read: the node's device, found or made.
	void addDevice(DiscoverNode& node);
	void probeServices(DiscoverNode& node, bool detectType);
	void deviceProbed(uint32_t deviceId);
	void forgetDeviceJobs();

	DiscoverInfoWork& run_;
	Hooks hooks_;
	std::set<uint32_t> processed_;                    // host order, handed in this run
	std::map<uint32_t, ref<DiscoverNode>> examined_;  // network order: still asked or read
	struct DeviceJob {
		ref<DeviceWork> device;
		ref<DiscoveryWaiter> waiter;
	};
	std::map<uint32_t, DeviceJob> deviceJobs_;  // service probings not finished, by device id
	ref<ListenerRecord> devicesListener_;       // a device removed while probed ends its job
};
