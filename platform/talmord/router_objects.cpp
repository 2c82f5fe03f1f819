/*
 * Holds the object list and the set of values in memory and tells subscribers about changes. A
 * request that changes something updates the stored data first, then sends a notification whose
 * items vector carries the full new state, or the id and a removed mark for a deletion. Both
 * handlers strip the system fields from a request before they store it.
 */
#include "platform/talmord/router_objects.h"

#include "platform/courier/paging.h"

namespace talmord {

namespace {

// A client's fields for an object: none of the routing ones, and not the id.
zt::message objectFields(const zt::message& request)
{
	// Dropping the id keeps a client from changing the one stored inside an object, which has to
	// match its key in objects_.
	zt::message fields = zt::withoutSystemFields(request);
	fields.remove(zt::OBJ_ID);
	return fields;
}

}  // namespace

ObjectListHandler::ObjectListHandler(const std::vector<std::string>& names)
{
	for (const std::string& name : names) {
		zt::message object;
		// lastId_ is the last id given out, so two configured names get 1 and 2 and the first
		// added object gets 3.
		object.insert(zt::OBJ_ID, ++lastId_);
		object.insert(zt::OBJ_NAME, name);
		objects_[lastId_] = object;
	}
}

void ObjectListHandler::notifyItem(const zt::message& item)
{
	zt::message notification;
	notification.insert_vector(zt::OBJ_ITEMS, std::vector<zt::message>{item});
	sendNotify(notification);
}

zt::message ObjectListHandler::cmdGetAll(const zt::message&, uint32_t start, uint32_t count)
{
	return zt::getAllPage(objects_, start, count);
}

zt::message ObjectListHandler::cmdGetObj(const zt::message&, uint32_t id)
{
	auto it = objects_.find(id);
	return it == objects_.end() ? zt::errorMsg(zt::ERR_NOT_FOUND, "") : it->second;
}

zt::message ObjectListHandler::cmdSetObj(const zt::message& request, uint32_t id)
{
	auto it = objects_.find(id);
	if (it == objects_.end())
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	// Merged rather than replaced, so a request need carry only the fields it changes; the
	// notification still shows the whole object.
	it->second.merge(objectFields(request));
	notifyItem(it->second);
	return {};
}

zt::message ObjectListHandler::cmdAddObj(const zt::message& request)
{
	// Stops before the increment would reach BADID. The counter never goes back, so the id of a
	// removed object is not given to a new one.
	if (lastId_ == zt::BADID - 1)
		return zt::failedMsg("no more object ids");
	zt::message object = objectFields(request);
	object.insert(zt::OBJ_ID, ++lastId_);
	objects_[lastId_] = object;
	notifyItem(object);
	zt::message reply;
	reply.insert(zt::OBJ_ID, lastId_);
	return reply;
}

zt::message ObjectListHandler::cmdRemoveObj(const zt::message&, uint32_t id)
{
	if (!objects_.erase(id))
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	zt::message removed;
	removed.insert(zt::OBJ_ID, id);
	removed.insert(zt::OBJ_REMOVED, uint32_t(1));
	notifyItem(removed);
	return {};
}

ValuesHandler::ValuesHandler(std::string name) { values_.insert(zt::OBJ_NAME, std::move(name)); }

zt::message ValuesHandler::cmdGet(const zt::message&) { return values_; }

zt::message ValuesHandler::cmdSet(const zt::message& request)
{
	values_.merge(zt::withoutSystemFields(request));
	zt::message notification;
	notification.insert_vector(zt::OBJ_ITEMS, std::vector<zt::message>{values_});
	sendNotify(notification);
	return {};
}

}  // namespace talmord
