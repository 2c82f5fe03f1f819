// The Mac Mappings map: its two indexes, sightings and the sweep of a poll
// cycle's end, and the mirror of the host's MAC map.
#include "common/maps/mac_mappings.h"

#include <algorithm>
#include <set>

#include "platform/courier/looper.h"
#include "platform/kitbag/address.h"

namespace {

constexpr size_t kMacBytes = 6;

uint32_t addressKey(uint32_t networkOrder) { return zt::IPv4::fromBe32(networkOrder).host(); }

template <class Index, class Key>
std::vector<SrvMacMapping*> lookup(const Index& index, const Key& key)
{
	std::vector<SrvMacMapping*> found;
	auto [first, last] = index.equal_range(key);
	for (auto it = first; it != last; ++it)
		found.push_back(it->second);
	return found;
}

template <class Index, class Key>
void erase(Index& index, const Key& key, const BaseObject* object)
{
	auto [first, last] = index.equal_range(key);
	for (auto it = first; it != last; ++it)
		if (it->second == object) {
			index.erase(it);
			return;
		}
}

}  // namespace

void SrvMacMapping::copyFrom(const BaseObject& other)
{
	MacMapping::copyFrom(other);
	if (auto* mapping = dynamic_cast<const SrvMacMapping*>(&other))
		seen = mapping->seen;
}

MacMappings::MacMappings() : mirror_(std::make_unique<zt::AMapMirror>(kHostMacMapPath, kHostMacMirrorRetryMs))
{
	// Whatever takes a mapping out of the map (the sweep, a client's remove)
	// announces it; the indexes follow the announcement.
	indexKeeper_ = addListener([this](uint32_t event, BaseObject* object) {
		if (event == LISTEN_REMOVED && object)
			unindex(object);
	});
}

MacMappings::~MacMappings() { stop(); }

// Puts the mirror of the host's MAC map on the map's looper (the process
// looper when the map is on none) as handler 101 and starts it; an absent
// host map is asked again at most once a minute.
void MacMappings::init()
{
	zt::Looper* on = looper() ? looper() : zt::getLooper();
	if (!on || !mirror_ || mirror_->looper())
		return;
	on->addHandler(kHostMacMirrorHandler, mirror_.get());
	mirror_->start();
}

void MacMappings::stop()
{
	// The mirror goes here, not with the map: a handler taken off its looper
	// still points at it, and the looper may be gone before the map is.
	if (mirror_) {
		mirror_->stop();
		if (zt::Looper* on = mirror_->looper(); on && on->findHandler(kHostMacMirrorHandler) == mirror_.get())
			on->removeHandler(kHostMacMirrorHandler);
		mirror_.reset();
	}
	pollStep = nullptr;
	byAddress_.clear();
	byMac_.clear();
}

// One sighting: address 0, or a MAC that is not six bytes or is all zero,
// is ignored; an identical mapping (address, MAC, source, device) is
// marked seen; otherwise a new mapping is added, marked seen.
void MacMappings::update(uint32_t address, const Bytes& mac, uint32_t sourceType, uint32_t sourceDevice)
{
	if (address == 0 || mac.size() != kMacBytes || mac == Bytes(kMacBytes, '\0'))
		return;
	auto [first, last] = byAddress_.equal_range(addressKey(address));
	for (auto it = first; it != last; ++it) {
		SrvMacMapping* known = it->second;
		if (known->mac == mac && known->sourceType == sourceType && known->sourceDeviceID == sourceDevice) {
			known->seen = true;
			return;
		}
	}
	ref<SrvMacMapping> mapping(new SrvMacMapping);
	mapping->address = address;
	mapping->mac = mac;
	mapping->sourceType = sourceType;
	mapping->sourceDeviceID = sourceDevice;
	mapping->seen = true;
	add(mapping.get());
	byAddress_.emplace(addressKey(address), mapping.get());
	byMac_.emplace(mac, mapping.get());
}

void MacMappings::sweepUnseen()
{
	std::vector<ref<SrvMacMapping>> unseen;
	for (BaseObject* o = next(nullptr); o; o = next(o)) {
		auto* mapping = static_cast<SrvMacMapping*>(o);
		if (mapping->seen)
			mapping->seen = false;
		else
			unseen.push_back(mapping);
	}
	for (ref<SrvMacMapping>& mapping : unseen)
		removeObj(mapping.get());
}

std::vector<SrvMacMapping*> MacMappings::byAddress(uint32_t address) const
{
	return lookup(byAddress_, addressKey(address));
}

std::vector<SrvMacMapping*> MacMappings::byMac(const Bytes& mac) const { return lookup(byMac_, mac); }

void MacMappings::unindex(BaseObject* object)
{
	auto* mapping = static_cast<SrvMacMapping*>(object);
	erase(byAddress_, addressKey(mapping->address), mapping);
	erase(byMac_, mapping->mac, mapping);
}

zt::message MacMappings::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (command != MAC_CMD_POLL)
		return AMsgMap::cmdUnknown(request, command);
	if (pollStep)
		pollStep();
	return {};
}

namespace {

enum MacLookup : uint32_t { LOOKUP_NONE = 0, LOOKUP_IP_TO_MAC = 1, LOOKUP_MAC_TO_IP = 2 };

// The MACs the mappings give the device's addresses, without repeats, in MAC order.
Bytes macsOf(const MacMappings& mappings, const Device& device)
{
	std::set<Bytes> found;
	for (uint32_t address : device.addresses)
		for (const SrvMacMapping* m : mappings.byAddress(address))
			found.insert(m->mac);
	Bytes all;
	for (const Bytes& mac : found)
		all += mac;
	return all;
}

// The device's addresses that mappings of its MACs confirm, in their order,
// then the new ones in ascending order; empty when no mapping matched.
std::vector<uint32_t> addressesOf(const MacMappings& mappings, const Device& device)
{
	std::set<uint32_t> found;  // host order, so that they ascend by value
	for (size_t at = 0; at + kMacBytes <= device.macs.size(); at += kMacBytes)
		for (const SrvMacMapping* m : mappings.byMac(device.macs.substr(at, kMacBytes)))
			found.insert(addressKey(m->address));
	if (found.empty())
		return {};
	std::vector<uint32_t> addresses;
	for (uint32_t address : device.addresses)
		if (found.erase(addressKey(address)))
			addresses.push_back(address);
	for (uint32_t host : found)
		addresses.push_back(zt::IPv4::fromHost(host).be32());
	return addresses;
}

}  // namespace

void MacMappings::updateDevice(Device& device)
{
	bool changed = false;
	if (device.macLookup == LOOKUP_IP_TO_MAC) {
		Bytes macs = macsOf(*this, device);
		if (!macs.empty() && macs != device.macs) {
			device.macs = macs;
			changed = true;
		}
	} else if (device.macLookup == LOOKUP_MAC_TO_IP) {
		std::vector<uint32_t> addresses = addressesOf(*this, device);
		if (!addresses.empty() && addresses != device.addresses) {
			device.addresses = addresses;
			changed = true;
		}
	}
	if (changed)
		if (AMsgMap* devices = services().findMap(typeInterface(TypeIndex::Device)->number()))
			devices->objectChanged(&device, true);
}
