// A connection under a request channel that keeps what the channel sends and
// lets a test play the other side: answers as a peer on the bus would send
// them (broker-stamped), from the party asked or from anyone else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "server/link/msg_connection.h"

namespace wardex::test {

// The bus address of the peer a test plays on the far side of the connection.
inline constexpr uint32_t kPeer = 20;

class FakeConnection : public MsgConnection {
public:
	std::string logPrefix() const override { return "FakeConnection: "; }
	void send(zt::message msg) override { sent.push_back(std::move(msg)); }

	// The reply to request with fields, as the peer first in its SYS_TO (or
	// another connection, from) sends it.
	static zt::message answer(const zt::message& request, zt::message fields, uint32_t from = 0)
	{
		std::vector<uint32_t> to = request.get<std::vector<uint32_t>>(zt::SYS_TO);
		fields.insert(zt::SYS_IS_REPLY, true);
		fields.insert(zt::SYS_REQID, request.get<uint32_t>(zt::SYS_REQID));
		fields.insert(zt::SYS_COMMAND, request.get<uint32_t>(zt::SYS_COMMAND));
		fields.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{from ? from : to.empty() ? 0u : to.front()});
		fields.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
		return fields;
	}
	// Delivers the answer to the last request sent.
	void answerLast(zt::message fields, uint32_t from = 0) { deliver(answer(sent.back(), std::move(fields), from)); }

	std::vector<zt::message> sent;
};

}  // namespace wardex::test
