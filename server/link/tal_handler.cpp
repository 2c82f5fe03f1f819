// What both kinds of mirror share: subscribers and the routers' own
// subscriptions, the id map and its translation, the requests clients wait
// for, and the links that come and go.
#include "server/link/tal_handlers.h"

#include <algorithm>

#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"
#include "server/link/mirror_records.h"
#include "server/link/path_list.h"

// Keeps one path mirrored across the linked routers for local clients. The first subscriber makes
// the mirror subscribe at each linked router, and the last one to leave ends that and starts the
// idle timer, after which the registry lets the mirror go. Link changes arrive through the
// observer: a new link is subscribed and fetched again, a lost one fails its waiting clients and
// closes its share of listings and counts. Router ids and local ids are held in two maps that must
// change together. Code that may remove entries while walking a container first copies what it
// needs.
TalHandler::TalHandler(TalHandlers& registry, Path path)
	: registry_(registry), path_(std::move(path)), links_(talLinksOf(path_))
{
	// retire takes the mirror out of the registry now but frees it at the loop's next turn, so the
	// timer is not destroyed inside its own callback.
	idle_.setCallback([this] { registry_.retire(path_); });
	if (DeviceLinks* links = registry_.links())
		observer_ = links->addLinkObserver([this](uint32_t device) { onLinkChanged(device); });
}

TalHandler::~TalHandler()
{
	// The observer goes first, so no link change can reach a half-cleared mirror. The records
	// dropped after it cancel requests whose callbacks capture this.
	observer_ = nullptr;
	idle_.stop();
	listings_.clear();
	counts_.clear();
	routers_.clear();
}

std::string TalHandler::logPrefix(uint32_t device) const
{
	std::string router;
	if (device) {
		DeviceLinks* links = registry_.links();
		Device* d = links ? links->findDevice(device) : nullptr;
		// A device id the map does not know shows as "*7"; device 0 stands for no router and
		// leaves the name empty.
		router = d ? d->name : "*" + std::to_string(device);
	}
	return "TalHandler" + pathList(path_) + "-" + router + ": ";
}

void TalHandler::log(uint32_t device, const std::string& text) const { zt::logInfo({}, logPrefix(device) + text); }

RequestChannel* TalHandler::channelOf(uint32_t device) const
{
	DeviceLinks* links = registry_.links();
	return links ? links->channelOf(device) : nullptr;
}

bool TalHandler::routerReady(const zt::message& msg, uint32_t device)
{
	DeviceLinks* links = registry_.links();
	if (!links || !links->findDevice(device)) {
		reply(msg, zt::failedMsg("unknown device"));
		return false;
	}
	if (!channelOf(device)) {
		reply(msg, zt::failedMsg("no connection to device"));
		return false;
	}
	return true;
}

void TalHandler::armIdle()
{
	// With a subscriber present the timer stays off, however long the mirror is quiet.
	if (subscribers_.empty())
		idle_.start(std::chrono::milliseconds(kMirrorIdleMs));
}

void TalHandler::handle(const zt::message& msg)
{
	uint32_t command = msg.get<uint32_t>(zt::SYS_COMMAND);
	if (command == zt::CMD_SUBSCRIBE) {
		subscribe(msg);
		return;
	}
	if (command == zt::CMD_UNSUBSCRIBE) {
		unsubscribe(msg);
		return;
	}
	if (command == zt::CMD_GETALL) {
		armIdle();
		mergedListing(msg);
		return;
	}
	armIdle();
	handleCommand(msg, command);
}

void TalHandler::reply(const zt::message& request, zt::message answer)
{
	// A request that wants no reply is passed over here, so callers may answer without checking.
	// dropSubscribers relies on this when it hands unsubscribe a message holding only a source.
	if (request.get<bool>(zt::SYS_WANTS_REPLY))
		registry_.replyMessage(request, std::move(answer));
}

void TalHandler::notifySubscribers(zt::message notification)
{
	zt::Looper* looper = registry_.looper();
	if (!looper || subscribers_.empty())
		return;
	// The source is the registry's path followed by the mirrored one: [79] and [20, 1] give [79,
	// 20, 1].
	std::vector<uint32_t> source = registry_.path();
	source.insert(source.end(), path_.begin(), path_.end());
	notification.insert_vector(zt::SYS_SOURCE, std::move(source));
	notification.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
	// Walks a copy, so a change to the subscribers during a send cannot upset the loop.
	for (const zt::Path& to : std::vector<zt::Path>(subscribers_)) {
		notification.insert_vector(zt::SYS_TO, to);
		looper->send(notification);
	}
}

// --- subscribers ---

void TalHandler::subscribe(const zt::message& msg)
{
	zt::Path source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	// A repeated subscription is answered like a new one but stored once, so its sender gets each
	// notification once.
	if (!source.empty() && std::find(subscribers_.begin(), subscribers_.end(), source) == subscribers_.end()) {
		subscribers_.push_back(source);
		// Later subscribers share the router subscriptions made for the first; routers that link
		// afterwards are subscribed in onLinkChanged.
		if (subscribers_.size() == 1) {
			idle_.stop();
			if (DeviceLinks* links = registry_.links())
				for (uint32_t device : links->linkedDevices())
					subscribeAt(device);
		}
	}
	reply(msg, {});
}

