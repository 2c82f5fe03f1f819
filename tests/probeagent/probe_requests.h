// Probe requests as the server writes them: the send-and-expect stages of a
// TCP or UDP probe towards a loopback port, shared by the in-process and the
// bus-level tests of the agent.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/courier/message.h"
#include "platform/wire/probe_agent_wire.h"

namespace probeagent::test {

const zt::Be32 kLoopback{htonl(INADDR_LOOPBACK)};

// Each stage a text to send and a pattern to wait for (either may be empty).
struct Script {
	bool receiveFirst = false;
	bool connectOnly = false;
	std::vector<std::pair<std::string, std::string>> stages;

	Script& stage(std::string send, std::string expect)
	{
		stages.emplace_back(std::move(send), std::move(expect));
		return *this;
	}
	Script& receivingFirst()
	{
		receiveFirst = true;
		return *this;
	}
	Script& connectingOnly()
	{
		connectOnly = true;
		return *this;
	}
};

inline zt::message probeRequest(uint16_t port, const Script& s, uint32_t timeoutMs = 5000)
{
	zt::message m;
	m.insert(AGENT_TIMEOUT, timeoutMs);
	m.insert(AGENT_ADDRESS, kLoopback);
	m.insert(AGENT_PORT, uint32_t(port));
	if (s.receiveFirst)
		m.insert(AGENT_RECEIVE_FIRST, true);
	if (s.connectOnly)
		m.insert(AGENT_CONNECT_ONLY, true);
	// Stage i sends key 7 + 2i and waits for key 8 + 2i.
	for (uint32_t i = 0; i < s.stages.size(); i++) {
		if (!s.stages[i].first.empty())
			m.insert(AGENT_SEND1 + 2 * i, s.stages[i].first);
		if (!s.stages[i].second.empty())
			m.insert(AGENT_EXPECT1 + 2 * i, s.stages[i].second);
	}
	return m;
}

}  // namespace probeagent::test
