// Numbering requests, their time-outs, and routing what comes back.
#include "server/link/request_channel.h"

#include <chrono>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/origin.h"

RequestChannel::RequestChannel(ref<MsgConnection> connection, uint32_t lastRequestId)
	: connection_(std::move(connection)), lastRequestId_(lastRequestId)
{
	connection_->setReceiver([this](const zt::message& msg) { dispatch(msg); });
}

RequestChannel::~RequestChannel()
{
	// Records held elsewhere outlive the channel, unlinked. Nothing can answer
	// them any more, so their callbacks (which may hold the record's own
	// holder) and time-outs go now.
	for (auto* table : {&pending_, &listeners_})
		while (!table->empty()) {
			ref<PendingRequest> record(table->begin()->second);
			record->unlink();
			record->timeout_.reset();
			record->callback_ = nullptr;
		}
	connection_->setReceiver(nullptr);
}

uint32_t RequestChannel::nextRequestId()
{
	// An id still waiting after a full turn (a request held for ever) is
	// skipped, so that an answer never reaches a request it was not for.
	do {
		lastRequestId_ = lastRequestId_ >= kLastRequestId ? 1 : lastRequestId_ + 1;
	} while (pending_.count(lastRequestId_));
	return lastRequestId_;
}

ref<PendingRequest> RequestChannel::sendRequest(zt::message msg, Callback callback, uint32_t timeoutMs)
{
	if (!callback) {
		connection_->send(std::move(msg));
		return {};
	}
	ref<PendingRequest> record = new PendingRequest(nextRequestId(), std::move(callback));
	msg.insert(zt::SYS_REQID, record->key());
	msg.insert(zt::SYS_WANTS_REPLY, true);
	record->peer_ = connection_->answeringPeer(msg);
	record->link(pending_);
	if (timeoutMs) {
		PendingRequest* waiting = record.get();
		// The record stays pending: a late answer still reaches it.
		record->timeout_ = std::make_unique<zt::Timer>(
			[waiting] { waiting->deliver(zt::errorMsg(zt::ERR_TIMEOUT, "")); });
		record->timeout_->start(std::chrono::milliseconds(timeoutMs / kTickMs * kTickMs));
	}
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
	std::vector<uint32_t> to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	// An answer to this channel's own request ends here; one that goes on to
	// a listener belongs to whoever sent through that listener, whose ids
	// are its own and may equal one of ours.
	if (msg.get<bool>(zt::SYS_IS_REPLY) && to.empty()) {
		auto it = pending_.find(msg.get<uint32_t>(zt::SYS_REQID, zt::BADID));
		// Only the party asked can answer: an answer with a guessed id from
		// anyone else is forged and changes nothing.
		if (it != pending_.end() && zt::fromConnection(msg, it->second->peer_)) {
			ref<PendingRequest> record = it->second;
			record->unlink();
			record->timeout_.reset();
			record->deliver(msg);
			return;
		}
	}
	if (to.empty())
		return;
	auto it = listeners_.find(to.front());
	if (it != listeners_.end()) {
		ref<PendingRequest> listener = it->second;
		listener->deliver(msg);
	}
}
