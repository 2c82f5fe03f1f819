// The object mirror (handler 79): per-object commands and adds go to the
// object's router with its own ids, listings and notifications come back
// with the mirror's ids and the router's device id on every object.
#include "platform/courier/errors.h"
#include "server/link/mirror_records.h"

void ObjectMirror::handleCommand(const zt::message& msg, uint32_t command)
{
	switch (command) {
	case zt::CMD_GETOBJ:
	case zt::CMD_SETOBJ:
	case zt::CMD_REMOVEOBJ:
	case zt::CMD_MOVEOBJ:
		perObject(msg, command);
		return;
	case zt::CMD_ADDOBJ:
		add(msg);
		return;
	case zt::CMD_COUNT:
		count(msg);
		return;
	default:
		reply(msg, zt::errorMsg(zt::ERR_FAILED, "unknown command " + std::to_string(command)));
	}
}

void ObjectMirror::perObject(const zt::message& msg, uint32_t command)
{
	const IdEntry* entry = findLocal(msg.get<uint32_t>(zt::OBJ_ID, zt::BADID));
	if (!entry) {
		reply(msg, zt::errorMsg(zt::ERR_NOT_FOUND, ""));
		return;
	}
	// Copied because the answer comes later, when a removal notice may already have freed the
	// entry; the callback must not hold the pointer.
	uint32_t device = entry->device;
	uint32_t local = entry->local;
	if (!routerReady(msg, device))
		return;
	log(device, "cmdObj " + std::to_string(command));
	// A client may send back the device id it was shown, but not another one: an object stays with
	// its router.
	if (msg.has(kTalDeviceId) && msg.get<uint32_t>(kTalDeviceId) != device) {
		reply(msg, zt::failedMsg("cannot change device"));
		return;
	}
	// The client's routing goes first and the router's is set afterwards; the other way round the
	// new path and command would be stripped too. If the mirror's id 7 stands for the router's id
	// 3, the request leaves with 3 and the answer goes back with 7.
	zt::message request = zt::withoutSystemFields(msg);
	request.remove(kTalDeviceId);
	request.insert(zt::OBJ_ID, entry->remote);
	translateToRouter(device, request);
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, command);
	sendForClient(device, msg, std::move(request), local, [this, device, local, command](zt::message& answer) {
		if (zt::isError(answer))
			log(device, "cmd " + std::to_string(command) + ": " + zt::getErrorText(answer));
		// Error answers get the mirror's ids as well, so the client can tell which object failed.
		answer.insert(zt::OBJ_ID, local);
		answer.insert(kTalDeviceId, device);
		translateFromRouter(device, answer);
	});
}

void ObjectMirror::add(const zt::message& msg)
{
	uint32_t device = msg.get<uint32_t>(kTalDeviceId, zt::BADID);
	if (!routerReady(msg, device))
		return;
	log(device, "cmdAddObj " + std::to_string(zt::CMD_ADDOBJ));
	zt::message request = zt::withoutSystemFields(msg);
	request.remove(kTalDeviceId);
	translateToRouter(device, request);
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
	// The new object has no mirror id until the router names it, hence BADID above. An error
	// answer carries no new object, so it must not reach remapId.
	sendForClient(device, msg, std::move(request), zt::BADID, [this, device](zt::message& answer) {
		if (zt::isError(answer)) {
			log(device, "cmdAdd: " + zt::getErrorText(answer));
			return;
		}
		answer.insert(zt::OBJ_ID, remapId(device, answer.get<uint32_t>(zt::OBJ_ID)).local);
	});
}

std::vector<zt::message> ObjectMirror::shown(uint32_t device, const zt::message& page)
{
	std::vector<zt::message> items = page.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
	for (zt::message& item : items) {
		IdEntry& entry = remapId(device, item.get<uint32_t>(zt::OBJ_ID));
		// Marks the object as seen in this listing, which has to happen before sweepStale runs
		// after the last page.
		entry.stale = false;
		item.insert(zt::OBJ_ID, entry.local);
		item.insert(kTalDeviceId, device);
		translateFromRouter(device, item);
	}
	return items;
}

// Asks one router for one page and calls itself for the next while the answer carries
// OBJ_CONTINUE. Items of such pages are queued at once, so a waiting client can be served before
// the router is through; the last page goes to collect.
void ObjectMirror::fetchForList(Listing& listing, uint32_t device, uint32_t continuation)
{
	zt::message request;
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	if (listing.fieldMask)
		request.insert(zt::OBJ_FIELD_MASK, *listing.fieldMask);
	if (continuation != zt::BADID)
		request.insert(zt::OBJ_CONTINUE, continuation);
	// The callback keeps the number, not the reference: the listing may be gone when the page
	// arrives, and findListing then gives null and the page is dropped.
	uint32_t number = listing.number;
	ref<PendingRequest> asked = ask(device, std::move(request), [this, number, device](const zt::message& page) {
		Listing* listing = findListing(number);
		if (!listing)
			return;
		if (zt::isError(page)) {
			log(device, "onGetAll: " + zt::getErrorText(page));
			// A failing router hands in an empty last page, and the items queued from its earlier
			// pages stay.
			collect(number, device, {});
			return;
		}
		std::vector<zt::message> items = shown(device, page);
		if (page.has(zt::OBJ_CONTINUE)) {
			for (const zt::message& item : items)
				listing->items.push_back(item.flatten());
			fetchForList(*listing, device, page.get<uint32_t>(zt::OBJ_CONTINUE));
			if (!listing->waiting.empty())
				sendPage(*listing);
			return;
		}
		if (subscriberCount() == 0)
			sweepStale(device);
		collect(number, device, std::move(items));
	});
	// Without a request there is no entry, since routers lists those still to answer.
	if (asked)
		listing.routers[device] = asked;
}

void ObjectMirror::onDeviceNotify(uint32_t device, const zt::message& msg)
{
	if (msg.get<uint32_t>(zt::SYS_COMMAND) != zt::CMD_NOTIFY)
		return;
	std::vector<zt::message> items = msg.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
	for (zt::message& item : items) {
		IdEntry& entry = remapId(device, item.get<uint32_t>(zt::OBJ_ID));
		uint32_t local = entry.local;
		item.insert(zt::OBJ_ID, local);
		item.insert(kTalDeviceId, device);
		translateFromRouter(device, item);
		// Freed only after the item carries its mirror id, so subscribers still learn which object
		// went away.
		if (item.has(zt::OBJ_REMOVED))
			freeEntry(local);
	}
	zt::message notification = zt::withoutSystemFields(msg);
	notification.insert_vector(zt::OBJ_ITEMS, std::move(items));
	notifySubscribers(std::move(notification));
}

// Passes a router's objects to the subscribers page by page, each page announced before the next
// is asked for. A failed page sends a notification without items and ends the fetch.
void ObjectMirror::fetchInitial(uint32_t device, uint32_t continuation)
{
	zt::message request;
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	if (continuation != zt::BADID)
		request.insert(zt::OBJ_CONTINUE, continuation);
	// The record has to be kept, because dropping it cancels the request; the next page's record
	// takes its place.
	routers_[device].initial = ask(device, std::move(request), [this, device](const zt::message& page) {
		zt::message notification;
		if (zt::isError(page))
			log(device, "onInitGetall: " + zt::getErrorText(page));
		else
			notification.insert_vector(zt::OBJ_ITEMS, shown(device, page));
		notifySubscribers(std::move(notification));
		if (!zt::isError(page) && page.has(zt::OBJ_CONTINUE))
			fetchInitial(device, page.get<uint32_t>(zt::OBJ_CONTINUE));
		else
			sweepStale(device);
	});
}