void TalHandler::unsubscribe(const zt::message& msg)
{
	zt::Path source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	size_t before = subscribers_.size();
	std::erase(subscribers_, source);
	// Routers are told only when the last subscriber has really left, not when a stranger
	// unsubscribes from a mirror that had none.
	if (before && subscribers_.empty()) {
		for (auto& [device, router] : routers_) {
			RequestChannel* channel = channelOf(device);
			if (!channel || !router.subscription)
				continue;
			// The listener's number is read from its record, so the message must go out before the
			// record is dropped.
			sendSubscription(*channel, zt::CMD_UNSUBSCRIBE, router.subscription->key());
			router.subscription = nullptr;
		}
		armIdle();
	}
	reply(msg, {});
}

void TalHandler::dropSubscribers(const zt::Path& departed)
{
	// Collected first because unsubscribe erases from subscribers_. A departed path [5] takes the
	// subscribers [5] and [5, 3] with it.
	std::vector<zt::Path> gone;
	for (const zt::Path& s : subscribers_)
		if (zt::pathStartsWith(s, departed))
			gone.push_back(s);
	for (const zt::Path& s : gone) {
		zt::message bye;
		bye.insert_vector(zt::SYS_SOURCE, s);
		unsubscribe(bye);
	}
}

void TalHandler::subscribeAt(uint32_t device)
{
	RequestChannel* channel = channelOf(device);
	if (!channel)
		return;
	Router& router = routers_[device];
	// After a reconnect this replaces the record of the old channel's listener with one on the new
	// channel.
	router.subscription = channel->addListener([this, device](const zt::message& msg) {
		if (zt::isError(msg)) {
			log(device, "onNotify: " + zt::getErrorText(msg));
			return;
		}
		zt::message inner = msg;
		std::vector<uint32_t> to = inner.get<std::vector<uint32_t>>(zt::SYS_TO);
		// The first element is the listener's own number: a message to [1001, 5] is passed on as
		// one to [5].
		to.erase(to.begin());
		inner.insert_vector(zt::SYS_TO, std::move(to));
		onDeviceNotify(device, inner);
	});
	sendSubscription(*channel, zt::CMD_SUBSCRIBE, router.subscription->key());
}

void TalHandler::sendSubscription(RequestChannel& channel, uint32_t command, uint32_t listener)
{
	zt::message msg;
	// With the listener as source, the router's notifications come back to that listener's number.
	msg.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{listener});
	msg.insert_vector(zt::SYS_TO, path_);
	msg.insert(zt::SYS_COMMAND, command);
	ref<PendingRequest> none = channel.sendRequest(std::move(msg), {}, 0);
}

// --- routers coming and going ---

void TalHandler::onLinkChanged(uint32_t device)
{
	if (channelOf(device)) {
		// Without subscribers there is nobody to notify, so a new link is left alone until a
		// listing or command needs it. Otherwise the subscription goes out before the fetch, so
		// that changes during the fetch are reported too, and known ids are marked so that
		// sweepStale can remove those still marked.
		if (!subscribers_.empty()) {
			subscribeAt(device);
			markStale(device);
			fetchInitial(device, zt::BADID);
		}
		return;
	}
	// The id map is kept: a router that returns finds its objects under the same local ids.
	auto it = routers_.find(device);
	if (it != routers_.end()) {
		// Moved out before the erase, which would otherwise destroy the clients' requests
		// unanswered.
		std::vector<Waiting> waiting = std::move(it->second.waiting);
		routers_.erase(it);
		for (Waiting& w : waiting)
			reply(w.request, zt::failedMsg("no connection to device"));
	}
	// Listings and counts take the router's silence as an empty answer.
	std::vector<uint32_t> listings;
	// Numbers are gathered first because collect may finish a listing and erase it from listings_.
	for (auto& [number, listing] : listings_)
		if (listing->routers.count(device))
			listings.push_back(number);
	for (uint32_t number : listings)
		collect(number, device, {});
	for (size_t i = 0; i < counts_.size();) {
		Count& count = *counts_[i];
		// erase gives 1 only if this count still waited for the device, so routers that have
		// answered change nothing.
		if (count.routers.erase(device) && count.routers.empty()) {
			countDone(count);
			continue;  // the count left the list
		}
		i++;
	}
}

// --- requests clients wait for ---

ref<PendingRequest> TalHandler::ask(uint32_t device, zt::message request,
	std::function<void(const zt::message&)> onAnswer)
{
	RequestChannel* channel = channelOf(device);
	// The empty result means onAnswer will never run; the caller must not wait for it.
	if (!channel)
		return {};
	return channel->sendRequest(std::move(request), std::move(onAnswer), kMirrorRequestMs);
}

