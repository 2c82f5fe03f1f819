// The root map's in-process forwarding: the commands of actions, batches,
// undo, redo and paste run here without going through the bus, each with the
// identity of the client that asked for them.
#include "base/object/check.h"
#include "common/maps/handlers.h"
#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"

namespace {

// Who sent a message, as the broker stamped it, and where replies go.
constexpr uint32_t kSenderFields[] = {zt::SYS_SOURCE, zt::SYS_USER, zt::SYS_PERMISSIONS, zt::SYS_SENDER_ADDR};

// command as the requester's own: whatever sender a queued or recorded
// command claims is dropped and the requester's stamps put in its place, so
// a command never runs with more rights than the client that set it going.
// It awaits no reply of its own.
zt::message asRequester(zt::message command, const zt::message& requester)
{
	for (uint32_t key : kSenderFields)
		command.remove(key);
	command.remove(zt::SYS_WANTS_REPLY);
	command.remove(zt::SYS_REQID);
	command.remove(zt::SYS_IS_REPLY);
	if (requester.has(zt::SYS_SOURCE))
		command.insert_vector(zt::SYS_SOURCE, requester.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
	if (requester.has(zt::SYS_USER))
		command.insert(zt::SYS_USER, requester.get<std::string>(zt::SYS_USER));
	if (requester.has(zt::SYS_PERMISSIONS))
		command.insert(zt::SYS_PERMISSIONS, requester.get<uint32_t>(zt::SYS_PERMISSIONS));
	if (requester.has(zt::SYS_SENDER_ADDR))
		command.insert(zt::SYS_SENDER_ADDR, requester.get<zt::Addr6>(zt::SYS_SENDER_ADDR));
	return command;
}

}  // namespace

zt::message Handlers::forward(zt::message command, const zt::message& requester)
{
	command = asRequester(std::move(command), requester);
	auto to = command.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (to.size() < 2 || to[0] != SERVER_NUMBER) {
		zt::logInfo({}, objectPrefix(this) + "forward bad SYS_TO: " + command.dump2());
		return zt::failedMsg("bad SYS_TO");
	}
	if (AMsgMap* map = find(to[1])) {
		// The root's own commands are never forwarded: a batch cannot hold an
		// undo, another batch, or a change of the list of maps.
		uint32_t cmd = map == this ? zt::BADID : command.get<uint32_t>(zt::SYS_COMMAND);
		// The map's own rules for who may call the command, as on the bus.
		if (!map->isAllowed(command))
			return zt::errorMsg(zt::ERR_NOT_PERMITTED, "not permitted");
		command.remove(zt::SYS_TO);
		uint32_t id = command.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		switch (cmd) {
		case zt::CMD_SETOBJ:
			return map->cmdSetObj(command, id);
		case zt::CMD_ADDOBJ:
			return map->cmdAddObj(command);
		case zt::CMD_REMOVEOBJ:
			return map->cmdRemoveObj(command, id);
		case zt::CMD_MOVEOBJ:
			return map->cmdMoveObj(command, id);
		default:
			zt::logInfo({}, objectPrefix(this) + "cannot forward " + command.dump2());
			return zt::failedMsg("cannot forward " + std::to_string(command.get<uint32_t>(zt::SYS_COMMAND)) + " cmd");
		}
	}
	// Another local handler: delivered as from the bus, where its own policy check runs.
	if (mapLooper_) {
		command.insert_vector(zt::SYS_TO, std::vector<uint32_t>(to.begin() + 1, to.end()));
		mapLooper_->dispatch(std::move(command));
	}
	return {};
}
