// The MAC-mapping poll.
#include "server/snmp/mac_poll.h"

#include <algorithm>

#include "base/schema/device_types.h"
#include "base/schema/snmp_types.h"
#include "common/maps/mac_mappings.h"
#include "platform/kitbag/address.h"
#include "platform/wire/router_tables_wire.h"
#include "server/link/remote_get_all.h"
#include "server/snmp/router_mac_items.h"
#include "server/snmp/snmp_refresher.h"
#include "server/snmp/snmp_session.h"

namespace {

constexpr uint32_t kGetAllMask = 5;

std::string firstMac(const std::string& text)
{
	return text.size() >= zt::MacAddress::kBytes ? text.substr(0, zt::MacAddress::kBytes) : "";
}

// A waiter that gives each row's address with the first six bytes of its
// MAC field to the mappings (none for a shorter field).
template <class Row>
SnmpRefreshCallback rowsToMappings(MacMappings& mappings, uint32_t Row::*address, std::string Row::*mac,
	uint32_t source, uint32_t deviceId)
{
	return [&mappings, address, mac, source, deviceId](const SnmpRefreshResult& result) {
		for (const ref<SnmpObject>& object : result.rows) {
			auto* row = static_cast<Row*>(object.get());
			mappings.update(row->*address, firstMac(row->*mac), source, deviceId);
		}
	};
}

}  // namespace

MacMappingPoll::MacMappingPoll(MacMappings& mappings, AMsgMap& devices, SnmpRefresher& refresher, Tables tables,
	Interval interval)
	: mappings_(mappings),
	  devices_(devices),
	  refresher_(refresher),
	  tables_(tables),
	  interval_(std::move(interval)),
	  cursor_(BADID)
{
	timer_.setCallback([this] { step(); });
}

MacMappingPoll::~MacMappingPoll()
{
	if (mappings_.pollStep)
		mappings_.pollStep = nullptr;
}

void MacMappingPoll::start()
{
	mappings_.pollStep = [this] { step(); };
	step();
}

uint32_t MacMappingPoll::stepDelayMs(uint32_t intervalSeconds, uint32_t count)
{
	if (count == 0)
		return kIdleStepMs;
	// In 64 bits: an interval of weeks has more milliseconds than 32 bits
	// hold, and a wrapped product would step at the shortest delay.
	const uint64_t shareMs = uint64_t(intervalSeconds) * 1000u / count;
	return uint32_t(std::clamp<uint64_t>(shareMs, kShortestStepMs, UINT32_MAX));
}

void MacMappingPoll::step()
{
	// Looked up in the id index: a step once a second must not walk every
	// device of a large store.
	auto* device = cursor_ != BADID ? static_cast<Device*>(devices_.nextAfterId(cursor_)) : nullptr;
	if (!device) {
		endSweep();
		device = static_cast<Device*>(devices_.nextById(nullptr));
	}
	if (!device) {
		cursor_ = BADID;
		timer_.start(std::chrono::milliseconds(kIdleStepMs));
		return;
	}
	cursor_ = device->id;
	pollDevice(*device);
	timer_.start(std::chrono::milliseconds(stepDelayMs(interval_ ? interval_() : 0, devices_.size())));
}

void MacMappingPoll::endSweep()
{
	if (zt::AMapMirror* mirror = mappings_.hostMirror())
		mapHostMirror(mappings_, *mirror);
	previousRequests_ = std::move(currentRequests_);
	currentRequests_.clear();
	keptAfterPrune_ = 0;
	std::vector<ref<Device>> all;
	for (BaseObject* o = devices_.nextById(nullptr); o; o = devices_.nextById(o))
		all.push_back(static_cast<Device*>(o));
	for (ref<Device>& device : all)
		mappings_.updateDevice(*device);
	mappings_.sweepUnseen();
}

