// The server's request channel: requests the server sends on the bus go out
// through the reply inbox (handler 7), and each reply, error or time-out
// reaches exactly one callback on the main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "base/object/refobject.h"
#include "platform/courier/handler.h"

constexpr uint32_t HANDLER_REPLIES = 7;

// Handler 7: the sender of the server's own requests; their replies are
// matched to the requests by the looper.
class ReplyInbox : public zt::Handler {};

class RequestChannel : public RefObject {
public:
	using Callback = zt::Handler::ReplyCallback;
	explicit RequestChannel(ReplyInbox& inbox) : inbox_(inbox) {}

	// Sends command with fields to path; callback gets the reply or an
	// ERR_TIMEOUT error after timeoutMs (0: none). Returns the request id.
	uint32_t request(const zt::Path& path, uint32_t command, zt::message fields, Callback callback, uint32_t timeoutMs);
	ReplyInbox& inbox() { return inbox_; }

private:
	ReplyInbox& inbox_;
};
