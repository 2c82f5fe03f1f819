// RequestChannel: the one way the server asks other parties on the bus (its
// host's router services, the probe agent, managed routers). It sits on one
// connection and routes what comes back to the request it answers (its reply
// table numbers the requests, times them out and matches the answers) or to a
// numbered listener. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object/refobject.h"
#include "platform/courier/message.h"
#include "platform/courier/reply_table.h"
#include "server/link/msg_connection.h"
#include "server/link/pending_request.h"

class RequestChannel : public RefObject {
public:
	using Callback = PendingRequest::Callback;

	static constexpr uint32_t kLastRequestId = 0xfffffffe;  // then ids start again at 1
	static constexpr uint32_t kFirstListenerNumber = 1001;
	static constexpr uint32_t kTickMs = 10;  // time-outs run in whole ticks

	// Becomes connection's receiver. Request ids follow lastRequestId.
	explicit RequestChannel(ref<MsgConnection> connection, uint32_t lastRequestId = 0);
	~RequestChannel() override;
	RequestChannel(const RequestChannel&) = delete;
	RequestChannel& operator=(const RequestChannel&) = delete;

	// Sends msg (SYS_TO and SYS_COMMAND set by the caller). Without a callback
	// it goes as it is and nothing is returned. With one it is numbered and
	// awaits its answer: the callback gets the answer, and after timeoutMs
	// (0: never; whole 10 ms ticks) an ERR_TIMEOUT error with an empty text.
	// After a time-out the request still takes a late answer, so the callback
	// may run twice: release the record when the time-out comes. The record
	// lives while held; dropping it cancels the request.
	[[nodiscard]] ref<PendingRequest> sendRequest(zt::message msg, Callback callback, uint32_t timeoutMs);

	// A listener under a fresh number (1001, 1002, ...): messages whose
	// SYS_TO starts with the number reach the callback, that element still
	// in place. Dropping the record ends the listener.
	[[nodiscard]] ref<PendingRequest> addListener(Callback callback);

	// Every message that arrives on the connection: an answer goes to its
	// request, a message for a listener to the listener; the rest is dropped.
	void dispatch(const zt::message& msg);

	MsgConnection* connection() const { return connection_.get(); }
	size_t pendingCount() const { return replies_->size(); }

private:
	ref<MsgConnection> connection_;
	// Records hold it weakly: those that outlive the channel find it gone.
	std::shared_ptr<zt::ReplyTable> replies_;
	PendingRequest::Table listeners_;  // by listener number
	uint32_t lastListenerNumber_ = kFirstListenerNumber - 1;
};
