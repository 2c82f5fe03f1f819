// Sending requests over the connection, and routing what comes back.
#include "server/link/request_channel.h"

#include <optional>

#include "platform/courier/keys.h"

RequestChannel::RequestChannel(ref<MsgConnection> connection, uint32_t lastRequestId)
	: connection_(std::move(connection)),
	  replies_(
		  std::make_shared<zt::ReplyTable>(zt::ReplyTable::Scheme{kLastRequestId, false, ""}, nullptr, lastRequestId))
{
	connection_->setReceiver([this](const zt::message& msg) { dispatch(msg); });
}

RequestChannel::~RequestChannel()
{
	// Records held elsewhere outlive the channel, unlinked. Nothing can answer
	// them any more, so their callbacks (which may hold the record's own
	// holder) and time-outs go now, with the reply table.
	replies_.reset();
	while (!listeners_.empty()) {
		ref<PendingRequest> record(listeners_.begin()->second);
		record->unlink();
		record->callback_ = nullptr;
	}
	connection_->setReceiver(nullptr);
}

ref<PendingRequest> RequestChannel::sendRequest(zt::message msg, Callback callback, uint32_t timeoutMs)
{
	if (!callback) {
		connection_->send(std::move(msg));
		return {};
	}
	uint32_t id = replies_->nextId();
	ref<PendingRequest> record = new PendingRequest(id, replies_, timeoutMs != 0);
	msg.insert(zt::SYS_REQID, id);
	msg.insert(zt::SYS_WANTS_REPLY, true);
	// Answers come back to the channel with no path left; a timed-out request
	// still takes a late answer.
	zt::ReplyTable::Request request{record.get(), connection_->answeringPeer(msg), {},
		msg.get<uint32_t>(zt::SYS_COMMAND)};
	replies_->await(id, std::move(request), std::move(callback),
		timeoutMs ? std::optional<uint32_t>(timeoutMs / kTickMs * kTickMs) : std::nullopt);
	connection_->send(std::move(msg));
	return record;
}

ref<PendingRequest> RequestChannel::addListener(Callback callback)
{
	ref<PendingRequest> record = new PendingRequest(++lastListenerNumber_, std::move(callback));
	record->link(listeners_);
	return record;
}

void RequestChannel::dispatch(const zt::message& msg)
{
	// An answer to this channel's own request ends here. Only the party asked
	// can answer: one with a guessed id from anyone else is forged and
	// changes nothing. One that goes on to a listener belongs to whoever sent
	// through that listener, whose ids are its own and may equal one of ours.
	if (replies_->take(msg))
		return;
	std::vector<uint32_t> to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (to.empty())
		return;
	auto it = listeners_.find(to.front());
	if (it != listeners_.end()) {
		ref<PendingRequest> listener = it->second;
		listener->deliver(msg);
	}
}