void TalHandler::sendForClient(uint32_t device, const zt::message& client, zt::message request, uint32_t local,
	std::function<void(zt::message& answer)> answer)
{
	RequestChannel* channel = channelOf(device);
	// The client hears nothing in this case; routerReady is the check that tells it why.
	if (!channel)
		return;
	// The callback finds its entry by this number, since entries move within the vector as others
	// come and go.
	uint32_t number = ++nextWaiting_;
	Router& router = routers_[device];
	router.waiting.push_back({number, client, local, {}});
	// No time-out: the router answers, or its link goes and the client hears so.
	router.waiting.back().pending = channel->sendRequest(
		std::move(request),
		[this, device, number, answer](const zt::message& reply) {
			auto r = routers_.find(device);
			// A missing router or entry means the link went and onLinkChanged took over the
			// client's reply.
			if (r == routers_.end())
				return;
			auto& list = r->second.waiting;
			auto w = std::find_if(list.begin(), list.end(), [&](const Waiting& x) { return x.number == number; });
			if (w == list.end())
				return;
			// Taken off the list before answer runs, while done keeps the client's message and the
			// request record until the reply is out.
			Waiting done = std::move(*w);
			list.erase(w);
			zt::message out = routerAnswer(reply);
			answer(out);
			this->reply(done.request, std::move(out));
		},
		0);
}

// --- the id map ---

TalHandler::IdEntry& TalHandler::remapId(uint32_t device, uint32_t remote)
{
	// Remote id 5 on device 2 and remote id 5 on device 3 are different keys and get different
	// local ids. The returned reference stays valid until freeEntry, as map nodes do not move.
	auto key = std::make_pair(device, remote);
	auto it = byRemote_.find(key);
	if (it != byRemote_.end())
		return byLocal_.at(it->second);
	uint32_t local = ids_.allocate();
	byRemote_[key] = local;
	return byLocal_[local] = IdEntry{local, device, remote, false};
}

const TalHandler::IdEntry* TalHandler::findLocal(uint32_t local) const
{
	auto it = byLocal_.find(local);
	return it == byLocal_.end() ? nullptr : &it->second;
}

void TalHandler::freeEntry(uint32_t local)
{
	auto it = byLocal_.find(local);
	if (it == byLocal_.end())
		return;
	// The remote key is read from the local entry, so that entry goes second.
	byRemote_.erase({it->second.device, it->second.remote});
	byLocal_.erase(it);
	ids_.free(local);
}

void TalHandler::markStale(uint32_t device)
{
	// Keys sort by device first, so one router's entries form a single run starting at (device,
	// 0).
	for (auto it = byRemote_.lower_bound({device, 0}); it != byRemote_.end() && it->first.first == device; ++it)
		byLocal_.at(it->second).stale = true;
}

void TalHandler::sweepStale(uint32_t device)
{
	// Gathered first because freeEntry erases from the map being walked.
	std::vector<uint32_t> stale;
	for (auto it = byRemote_.lower_bound({device, 0}); it != byRemote_.end() && it->first.first == device; ++it)
		if (byLocal_.at(it->second).stale)
			stale.push_back(it->second);
	std::vector<zt::message> items;
	size_t bytes = 0;
	auto flush = [&] {
		if (items.empty())
			return;
		zt::message notification;
		notification.insert_vector(zt::OBJ_ITEMS, std::move(items));
		items.clear();
		bytes = 0;
		notifySubscribers(std::move(notification));
	};
	for (uint32_t local : stale) {
		zt::message item;
		item.insert(zt::OBJ_REMOVED, uint32_t(1));
		item.insert(zt::OBJ_ID, local);
		// Removals are sent in batches: the item that brings the total to 65536 bytes or more
		// still goes with its batch, and the next starts from zero.
		bytes += item.flatSize();
		items.push_back(std::move(item));
		freeEntry(local);
		if (bytes >= kSweepNotifyBytes)
			flush();
	}
	flush();
}

void TalHandler::translateFromRouter(uint32_t device, zt::message& msg)
{
	for (const TalHandlerLink& link : links_) {
		// The id is mapped in the mirror of the path it refers to, not in this one, so an object
		// has the same local id wherever it is mentioned. Null comes from a values registry
		// without a sibling.
		TalHandler* target = registry_.objectMirror(link.referencedPath);
		if (!target)
			continue;
		if (!translateIds(msg, link.idKey, link.innerKey,
				[&](uint32_t id) { return target->remapId(device, id).local; }))
			log(device, "remap unknown id type " + std::to_string(link.idKey));
	}
}

void TalHandler::translateToRouter(uint32_t device, zt::message& msg)
{
	for (const TalHandlerLink& link : links_) {
		TalHandler* target = registry_.objectMirror(link.referencedPath);
		if (!target)
			continue;
		// Only the target router's own entries: a local id of another
		// router's object means nothing to this one and stays as it is.
		translateIds(msg, link.idKey, link.innerKey, [&](uint32_t id) {
			// If local id 40 stands for remote id 5 on device 2, a message to device 2 carries 5
			// and one to device 3 keeps 40.
			const IdEntry* entry = target->findLocal(id);
			return entry && entry->device == device ? entry->remote : id;
		});
	}
}
