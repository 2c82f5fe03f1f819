// ReplyRoute: where the reply to a bus request goes and what it carries back,
// taken from the request. A handler that answers later keeps this instead of
// the whole request.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/courier/flat_view.h"
#include "platform/courier/flat_writer.h"
#include "platform/courier/message.h"

namespace zt {

struct ReplyRoute {
	std::vector<uint32_t> to;  // the requester (the request's SYS_SOURCE)
	uint32_t requestId = 0;
	uint32_t command = 0;
	std::optional<uint32_t> via;  // the request's BUS_VIA
	bool wanted = false;          // the requester waits for the reply (SYS_WANTS_REPLY)

	static ReplyRoute of(const message& request);
	// The same of a request read in place, with the same readings.
	static ReplyRoute of(const FlatView& request);
	// Makes reply the answer by this route from the handler at path from:
	// SYS_TO the requester, request id and command carried back.
	void address(message& reply, std::vector<uint32_t> from) &&;
	// Writes the route's fields of that answer, and the error of code and
	// text unless code is 0: the last fields of a reply whose own (of lower
	// keys) are written already. The same bytes as address() gives a reply
	// holding errorMsg(code, text).
	void writeReply(FlatWriter& reply, const std::vector<uint32_t>& from, uint32_t code = 0,
		std::string_view text = {}) const;
};

}  // namespace zt
