// A device's periodic DNS look-up through the router's resolver: its names
// from its first address, or its addresses from its first name. A changed
// answer is stored; an error or a time-out changes nothing.
#include <algorithm>
#include <chrono>

#include "common/maps/neighbour_maps.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/device_work.h"

namespace {

// Runs a self-repeating job for a device: scheduleLookup cancels what is pending and takes a first
// step, each step re-arms the timer and then sends a request, and the reply handler compares the
// answer with the stored list before replacing it. Timer and outstanding request both live in the
// device's Occasional part, where stopLookup ends them together.
constexpr uint32_t kLookupTimeoutMs = 1000;
constexpr uint32_t kResolveAddressCommand = talmord::kCmdResolveAddress;
constexpr uint32_t kResolveAddressKey = talmord::kResolveAddress;  // be32
constexpr uint32_t kResolvedNames = talmord::kResolvedNames;       // string[], reply

enum LookupMode : uint32_t { LOOKUP_NONE = 0, LOOKUP_ADDRESS_TO_NAME = 1, LOOKUP_NAME_TO_ADDRESS = 2 };

// Equal as multisets: order does not count, repeats do.
template <class T>
bool sameEntries(std::vector<T> a, std::vector<T> b)
{
	// The lists are copies, so sorting leaves the device's own order alone, and with it the first
	// entry, which is the one looked up.
	std::sort(a.begin(), a.end());
	std::sort(b.begin(), b.end());
	return a == b;
}

}  // namespace

void DeviceWork::stopLookup()
{
	if (occasional_) {
		occasional_->lookupTimer.stop();
		occasional_->lookupRequest.reset();
	}
}

void DeviceWork::scheduleLookup()
{
	stopLookup();
	if (lookup != LOOKUP_NONE)
		lookupStep();
}

void DeviceWork::lookupStep()
{
	// No interval: one look-up, never a timer of no delay.
	Occasional& more = occasional();
	if (lookupInterval != 0) {
		more.lookupTimer.setCallback([this] { lookupStep(); });
		// Widened before the minutes become milliseconds: 71583 minutes are 4294980000 ms, which
		// no longer fits 32 bits.
		more.lookupTimer.start(std::chrono::milliseconds(uint64_t(lookupInterval) * 60000));
	}
	const ServerConfiguration* config = configBeside(devicesMap);
	uint32_t agent = agentID != BADID ? agentID : (config ? config->agentID : 0);
	zt::message msg;
	msg.insert_vector(zt::SYS_TO, agentPath(agent, probebus::kResolverService));
	if (lookup == LOOKUP_ADDRESS_TO_NAME && !addresses.empty()) {
		msg.insert(zt::SYS_COMMAND, kResolveAddressCommand);
		msg.insert(kResolveAddressKey, zt::Be32{addresses.front()});
	} else if (lookup == LOOKUP_NAME_TO_ADDRESS && !dnsNames.empty()) {
		msg.insert(zt::SYS_COMMAND, probebus::kResolveNameCommand);
		msg.insert(probebus::kResolveName, dnsNames.front());
	} else {
		// With nothing to ask about, no request goes out, but the timer armed above still tries
		// again after the interval.
		return;
	}
	MonitorHooks& hooks = monitorOf(devicesMap);
	more.lookupRequest = hooks.sendRequest(
		std::move(msg), [this](const zt::message& reply) { onLookupReply(reply); }, kLookupTimeoutMs);
}

void DeviceWork::onLookupReply(const zt::message& reply)
{
	ref<DeviceWork> keep(this);
	if (occasional_)
		occasional_->lookupRequest.reset();
	if (zt::isError(reply))
		return;
	bool changed = false;
	if (lookup == LOOKUP_ADDRESS_TO_NAME) {
		auto names = reply.get<std::vector<std::string>>(kResolvedNames);
		// The same entries in another order leave the stored list, and its first entry, as they
		// were.
		if (!sameEntries(names, dnsNames)) {
			dnsNames = std::move(names);
			changed = true;
		}
	} else if (lookup == LOOKUP_NAME_TO_ADDRESS) {
		std::vector<uint32_t> received;
		for (const zt::Be32& address : reply.get<std::vector<zt::Be32>>(probebus::kResolvedAddresses))
			received.push_back(address.value);
		if (!sameEntries(received, addresses)) {
			addresses = std::move(received);
			changed = true;
		}
	}
	// Only the object the map holds under this id reports; a bare copy or a device that has left
	// its map just keeps the new list.
	if (changed && devicesMap && devicesMap->find(id) == this)
		devicesMap->objectChanged(this, true);
}
