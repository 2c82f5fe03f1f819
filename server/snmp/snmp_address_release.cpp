// The addresses of devices gone, handed to the refresher once no device holds them.
#include "server/snmp/snmp_address_release.h"

#include <chrono>

#include "base/schema/device_types.h"
#include "common/msgmap/amap.h"

// Collects the addresses of removed devices in left_ and lets a zero-length timer check them
// against the devices that remain, so a burst of removals costs one pass over the map.
SnmpAddressRelease::SnmpAddressRelease(AMap& devices, LetGo letGo) : devices_(devices), letGo_(std::move(letGo))
{
	timer_.setCallback([this] { release(); });
	listening_ = devices_.addListener([this](uint32_t event, BaseObject* object) { heard(event, object); });
}

SnmpAddressRelease::~SnmpAddressRelease() { timer_.stop(); }

void SnmpAddressRelease::heard(uint32_t event, BaseObject* object)
{
	auto* device = dynamic_cast<Device*>(object);
	if (event != LISTEN_REMOVED || !device || device->addresses.empty())
		return;
	left_.insert(device->addresses.begin(), device->addresses.end());
	if (!timer_.isActive())
		timer_.start(std::chrono::milliseconds(0));
}

void SnmpAddressRelease::release()
{
	// Taken out before the call below, so that addresses heard of during it wait for the next
	// release.
	std::set<uint32_t> gone = std::move(left_);
	left_.clear();
	// If devices with {A, B} and {C} left and one with B remains, A and C are handed over.
	for (BaseObject* o = devices_.next(nullptr); o && !gone.empty(); o = devices_.next(o))
		if (auto* device = dynamic_cast<Device*>(o))
			for (uint32_t address : device->addresses)
				gone.erase(address);
	if (!gone.empty())
		letGo_(gone);
}
