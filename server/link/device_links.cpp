// The devices' links: their settings, their state in the device's fields,
// the router's identity and packages read once a link is up, and the agent
// look-up.
#include "server/link/device_links.h"

#include <algorithm>

#include "base/schema/config_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/wire/management_link_wire.h"
#include "platform/wire/talmord_wire.h"
#include "server/link/agent_conn.h"

namespace {

using talmord::kPackageBundle;  // u32: 1..0xfffffffe inside a bundle
using talmord::kPackageName;
using talmord::kResArch;
using talmord::kResBoard;
using talmord::kResProcessor;
using talmord::kResVersion;
constexpr uint32_t kPackageFieldMask = 5;

const std::vector<uint32_t> kPackages = {talmord::kSystemService, talmord::kPackages};
const std::vector<uint32_t> kOldPackages = {talmord::kOldPackageService};
const std::vector<uint32_t> kResources = {talmord::kSystemService, talmord::kResources};

}  // namespace

std::string routerArchitecture(const zt::message& resources)
{
	std::string arch = resources.get<std::string>(kResArch);
	if (arch.empty()) {
		std::string processor = resources.get<std::string>(kResProcessor);
		// The first match wins, and a processor text with neither word, an empty one included,
		// counts as x86.
		arch = processor.find("MIPS") != std::string::npos ? "mipsle"
			: processor.find("e300") != std::string::npos  ? "powerpc"
														   : "x86";
	}
	return arch == "x86_64" ? "x86" : arch;
}

bool sameServerVersion(const std::string& version, const std::string& serverVersion)
{
	// Without a space find() gives npos and substr() keeps the whole text, so "7.1 beta" and "7.1"
	// both match a server version "7.1".
	return version.substr(0, version.find(' ')) == serverVersion;
}

// What is held for one device from the time its talmor flag is seen set until remove(). The link
// and its registration stay through disconnects, while the channel and what works over it (relay,
// packages, resources, upgrade) are dropped in setTalConnection() when the link goes down.
struct DeviceLinks::Entry {
	ref<TalLink> link;
	ref<LinkStatusRecord> registration;
	ref<RequestChannel> channel;  // while the link is up
	ref<PendingRequest> relay;    // on the channel: what the router sends back to forwarded senders
	talmord::ReturnPaths forwarded;
	ref<RemoteGetAll> packages;
	ref<PendingRequest> resources;
	ref<UpgradeJob> upgrade;
};

DeviceLinks::DeviceLinks(Server server) : server_(std::move(server)), observers_(new CallbackList<LinkObserverRecord>)
{
}

DeviceLinks::~DeviceLinks() { clear(); }

void DeviceLinks::clear()
{
	// Links through an agent hold nothing of it but its link, so any order goes.
	while (!entries_.empty())
		remove(entries_.begin()->first);
}

ref<LinkObserverRecord> DeviceLinks::addLinkObserver(LinkObserverRecord::Callback callback)
{
	return observers_->add(std::move(callback));
}

uint32_t DeviceLinks::connInterval() const
{
	const ServerConfiguration* config = configuration();
	// A configured 0 would divide by zero in the delays.
	return std::max<uint32_t>(1, config ? config->talConnInterval : 60);
}

// Unlike connInterval(), a configured 0 is passed on as it is.
uint32_t DeviceLinks::connIntervalAuthFailed() const
{
	const ServerConfiguration* config = configuration();
	return config ? config->talConnIntervalAuthFailed : 86400;
}

// Without a configuration this is 0, which findAgentRoute() takes as no agent, so the server's own
// channel is used.
uint32_t DeviceLinks::configAgentId() const
{
	const ServerConfiguration* config = configuration();
	return config ? config->agentID : 0;
}

std::string DeviceLinks::deviceName(uint32_t id) const
{
	Device* device = findDevice(id);
	return device ? device->name : "";
}

// The pointer is borrowed from the entry, which may let go of the channel at the next status
// change or removal. None stands both for an unknown device and for one whose link is down.
RequestChannel* DeviceLinks::channelOf(uint32_t deviceId) const
{
	auto it = entries_.find(deviceId);
	return it == entries_.end() ? nullptr : it->second->channel.get();
}

AgentRoute DeviceLinks::findAgentRoute(uint32_t agentId)
{
	AgentRoute route;
	if (agentId == 0 || agentId == zt::BADID) {
		route.channel = server_.channel ? server_.channel() : nullptr;
		if (!route.channel)
			route.failure = "no server channel";
		return route;
	}
	// The checks run in this order because each relies on the ones before: the agent must exist
	// before its fields are read, and its version counts only once it is connected. talAgent is
	// cleared when the link drops and set again from the resource reply, so an agent that has just
	// reconnected is refused until that reply is in.
	Device* agent = findDevice(agentId);
	auto it = entries_.find(agentId);
	if (!agent)
		route.failure = "unknown agent (id " + std::to_string(agentId) + ")";
	else if (!agent->talmor)
		route.failure = "talmor connection not enabled on agent " + agent->name;
	else if (it == entries_.end() || !it->second->channel || !agent->talConnected)
		route.failure = "connection to agent " + agent->name + " not ready (" + agent->talStatus + ")";
	else if (!agent->talAgent)
		route.failure = "agent " + agent->name + " talmor version not same as wardex servers (" + agent->talVersion +
			")";
	else {
		route.channel = it->second->channel.get();
		route.agentLink = it->second->link;
	}
	return route;
}

