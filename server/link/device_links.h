// DeviceLinks: the management links of the Devices map's managed routers.
// It keeps one TalLink per device whose talmor flag is set, mirrors the
// link's state into the device's runtime fields (talConnected, talStatus,
// the router's version, architecture, board and packages), keeps the list of
// linked devices in link order, and tells its link observers whenever a
// device's channel changes. It is also the agent look-up of the links.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "server/link/file_transfer.h"
#include "server/link/link_environment.h"
#include "server/link/remote_get_all.h"
#include "server/link/request_channel.h"
#include "server/link/tal_link.h"

class AMsgMap;
class ServerConfiguration;

// A link observer: called with the device id whenever its channel changed.
class LinkObserverRecord : public RefObject {
public:
	using Callback = std::function<void(uint32_t deviceId)>;
	explicit LinkObserverRecord(Callback callback) : callback(std::move(callback)) {}
	Callback callback;
};

class DeviceLinks : public LinkEnvironment {
public:
	// What the links need of the server around them.
	struct Server {
		std::function<Device*(uint32_t id)> findDevice;
		std::function<const ServerConfiguration*()> configuration;
		std::function<RequestChannel*()> channel;     // the server's own
		std::function<void(Device& device)> changed;  // reported to clients, not stored
		std::function<uint32_t()> random;
		std::string version;  // the server's own version text
	};

	explicit DeviceLinks(Server server);
	~DeviceLinks() override;
	DeviceLinks(const DeviceLinks&) = delete;
	DeviceLinks& operator=(const DeviceLinks&) = delete;

	// The device was added, loaded or changed (force off), or asked to
	// reconnect (force on): the link follows its talmor flag and settings.
	void update(Device& device, bool force);
	// The device leaves: its link ends.
	void remove(uint32_t deviceId);
	// Every link ends (the server stops).
	void clear();
	// The server's own channel, for links without an agent (set by the server).
	void setServerChannel(std::function<RequestChannel*()> channel) { server_.channel = std::move(channel); }

	// The router's channel while its link is up, else none.
	RequestChannel* channelOf(uint32_t deviceId) const;
	Device* findDevice(uint32_t id) const { return server_.findDevice ? server_.findDevice(id) : nullptr; }
	const std::string& serverVersion() const { return server_.version; }

	// Sends msg (SYS_TO: the router's own path) to the linked router
	// deviceId, so that its answers come back to msg's sender: the sender
	// path is noted as one the router may answer to, and the router's
	// messages to it go to localBus. False when the router is not linked.
	bool forward(uint32_t deviceId, zt::message msg);
	// --- package upgrades ---
	bool upgradeRunning(uint32_t deviceId) const;
	// Uploads the package files (each only as it was read) to the linked
	// router and restarts it (5 when restart, else 9); the job's reports
	// become the device's talUpgradeStatus. False when the router is not linked.
	bool startUpgrade(uint32_t deviceId, std::vector<PackageUpload> packages, bool restart);
	// The device's talUpgradeStatus is text; finished ends its job.
	void upgradeStatus(uint32_t deviceId, const std::string& text, bool finished);

	// Where messages the routers send back to forwarded senders go (the
	// local bus, SYS_TO absolute), with the router that sent them.
	using LocalBus = std::function<void(uint32_t deviceId, zt::message msg)>;
	void setLocalBus(LocalBus localBus) { localBus_ = std::move(localBus); }
	// Devices whose channel is up, in link order.
	const std::vector<uint32_t>& linkedDevices() const { return linked_; }
	[[nodiscard]] ref<LinkObserverRecord> addLinkObserver(LinkObserverRecord::Callback callback);

	// --- LinkEnvironment ---
	uint32_t connInterval() const override;
	uint32_t connIntervalAuthFailed() const override;
	uint32_t configAgentId() const override;
	uint32_t random() override { return server_.random ? server_.random() : 0; }
	AgentRoute findAgentRoute(uint32_t agentId) override;
	std::string deviceName(uint32_t id) const override;

private:
	struct Entry;
	const ServerConfiguration* configuration() const
	{
		return server_.configuration ? server_.configuration() : nullptr;
	}
	void setTalConnection(uint32_t deviceId, RequestChannel* channel, const std::string& text);
	void onPackage(uint32_t deviceId, const zt::message& item);
	void onResources(uint32_t deviceId, const zt::message& reply);
	void relayBack(uint32_t deviceId, const zt::message& msg);

	Server server_;
	std::map<uint32_t, std::unique_ptr<Entry>> entries_;
	std::vector<uint32_t> linked_;
	LocalBus localBus_;
	ref<CallbackList<LinkObserverRecord>> observers_;
};

// The architecture a router's resource record names: its key 26, else one
// guessed from its processor text (key 4); "x86_64" counts as "x86".
std::string routerArchitecture(const zt::message& resources);
// Whether a router running version can serve as agent of a server running
// serverVersion: the version's first word is the server's version.
bool sameServerVersion(const std::string& version, const std::string& serverVersion);
