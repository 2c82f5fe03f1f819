// The value mirror (handler 80): one object per linked router, whose id is
// the router's device id, holding the values of the router's handler.
#include "platform/courier/errors.h"
#include "server/link/mirror_records.h"

// Serves each linked router's values as one object whose id is the device id. A client's get or
// set is forwarded to the handler at the same path on that router, with the id removed on the way
// out and put back on the answer. Listings, first fetches and router notifications go through the
// same id step, so clients can tell the routers' values apart.
void ValueMirror::handleCommand(const zt::message& msg, uint32_t command)
{
	if (command == zt::CMD_COUNT) {
		DeviceLinks* links = registry_.links();
		zt::message answer;
		answer.insert(zt::OBJ_COUNT, uint32_t(links ? links->linkedDevices().size() : 0));
		reply(msg, std::move(answer));
		return;
	}
	if (command != zt::CMD_GETOBJ && command != zt::CMD_SETOBJ) {
		reply(msg, zt::errorMsg(zt::ERR_FAILED, "unknown command " + std::to_string(command)));
		return;
	}
	uint32_t device = msg.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	if (!routerReady(msg, device))
		return;
	// The id only chose the router, so it is dropped here, and the object command becomes plain
	// CMD_GET or CMD_SET for a handler that has a single set of values.
	zt::message request = zt::withoutSystemFields(msg);
	request.remove(zt::OBJ_ID);
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, command == zt::CMD_GETOBJ ? zt::CMD_GET : zt::CMD_SET);
	sendForClient(device, msg, std::move(request), device, [this, device, command](zt::message& answer) {
		if (zt::isError(answer))
			log(device, "cmd " + std::to_string(command) + ": " + zt::getErrorText(answer));
		answer.insert(zt::OBJ_ID, device);
	});
}

void ValueMirror::fetchForList(Listing& listing, uint32_t device, uint32_t)
{
	zt::message request;
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, zt::CMD_GET);
	if (listing.fieldMask)
		request.insert(zt::OBJ_FIELD_MASK, *listing.fieldMask);
	// The callback keeps the listing's number and not the reference, so it does not depend on the
	// Listing still existing when the answer arrives.
	uint32_t number = listing.number;
	ref<PendingRequest> asked = ask(device, std::move(request), [this, number, device](const zt::message& values) {
		if (zt::isError(values))
			log(device, "onGetAll: " + zt::getErrorText(values));
		zt::message item = routerAnswer(values);
		// An empty answer adds no item, but collect still runs with an empty list, so the listing
		// learns that this router has answered.
		std::vector<zt::message> items;
		if (!item.empty()) {
			item.insert(zt::OBJ_ID, device);
			items.push_back(std::move(item));
		}
		collect(number, device, std::move(items));
	});
	if (asked)
		listing.routers[device] = asked;
}

void ValueMirror::onDeviceNotify(uint32_t device, const zt::message& msg)
{
	zt::message notification = zt::withoutSystemFields(msg);
	std::vector<zt::message> items = msg.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
	// Items from the router carry no device id of this server; without this, subscribers could not
	// tell which router changed.
	for (zt::message& item : items)
		item.insert(zt::OBJ_ID, device);
	notification.insert_vector(zt::OBJ_ITEMS, std::move(items));
	notifySubscribers(std::move(notification));
}

void ValueMirror::fetchInitial(uint32_t device, uint32_t)
{
	zt::message request;
	request.insert_vector(zt::SYS_TO, path());
	request.insert(zt::SYS_COMMAND, zt::CMD_GET);
	// The handle is kept with the router's entry, so a second fetch for the same device replaces
	// the first one's handle.
	routers_[device].initial = ask(device, std::move(request), [this, device](const zt::message& values) {
		if (zt::isError(values))
			log(device, "onInitGet: " + zt::getErrorText(values));
		zt::message item = zt::withoutSystemFields(values);
		item.insert(zt::OBJ_ID, device);
		zt::message notification;
		notification.insert_vector(zt::OBJ_ITEMS, std::vector<zt::message>{item});
		notifySubscribers(std::move(notification));
	});
}