void DeviceLinks::update(Device& device, bool force)
{
	uint32_t id = device.id;
	if (!device.talmor) {
		// A device that never had a link, or whose fields are already cleared, is left alone, so
		// no needless change is reported. After remove() there is no entry, and setTalConnection()
		// just resets the device's fields and reports them.
		if (entries_.count(id) || device.talConnected || !device.talStatus.empty()) {
			remove(id);
			setTalConnection(id, nullptr, "");
		}
		return;
	}
	std::unique_ptr<Entry>& entry = entries_[id];
	if (!entry) {
		entry = std::make_unique<Entry>();
		entry->link = new TalLink(*this);
		// The listener takes the id and not the Device, which is looked up afresh at each status
		// and may be gone by then.
		entry->registration = entry->link->addStatusListener(
			[this, id](RequestChannel* channel, const std::string& text) { setTalConnection(id, channel, text); });
	}
	TalLink::Settings settings{device.agentID, zt::Be32{device.addresses.empty() ? 0u : device.addresses.front()},
		device.user, device.pwd, device.secureMode};
	// A change that touches none of the link's settings, such as a new name, leaves a running
	// connection undisturbed.
	if (settings == entry->link->settings() && !force)
		return;
	entry->link->setSettings(std::move(settings));
	// A link that is up reconnects at once to take on its new settings; one that is down waits its
	// turn below unless forced.
	if (entry->link->channel() || force) {
		entry->link->connect();
		return;
	}
	// Spreads the first attempts over up to twice the interval, so devices loaded together do not
	// all connect at once. With an interval of 60, a random byte of 0 gives 0, 128 gives 60 and
	// 255 gives 119; dividing last keeps the fraction from being lost.
	uint32_t delay = connInterval() * 2 * (random() & 255) / 256;
	entry->link->retryLater("not connected", delay);
}

void DeviceLinks::remove(uint32_t deviceId)
{
	auto it = entries_.find(deviceId);
	if (it == entries_.end())
		return;
	// The link's last word reaches nobody: its device is gone.
	std::unique_ptr<Entry> gone = std::move(it->second);
	// Erased before the observers are told, so channelOf() already answers none for this device
	// when they ask. The link itself lives until this method returns.
	entries_.erase(it);
	gone->registration = nullptr;
	std::erase(linked_, deviceId);
	if (gone->channel)
		observers_->fire(deviceId);
}

void DeviceLinks::setTalConnection(uint32_t deviceId, RequestChannel* channel, const std::string& text)
{
	Device* device = findDevice(deviceId);
	auto it = entries_.find(deviceId);
	Entry* entry = it == entries_.end() ? nullptr : it->second.get();
	if (!device)
		return;
	device->talConnected = channel != nullptr;
	device->talStatus = text;
	if (channel && entry) {
		// The same channel may be reported again with a new text; its relay and noted senders then
		// stay. A new channel starts with no noted senders, so paths noted on the former one are
		// not answered through it.
		if (entry->channel.get() != channel) {
			entry->forwarded = {};
			entry->relay = channel->addListener([this, deviceId](const zt::message& msg) { relayBack(deviceId, msg); });
		}
		if (std::find(linked_.begin(), linked_.end(), deviceId) == linked_.end())
			linked_.push_back(deviceId);
		// onPackage() appends to this text, so each new read has to start from an empty one.
		device->talPackages.clear();
		entry->packages = RemoteGetAll::start(ref<RequestChannel>(channel),
			[this, deviceId](const zt::message& item) { onPackage(deviceId, item); }, kPackages, kOldPackages,
			kPackageFieldMask, {});
		zt::message get;
		get.insert(zt::SYS_COMMAND, zt::CMD_GET);
		get.insert_vector(zt::SYS_TO, kResources);
		entry->resources = channel->sendRequest(
			std::move(get), [this, deviceId](const zt::message& reply) { onResources(deviceId, reply); }, 0);
	} else {
		// The version, architecture, board and package texts stay as last read, but the router no
		// longer counts as an agent.
		device->talAgent = false;
		std::erase(linked_, deviceId);
		device->talUpgradeStatus.clear();
		if (entry) {
			entry->packages = nullptr;
			entry->resources = nullptr;
			entry->relay = nullptr;
			entry->upgrade = nullptr;
		}
	}
	// The channel is stored before the observers run, so they find the new one through
	// channelOf(). A status that changes only the text does not reach them.
	if (entry && entry->channel.get() != channel) {
		entry->channel = channel;
		observers_->fire(deviceId);
	}
	if (server_.changed)
		server_.changed(*device);
}

