// DiscoverInfoWork: a Discover Info as the server runs it. A run sweeps its
// range, examines every address that answers, reads the neighbours of what
// it found, then segments and places the result on its network map. This
// header is the run's life: start, stop, schedule and status; the phases
// after the sweep are in the files beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/schema/map_types.h"
#include "platform/courier/runner.h"
#include "server/discovery/discover_node.h"
#include "server/discovery/discovery_tables.h"

class AMsgMap;
class BlackListWatch;
class DiscoveryGroup;
class ScanSweep;
class SrvDiscoverInfos;

// Whether the Network's subnets hold exactly (net, mask), network order.
bool networkHasSubnet(const Network& network, uint32_t net, uint32_t mask);

class DiscoverInfoWork : public DiscoverInfo {
public:
	// infos: the map the run belongs to (none in a bare copy).
	explicit DiscoverInfoWork(SrvDiscoverInfos* infos = nullptr);
	~DiscoverInfoWork() override;

	// A new run (a run going on is stopped first).
	void start();
	// Ends a run going on; the caller reports the change. The schedule and
	// the black-list watcher survive.
	void stop();
	// Arms the next periodic run interval seconds from now, or after a random
	// part of it; a single-time discovery is never rescheduled.
	void scheduleNext(bool randomised);
	// scanString and scanProgress anew, reported; again in a second.
	void updateScanStatus();
	// mode, or probing of every service when the run must not ping (an ICMP
	// probe is among the probes left out).
	uint32_t effectiveMode();
	uint64_t estimatedSeconds();
	// agentID, or the configuration's agent for BADID.
	uint32_t agentId() const;
	// The discovery leaves its map: no run, no schedule, nothing held.
	void retire();
	// Reported to clients, not stored.
	void reportChanged();

	bool running() const { return startSeconds_ != 0 || sweep_ != nullptr; }

	// Queues, in the run's group, a discovery of the network (network order)
	// behind a router; router: the node the network was seen on (copied,
	// with gateway as its address), routerRef: the router whose tunnel leads
	// there, interface: its interface index. Nothing without hops or a group,
	// for a network queued before, or one larger than the configuration allows.
	void discoverHop(uint32_t network, uint32_t mask, const DiscoverNode* router, uint32_t gateway,
		ref<DiscoverNode> routerRef, uint32_t interface);

	// What the run has learnt so far.
	const std::vector<ref<DiscoverNode>>& foundNodes() const { return found_; }
	const std::vector<ref<DiscoverNode>>& bridgeNodes() const { return bridgeNodes_; }
	const std::map<std::string, uint32_t>& macs() const { return macs_; }
	uint32_t actualNetwork() const { return actualNetwork_; }
	uint32_t actualMask() const { return actualMask_; }
	uint32_t gatewayAddress() const { return gateway_; }

	SrvDiscoverInfos* infos;
	ref<NetworkMap> map;        // the map named by netMapID
	ref<DiscoveryGroup> group;  // none outside a group

private:
	void onEcho(uint32_t address, const zt::message& reply);
	void onSweepEnded();
	void watchBlackList();

	// --- the phases after the sweep (run_phases.cpp) ---
	void initPhases();
	void resetPhases();
	void endPhases();
	size_t foundCount() const;
	// Per-address discovery of one answering address (host order).
	void discoverFurther(uint32_t address);
	void identify(DiscoverNode& node);
	// The address, interface and route tables, once the node's questions are answered.
	void requestTables(DiscoverNode& node);
	// Reads table into the node's slot: the slot holds the request until then is called.
	void readTable(DiscoverNode& node, ref<RefObject> DiscoverNode::*slot, DiscoveryTable table, bool fresh,
		std::function<void(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)> then);
	// Any node still asking or reading its tables.
	bool examining() const { return !examined_.empty(); }
	// Withdraws every request of node.
	static void cancelRequests(DiscoverNode& node);

	// --- devices of the found nodes (node_devices.cpp) ---
	void addNewDevice(DiscoverNode& node);
	ref<DeviceWork> createDevice(DiscoverNode& node, const std::string& name);
	ref<NetworkMapElement> createDeviceElement(DeviceWork& device);
	void probeServices(DiscoverNode& node, bool detectType);
	void deviceProbed(uint32_t deviceId);
	void forgetDeviceJobs();