void MacMappingPoll::pollDevice(Device& device)
{
	if (device.addresses.empty())
		return;
	uint32_t agent = device.agentID;
	uint32_t address = device.addresses.front();
	uint32_t profile = device.snmpProfileID;
	uint32_t deviceId = device.id;
	MacMappings& mappings = mappings_;
	SnmpRefresher& refresher = refresher_;
	SnmpTableDesc* interfaces = tables_.interfaces;

	auto keep = [this](ref<RefObject> handle) { keepRequest(std::move(handle)); };
	if (interfaces)
		keep(refresher.request(*interfaces, agent, address, profile, nullptr));
	if (tables_.ips && interfaces)
		keep(refresher.request(*tables_.ips, agent, address, profile,
			[this, &mappings, &refresher, interfaces, profile, deviceId](const SnmpRefreshResult& ipResult) {
				// The MACs come from the interface rows: wait for their pass
				// too (served at once when it is fresh), so that a first
				// sweep does not miss interfaces still being read.
				std::vector<ref<SnmpObject>> ipRows = ipResult.rows;
				ref<RefObject> waiting = refresher.request(*interfaces, ipResult.agentId, ipResult.address, profile,
					[&mappings, &refresher, interfaces, ipRows, deviceId](const SnmpRefreshResult& result) {
						for (const ref<SnmpObject>& row : ipRows) {
							auto* ip = static_cast<SnmpIp*>(row.get());
							auto* iface = dynamic_cast<SnmpInterface*>(
								refresher.knownRow(*interfaces, result.agentId, result.address, {ip->ifIndex}));
							if (iface && iface->physAddress.size() == zt::MacAddress::kBytes)
								mappings.update(ip->address, iface->physAddress, MAC_SOURCE_SNMP_IP, deviceId);
						}
					});
				keepRequest(std::move(waiting));
			}));
	if (tables_.arps)
		keep(refresher.request(*tables_.arps, agent, address, profile,
			rowsToMappings(mappings, &SnmpArp::address, &SnmpArp::physAddress, MAC_SOURCE_SNMP_ARP, deviceId)));
	if (tables_.dhcpLeases)
		keep(refresher.request(*tables_.dhcpLeases, agent, address, profile,
			rowsToMappings(mappings, &SnmpDhcpLease::address, &SnmpDhcpLease::physicalAddress, MAC_SOURCE_SNMP_DHCP,
				deviceId)));
	if (managementChannel_)
		if (ref<RequestChannel> channel = managementChannel_(device))
			pollRouter(device, channel);
}

void MacMappingPoll::keepRequest(ref<RefObject> handle)
{
	if (!handle)
		return;
	// A waiter whose pass has served it holds only its callback: the handles
	// of a sweep over thousands of devices would keep those for two sweeps.
	// Dropped whenever the list has doubled since, so each costs once.
	if (currentRequests_.size() >= 2 * keptAfterPrune_ + 16) {
		std::erase_if(currentRequests_, [](const ref<RefObject>& kept) {
			auto* waiter = dynamic_cast<SnmpWaiter*>(kept.get());
			return waiter && !waiter->entry;
		});
		keptAfterPrune_ = currentRequests_.size();
	}
	currentRequests_.push_back(std::move(handle));
}

void MacMappingPoll::pollRouter(Device& device, ref<RequestChannel> channel)
{
	uint32_t deviceId = device.id;
	MacMappings& mappings = mappings_;
	ref<InterfaceMacTable> interfaceMacs(new InterfaceMacTable);
	InterfaceMacCollector collector(interfaceMacs);
	currentRequests_.push_back(RemoteGetAll::start(channel, collector, talmord::kInterfacesPath, {}, kGetAllMask,
		[this, channel, interfaceMacs, &mappings, deviceId](const zt::message&) {
			currentRequests_.push_back(RemoteGetAll::start(
				channel,
				[&mappings, interfaceMacs, deviceId](
					const zt::message& item) { mapRouterAddress(mappings, *interfaceMacs, item, deviceId); },
				talmord::kAddressesPath, {}, kGetAllMask, [](const zt::message&) {}));
		}));
	for (const RouterMacTable& table : routerMacTables()) {
		// The first table is asked again on the same path when its handler is missing.
		std::vector<uint32_t> fallback = &table == &routerMacTables().front() ? table.path : std::vector<uint32_t>{};
		currentRequests_.push_back(RemoteGetAll::start(
			channel,
			[&mappings, &table, deviceId](const zt::message& item) { mapRouterItem(mappings, table, item, deviceId); },
			table.path, fallback, kGetAllMask, [](const zt::message&) {}));
	}
}