void DeviceLinks::onPackage(uint32_t deviceId, const zt::message& item)
{
	Device* device = findDevice(deviceId);
	if (!device)
		return;
	uint32_t bundle = item.get<uint32_t>(kPackageBundle);
	if (bundle >= 1 && bundle <= 0xfffffffe)
		return;
	// Names are joined as the items arrive: "a" followed by an item "b" gives "a, b", and each
	// step is reported.
	std::string packages = device->talPackages;
	if (!packages.empty())
		packages += ", ";
	packages += item.get<std::string>(kPackageName);
	device->talPackages = packages;
	if (server_.changed)
		server_.changed(*device);
}

void DeviceLinks::onResources(uint32_t deviceId, const zt::message& reply)
{
	Device* device = findDevice(deviceId);
	// An error reply keeps what an earlier read stored.
	if (!device || zt::isError(reply))
		return;
	device->talVersion = reply.get<std::string>(kResVersion);
	device->talAgent = sameServerVersion(device->talVersion, server_.version);
	device->talArch = routerArchitecture(reply);
	device->talBoard = reply.get<std::string>(kResBoard);
	if (server_.changed)
		server_.changed(*device);
}

bool DeviceLinks::forward(uint32_t deviceId, zt::message msg)
{
	auto it = entries_.find(deviceId);
	if (it == entries_.end() || !it->second->channel || !it->second->relay)
		return false;
	Entry& entry = *it->second;
	std::vector<uint32_t> source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	// The sender path is noted before the relay's key goes in front, because relayBack() looks it
	// up without that key. With a key of 41, a source of {8, 3} is noted as {8, 3} and sent as
	// {41, 8, 3}; an answer to {41, 8, 3} is stripped to {8, 3} and found.
	entry.forwarded.note(source);
	source.insert(source.begin(), entry.relay->key());
	msg.insert_vector(zt::SYS_SOURCE, std::move(source));
	// Not numbered by the channel: the message keeps its sender's request id.
	ref<PendingRequest> none = entry.channel->sendRequest(std::move(msg), {}, 0);
	// True means the message was handed to the channel, not that the router answered.
	return true;
}

void DeviceLinks::relayBack(uint32_t deviceId, const zt::message& msg)
{
	auto it = entries_.find(deviceId);
	std::vector<uint32_t> to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	to.erase(to.begin());
	// A router reaches only the senders whose messages were forwarded to it.
	if (it == entries_.end() || !it->second->forwarded.contains(to) || !localBus_) {
		zt::logWarning({},
			"DeviceForwarder: dropped a message from " + deviceName(deviceId) + " to " + zt::pathText(to) +
				", where nothing forwarded to it came from");
		return;
	}
	// Answered on the local bus, the router's own path stands behind the
	// forwarder's, without the hop of the management connection.
	zt::message back = withoutConnectionHop(talmord::withoutStamps(msg));
	back.insert_vector(zt::SYS_TO, std::move(to));
	// The device id goes along so that the receiver can put it into the sender path.
	localBus_(deviceId, std::move(back));
}

bool DeviceLinks::upgradeRunning(uint32_t deviceId) const
{
	auto it = entries_.find(deviceId);
	return it != entries_.end() && it->second->upgrade;
}

bool DeviceLinks::startUpgrade(uint32_t deviceId, std::vector<PackageUpload> packages, bool restart)
{
	auto it = entries_.find(deviceId);
	if (it == entries_.end() || !it->second->channel)
		return false;
	// The job is stored before it starts, since next() can finish within the call: with no
	// packages it sends the restart and reports "done" at once, and upgradeStatus() must find the
	// job here to release it. A job still held is replaced.
	it->second->upgrade = new UpgradeJob(it->second->channel, std::move(packages), restart,
		[this, deviceId](const std::string& text, bool finished) { upgradeStatus(deviceId, text, finished); });
	it->second->upgrade->next();
	return true;
}

void DeviceLinks::upgradeStatus(uint32_t deviceId, const std::string& text, bool finished)
{
	if (Device* device = findDevice(deviceId)) {
		device->talUpgradeStatus = text;
		if (server_.changed)
			server_.changed(*device);
	}
	auto it = entries_.find(deviceId);
	// finished is set after a failed upload as well as after "done". Moving the job out makes
	// upgradeRunning() false right away, though the object lives on in the posted function.
	if (finished && it != entries_.end() && it->second->upgrade) {
		// The job may be the caller: it goes at the next turn.
		ref<UpgradeJob> done = std::move(it->second->upgrade);
		zt::getRunner()->post([done] {});
	}
}
