// Forwarding to managed routers, and the refusals with their texts.
#include "server/link/device_forwarder.h"

#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "platform/wire/probe_agent_wire.h"
#include "platform/wire/talmord_wire.h"
#include "server/link/device_links.h"

namespace {

// The router's probe agent and SNMP client: only a router of the server's
// own version runs them as the server expects.
constexpr uint32_t kRouterSnmp = talmord::kSnmpService;
constexpr uint32_t kRouterProbeAgent = probeagent::SERVICE_PROBE_AGENT;

}  // namespace

DeviceForwarder::~DeviceForwarder()
{
	// The links may stay a while longer (the maps go after the handlers).
	if (wired_ && links_ && links_() == wired_)
		wired_->setLocalBus({});
}

zt::message DeviceForwarder::handleCmd(const zt::message&) { return zt::failedMsg("no dst device"); }

zt::message DeviceForwarder::handleBrkpath(const zt::message& request)
{
	std::vector<uint32_t> to = request.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (to.size() < 2)
		return zt::failedMsg("no dst path");
	DeviceLinks* links = links_ ? links_() : nullptr;
	Device* device = links ? links->findDevice(to.front()) : nullptr;
	if (!device)
		return zt::failedMsg("unknown dst device (" + std::to_string(to.front()) + ")");
	if (!links->channelOf(device->id))
		return zt::failedMsg(device->talmor ? "not connected to " + device->name + " (" + device->talStatus + ")"
											: "talmor connection not enabled to " + device->name);
	uint32_t service = to[1];
	if (!device->talAgent && (service == kRouterSnmp || service == kRouterProbeAgent))
		return zt::failedMsg(device->name + " cannot be used as agent because of version mismatch (" +
			device->talVersion + " != " + links->serverVersion() + ")");
	if (wired_ != links) {
		wired_ = links;
		links->setLocalBus([this](uint32_t deviceId, zt::message msg) {
			if (!looper())
				return;
			std::vector<uint32_t> source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
			source.insert(source.begin(), {number(), deviceId});
			msg.insert_vector(zt::SYS_SOURCE, std::move(source));
			looper()->send(msg);
		});
	}
	zt::message msg = request;
	to.erase(to.begin());
	msg.insert_vector(zt::SYS_TO, std::move(to));
	links->forward(device->id, std::move(msg));
	return noReply();
}
