// Mirrors of router handlers. A client addresses [103, 79, path] (an object
// list on the routers, such as [20, 1]) or [103, 80, path] (a set of values)
// and sees the handler of every linked router at once: one listing, one
// count, ids unique within the server, notifications as routers change.
// Each path gets one TalHandler, made on first use in one of the two
// registries (TalHandlers, handlers 79 and 80).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/allocator.h"
#include "platform/courier/runner.h"
#include "server/link/device_links.h"
#include "server/link/handler_links.h"
#include "server/link/router_handlers.h"

class TalHandler;

// The field every object of an object mirror carries: its router's device id.
constexpr uint32_t kTalDeviceId = 0x10d6d8;
constexpr uint32_t kMirrorRequestMs = 10000;
constexpr uint32_t kMirrorIdleMs = 600000;  // a mirror without subscribers goes after this
constexpr uint32_t kListingIdleMs = 600000;
constexpr size_t kSweepNotifyBytes = 65536;

class TalHandlers : public RouterPeerHandler {
public:
	enum class Kind { Objects, Values };
	// links: the Devices map's links (none while there is no map).
	TalHandlers(Kind kind, std::function<DeviceLinks*()> links = {});
	~TalHandlers() override;

	void handle(const zt::message& msg) override;
	void cmdDisconnected(const zt::Path& departed) override;

	// The object mirror of path in the objects registry beside this one (made
	// when missing); the registry of values asks its sibling.
	TalHandler* objectMirror(const std::vector<uint32_t>& path);
	TalHandler* find(const std::vector<uint32_t>& path) const;
	void setSibling(TalHandlers* objects) { sibling_ = objects; }
	DeviceLinks* links() const { return links_ ? links_() : nullptr; }
	Kind kind() const { return kind_; }
	// Lets the mirror of path go at the loop's next turn.
	void retire(const std::vector<uint32_t>& path);
	std::string logPrefix() const { return "TalHandlers" + std::to_string(number()) + ": "; }

private:
	TalHandler* mirror(const std::vector<uint32_t>& path);

	Kind kind_;
	std::function<DeviceLinks*()> links_;
	TalHandlers* sibling_ = nullptr;  // the objects registry, for a values registry
	std::map<std::vector<uint32_t>, std::unique_ptr<TalHandler>> mirrors_;
};

// One mirrored path. The base keeps what both kinds share: subscribers, the
// id map, the per-router state, and the merged listings and counts.
class TalHandler {
public:
	using Path = std::vector<uint32_t>;

	TalHandler(TalHandlers& registry, Path path);
	virtual ~TalHandler();
	TalHandler(const TalHandler&) = delete;
	TalHandler& operator=(const TalHandler&) = delete;

	void handle(const zt::message& msg);
	const Path& path() const { return path_; }
	size_t subscriberCount() const { return subscribers_.size(); }
	// A subscriber went away with its connection.
	void dropSubscribers(const zt::Path& departed);

	// --- id map ---
	struct IdEntry {
		uint32_t local;
		uint32_t device;
		uint32_t remote;
		bool stale;
	};
	// The entry of (device, remote id), made with a fresh local id when missing.
	IdEntry& remapId(uint32_t device, uint32_t remote);
	const IdEntry* findLocal(uint32_t local) const;
	void markStale(uint32_t device);

protected:
	struct Waiting {
		uint32_t number;
		zt::message request;
		uint32_t local;
		ref<PendingRequest> pending;
	};
	struct Router {
		ref<PendingRequest> subscription;  // listener on the router's channel
		ref<PendingRequest> initial;
		std::vector<Waiting> waiting;
	};
	struct Listing;
	struct Count;

	// --- what the kinds differ in ---
	virtual void handleCommand(const zt::message& msg, uint32_t command) = 0;
	virtual void fetchForList(Listing& listing, uint32_t device, uint32_t continuation) = 0;
	virtual void onDeviceNotify(uint32_t device, const zt::message& msg) = 0;
	virtual void fetchInitial(uint32_t device, uint32_t continuation) = 0;

	// --- for the kinds ---
	void reply(const zt::message& request, zt::message answer);
	void notifySubscribers(zt::message notification);
	std::string logPrefix(uint32_t device = 0) const;
	void log(uint32_t device, const std::string& text) const;
	RequestChannel* channelOf(uint32_t device) const;
	// Whether device's router can take msg now; if not, msg's sender hears why.
	bool routerReady(const zt::message& msg, uint32_t device);
	// Sends request to device's router for client; the answer goes through
	// answer and then to the client.
	void sendForClient(uint32_t device, const zt::message& client, zt::message request, uint32_t local,
		std::function<void(zt::message& answer)> answer);
	ref<PendingRequest> ask(uint32_t device, zt::message request, std::function<void(const zt::message&)> onAnswer);
	void translateFromRouter(uint32_t device, zt::message& msg);
	void translateToRouter(uint32_t device, zt::message& msg);
	void sweepStale(uint32_t device);
	void freeEntry(uint32_t local);
	// One page of a merged listing from device's answer: items appended, the
	// router done unless it gave a continuation.
	void collect(uint32_t listing, uint32_t device, std::vector<zt::message> items);
	void routerAnswered(uint32_t listing, uint32_t device);
	Listing* findListing(uint32_t number);
	void dropListing(uint32_t number);
	void sendPage(Listing& listing);
	void countDone(Count& count);
	void count(const zt::message& msg);

	TalHandlers& registry_;
	std::map<uint32_t, Router> routers_;

private:
	void subscribe(const zt::message& msg);
	void unsubscribe(const zt::message& msg);
	void subscribeAt(uint32_t device);
	// Subscribes (or unsubscribes, by command) listener of the router's channel at the router's handler of path_.
	void sendSubscription(RequestChannel& channel, uint32_t command, uint32_t listener);
	void onLinkChanged(uint32_t device);
	void mergedListing(const zt::message& msg);
	void armIdle();

	Path path_;
	std::vector<TalHandlerLink> links_;
	std::vector<zt::Path> subscribers_;
	zt::Timer idle_;
	ref<LinkObserverRecord> observer_;
	zt::Allocator ids_{1, 0xfffffffe};
	std::map<uint32_t, IdEntry> byLocal_;
	std::map<std::pair<uint32_t, uint32_t>, uint32_t> byRemote_;  // (device, remote) -> local
	uint32_t nextWaiting_ = 0;
	uint32_t nextListing_ = 1;
	std::map<uint32_t, std::unique_ptr<Listing>> listings_;
	std::vector<std::unique_ptr<Count>> counts_;

	friend class TalHandlers;
};
