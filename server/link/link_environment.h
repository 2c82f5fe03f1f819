// What a management link asks of the server around it: the Server
// Configuration's intervals and default agent, a random source, and the way
// to a router through an agent (the agent look-up over the Devices map).
// The server gives the Devices map's; tests give their own.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/refobject.h"

class RequestChannel;
class TalLink;

// Where a management connection's traffic leaves the server.
struct AgentRoute {
	RequestChannel* channel = nullptr;  // none: failure says why
	std::string failure;
	ref<TalLink> agentLink;  // the agent router's own link; none for the server's channel
};

class LinkEnvironment {
public:
	virtual ~LinkEnvironment() = default;
	// Seconds between attempts; never 0 (the delays divide by it).
	virtual uint32_t connInterval() const = 0;
	// Seconds before a new attempt after a refused login.
	virtual uint32_t connIntervalAuthFailed() const = 0;
	// The agent of links whose own agent id is 0xffffffff.
	virtual uint32_t configAgentId() const = 0;
	virtual uint32_t random() = 0;
	// The route through agentId (0 or 0xffffffff: the server's own channel).
	virtual AgentRoute findAgentRoute(uint32_t agentId) = 0;
	// The name of device id, "" when there is none.
	virtual std::string deviceName(uint32_t id) const = 0;
};
