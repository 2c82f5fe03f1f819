// The registries of mirrors: the sender check, and a mirror per path.
#include "server/link/tal_handlers.h"

#include "platform/courier/errors.h"
#include "platform/courier/origin.h"
#include "server/link/mirror_records.h"

TalHandlers::TalHandlers(Kind kind, std::function<DeviceLinks*()> links) : kind_(kind), links_(std::move(links)) {}

TalHandlers::~TalHandlers() { mirrors_.clear(); }

void TalHandlers::handle(const zt::message& msg)
{
	if (msg.get<bool>(zt::SYS_IS_REPLY))
		return;
	if (!isAllowed(msg)) {
		// Refused as every other handler refuses: the sender hears it at once,
		// nothing (no mirror) is made for the path it named, and no line is
		// logged (a sender without rights would otherwise rewrite the log).
		if (msg.get<bool>(zt::SYS_WANTS_REPLY) && msg.get<uint32_t>(zt::SYS_COMMAND) != zt::CMD_NOTIFY)
			replyMessage(msg, zt::errorMsg(zt::ERR_NOT_PERMITTED, ""));
		return;
	}
	std::vector<uint32_t> path = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (path.empty()) {
		if (msg.get<bool>(zt::SYS_WANTS_REPLY))
			replyMessage(msg, zt::failedMsg("no path"));
		return;
	}
	if (TalHandler* m = mirror(path))
		m->handle(msg);
}

void TalHandlers::cmdDisconnected(const zt::Path& departed)
{
	for (auto& [path, mirror] : mirrors_)
		mirror->dropSubscribers(departed);
}

TalHandler* TalHandlers::find(const std::vector<uint32_t>& path) const
{
	auto it = mirrors_.find(path);
	return it == mirrors_.end() ? nullptr : it->second.get();
}

TalHandler* TalHandlers::mirror(const std::vector<uint32_t>& path)
{
	std::unique_ptr<TalHandler>& slot = mirrors_[path];
	if (!slot) {
		if (kind_ == Kind::Objects)
			slot = std::make_unique<ObjectMirror>(*this, path);
		else
			slot = std::make_unique<ValueMirror>(*this, path);
	}
	return slot.get();
}

TalHandler* TalHandlers::objectMirror(const std::vector<uint32_t>& path)
{
	if (kind_ == Kind::Objects)
		return mirror(path);
	return sibling_ ? sibling_->objectMirror(path) : nullptr;
}

void TalHandlers::retire(const std::vector<uint32_t>& path)
{
	auto it = mirrors_.find(path);
	if (it == mirrors_.end())
		return;
	std::shared_ptr<TalHandler> gone(std::move(it->second));
	mirrors_.erase(it);
	zt::getRunner()->post([gone] {});
}