	// --- placement on the map (placement.cpp) ---
	static constexpr uint32_t kSimpleMastering = 0, kSnmpMastering = 1;  // MasteringTypeEnum
	// The Networks shown on the run's map, in map order.
	std::vector<Network*> mapNetworks() const;
	// The first with a subnet that holds address (network order).
	Network* findNetworkContaining(uint32_t address) const;
	// The first with exactly the subnet (address & mask, mask).
	Network* findNetworkBySubnet(uint32_t address, uint32_t mask) const;
	NetworkMapElement* elementOfNetwork(const Network* network) const;
	Network* networkOfElement(uint32_t elementId) const;
	// The first Network at the other end of a link line of the map that
	// touches the node's device and for which fits holds.
	Network* linkedNetwork(const DiscoverNode& node,
		const std::function<bool(const NetworkMapElement& line, const Network& network)>& fits) const;
	// The Network at the other end of a link of the map mastered on ifIndex that touches the node's device.
	Network* findLinkedNetwork(const DiscoverNode& node, uint32_t ifIndex) const;
	void widenNetwork(Network& network, uint32_t net, uint32_t mask);
	// A new Network with its element on the run's map; "Network" when name is empty.
	Network* addNetwork(uint32_t net, uint32_t mask, const std::string& name);
	// Joins the node's device to the networks of its interfaces (given: the one of its segment).
	void placeNode(DiscoverNode& node, Network* given);
	// A Link between two elements of the map with its line; none when they
	// are linked already or the interface already masters a link.
	Link* addLink(NetworkMapElement* a, NetworkMapElement* b, uint32_t mastering, uint32_t deviceId,
		const SnmpInterface* row);
	void linkNodesWithoutNetwork();

	// --- segmentation (segmentation.cpp) ---
	void findActualNetwork();
	void followTunnels();
	void segmentAndPlace();

	// --- neighbours (neighbours.cpp) ---
	// Reads table, fresh, of every found node, each pending until then is called.
	void readFoundTables(std::map<uint32_t, ref<DiscoverNode>>& pending, ref<RefObject> DiscoverNode::*slot,
		DiscoveryTable table, std::function<void(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows)> then);
	// Phase 2: the ARP tables of the found nodes, once nothing else is pending.
	void discoverArp();
	void onArpTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows);
	// Phase 3: the addresses the ARP tables taught, then the bridge tables.
	void discoverNeighbours();
	void onBridgeTable(DiscoverNode& node, const std::vector<ref<SnmpObject>>& rows);
	void segmentize();
	// The run is over: stopped, reported, and a single-time discovery leaves.
	void finishRun();

	uint32_t startSeconds_ = 0;  // wall seconds of the run's start; 0 when idle
	uint32_t effectiveMode_ = BADID;
	bool scanFinished_ = false;
	std::unique_ptr<ScanSweep> sweep_;
	std::unique_ptr<BlackListWatch> blackListWatch_;
	zt::Timer scheduleTimer_;
	zt::Timer statusTimer_;
	std::set<uint32_t> processed_;  // host order, handed to per-address discovery in this run
	zt::Timer segmentTimer_;

	// By network-order address: nodes still asking or reading their tables,
	// and nodes whose ARP or bridge table is being read.
	std::map<uint32_t, ref<DiscoverNode>> examined_, arpPending_, bridgePending_;
	struct DeviceJob {
		ref<DeviceWork> device;
		ref<DiscoveryWaiter> waiter;
	};
	std::map<uint32_t, DeviceJob> deviceJobs_;  // service probings not finished, by device id
	ref<ListenerRecord> devicesListener_;       // a device removed while probed ends its job
	std::vector<ref<DiscoverNode>> found_, withoutNetwork_, bridgeNodes_;
	std::map<std::string, uint32_t> macs_;  // 6-byte MAC -> network-order address, from ARP tables
	bool arpRequested_ = false, arpFollowed_ = false, bridgeRequested_ = false;

	// Where the run sits (network order; 0 unknown): its network, and for a
	// run made by hop discovery the router it was found behind.
	uint32_t actualNetwork_ = 0, actualMask_ = 0;
	ref<DiscoverNode> parentNode_;
	uint32_t gateway_ = 0;
	ref<DiscoverNode> routerNode_;
	uint32_t routerInterface_ = 0;
};
