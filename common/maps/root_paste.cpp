// Pasting a batch of copied objects: their add commands are replayed with new
// ids, references between the pasted objects follow the new ids, and a name
// that is taken gets a number ("router" becomes "router-2", then "router-3").
#include <map>

#include "base/object/check.h"
#include "base/object/interface.h"
#include "common/maps/handlers.h"
#include "common/msgmap/map_rules.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"

namespace {

// Maps whose pasted objects join the context object, and the field naming it.
struct ContextField {
	uint32_t mapNumber;
	const char* field;
};
constexpr ContextField kContextFields[] = {{74, "mapID"}, {76, "listID"}, {75, "chartID"}};

// The object-id fields of object, in field order.
std::vector<uint32_t*> idFields(BaseObject* object)
{
	std::vector<uint32_t*> fields;
	for (const ref<ObjectProperty>& property : object->getInterface()->properties())
		if (property->type == PROP_ID && property->kind == MsgKind::U32)
			fields.push_back(static_cast<uint32_t*>(property->valueIn(object)));
	return fields;
}

uint32_t targetMap(const zt::message& command)
{
	auto to = command.get<std::vector<uint32_t>>(zt::SYS_TO);
	return to.size() == 2 ? to[1] : zt::BADID;
}

}  // namespace

// "router" -> "router-2", "router-2" -> "router-3", "my-router" -> "my-router-0".
std::string nextPasteName(const std::string& name)
{
	size_t dash = name.rfind('-');
	if (dash == std::string::npos)
		return name + "-2";
	std::string tail = name.substr(dash + 1);
	size_t digits = 0;
	uint64_t number = 0;
	while (digits < tail.size() && digits < 9 && tail[digits] >= '0' && tail[digits] <= '9')
		number = number * 10 + uint64_t(tail[digits++] - '0');
	if (digits == 0)
		return name + "-0";
	return name.substr(0, dash) + "-" + std::to_string(number + 1);
}

zt::message Handlers::paste(const std::list<zt::message>& commands, uint32_t contextId, const zt::message& requester)
{
	zt::logDebug({},
		objectPrefix(this) + "paste cmds:" + std::to_string(commands.size()) +
			" contextID:" + std::to_string(contextId));
	// Only objects are pasted: a batch holding anything else is refused before any of it runs.
	for (const zt::message& queued : commands)
		if (queued.get<uint32_t>(zt::SYS_COMMAND, zt::CMD_ADDOBJ) != zt::CMD_ADDOBJ)
			return zt::failedMsg("only add commands can be pasted");
	std::map<uint32_t, uint32_t> newIds;
	for (const zt::message& queued : commands) {
		AMsgMap* map = find(targetMap(queued));
		ref<BaseObject> object(map && map != this ? map->newObject() : nullptr);
		if (!object)
			continue;
		object->load(queued, MASK_CLIENT);
		if (contextId != zt::BADID)
			for (const ContextField& context : kContextFields)
				if (context.mapNumber == map->id)
					if (const ObjectProperty* p = object->getInterface()->findProperty(context.field))
						*static_cast<uint32_t*>(p->valueIn(object.get())) = contextId;
		uint32_t oldId = queued.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		std::vector<uint32_t> remembered;
		for (uint32_t* field : idFields(object.get())) {
			remembered.push_back(*field);
			if (auto mapped = newIds.find(*field); mapped != newIds.end())
				*field = mapped->second;
		}
		object->id = zt::BADID;

		zt::message add;
		object->save(add, MASK_CLIENT);
		add.remove(zt::OBJ_ID);
		add.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVER_NUMBER, map->id});
		add.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
		zt::message reply = forward(add, requester);
		if (zt::isError(reply) && zt::getErrorText(reply).find(kDuplicateNameText) != std::string::npos) {
			std::string name = add.get<std::string>(zt::OBJ_NAME);
			do
				name = nextPasteName(name);
			while (map->findByName(name));
			add.insert(zt::OBJ_NAME, name);
			reply = forward(add, requester);
		}
		if (zt::isError(reply)) {
			zt::logDebug({}, objectPrefix(this) + "paste err: " + zt::getErrorText(reply));
			return reply;
		}
		uint32_t newId = reply.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		if (oldId != zt::BADID)
			newIds[oldId] = newId;
		// Objects the add hooks made or changed are referred to by their new ids too.
		if (BaseObject* added = map->find(newId)) {
			std::vector<uint32_t*> now = idFields(added);
			for (size_t i = 0; i < now.size() && i < remembered.size(); i++)
				if (remembered[i] != zt::BADID && *now[i] != zt::BADID && remembered[i] != *now[i])
					newIds[remembered[i]] = *now[i];
		}
	}
	return {};
}
