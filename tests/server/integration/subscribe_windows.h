// A client's subscribes sent a window at a time against a running wardex, as
// a client that makes up subscription after subscription would: how many
// were taken and refused, and the last refusal's text.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "tests/support/bus_peer.h"

namespace wardex::test {

struct SubscribeTally {
	uint32_t accepted = 0;
	uint32_t refused = 0;
	std::string refusal;  // the last
};

// Sends count subscribes made by make(n) (n from 1; it sets all but the
// command, the wish for a reply and the request id), window of them before
// their replies are read (notifications between them are skipped). After
// each window, between(its index from 0) must hold, as root's keep-alive
// answered. A send, a reply or between() that fails fails the test and ends
// the storm with what was counted.
inline SubscribeTally subscribeInWindows(BusPeer& reader, uint32_t count, uint32_t window,
	const std::function<zt::message(uint32_t n)>& make, const std::function<bool(uint32_t window)>& between)
{
	using namespace std::chrono_literals;
	SubscribeTally tally;
	for (uint32_t first = 1, index = 0; first <= count; first += window, index++) {
		for (uint32_t n = first; n < first + window; n++) {
			zt::message subscribe = make(n);
			subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
			subscribe.insert(zt::SYS_WANTS_REPLY, true);
			subscribe.insert(zt::SYS_REQID, n);
			if (!reader.send(subscribe, 10s)) {
				ADD_FAILURE() << "subscribe " << n << ": " << reader.error();
				return tally;
			}
		}
		for (uint32_t replies = 0; replies < window;) {
			std::optional<zt::message> m = reader.receive(30s);
			if (!m) {
				ADD_FAILURE() << "after " << tally.accepted + tally.refused << " replies: " << reader.error();
				return tally;
			}
			if (!m->get<bool>(zt::SYS_IS_REPLY))
				continue;
			replies++;
			if (!zt::isError(*m)) {
				tally.accepted++;
			} else {
				tally.refused++;
				tally.refusal = zt::getErrorText(*m);
			}
		}
		if (!between(index)) {
			ADD_FAILURE() << "after " << tally.accepted + tally.refused << " subscribes";
			return tally;
		}
	}
	return tally;
}

}  // namespace wardex::test
