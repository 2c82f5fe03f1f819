// The base of every running agent request: where its answer goes, its
// time-out and the one reply it sends (success, failure or time-out). It keeps
// the reply's route, not the request: a copy of every request was a good share
// of the agent's work per probe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/message.h"
#include "platform/courier/reply_route.h"
#include "platform/courier/runner.h"

namespace probeagent {

class ProbeRequest;

// What a request needs of the agent that runs it.
class RequestHost {
public:
	virtual ~RequestHost() = default;
	virtual zt::ThinRunner& runner() = 0;
	// Sends reply by the route of its request.
	virtual void answer(zt::ReplyRoute route, zt::message reply) = 0;
	// The request has answered; the host destroys it at the loop's next turn,
	// so that nothing is freed under a callback still running.
	virtual void retire(ProbeRequest* request) = 0;
};

class ProbeRequest {
public:
	ProbeRequest(RequestHost& host, const zt::message& request);
	virtual ~ProbeRequest();
	ProbeRequest(const ProbeRequest&) = delete;
	ProbeRequest& operator=(const ProbeRequest&) = delete;

	// Arms the time-out: AGENT_TIMEOUT ms (default 10000, at most maxMs); then the request answers ERR_TIMEOUT "timeout"
	// (no elapsed time).
	void armTimeout(uint32_t maxMs);
	// Answers the reply under construction with AGENT_ELAPSED added.
	void succeed();
	// Answers a failed reply with the text and AGENT_ELAPSED.
	void fail(const std::string& text);
	// Ends the request without an answer: its requester has gone.
	void cancel();
	// True once the request has answered; later events must do nothing.
	bool finished() const { return finished_; }

	// Where the answer goes (its requester, empty once answered).
	const zt::ReplyRoute& route() const { return route_; }
	zt::message& reply() { return reply_; }
	RequestHost& host() { return host_; }
	// Milliseconds since the request was made, on the monotonic clock.
	uint32_t elapsedMs() const;

protected:
	// Lets go of sockets, ids and table entries at once when the request
	// answers (its memory goes a turn later). Must be safe to call twice.
	virtual void release() {}

private:
	static constexpr size_t kReplyFields = 12;
	void finish(zt::message reply);
	// Marks the request finished and lets go of what it holds.
	void end();

	RequestHost& host_;
	uint64_t startMs_;  // monotonic ms when the request was made
	zt::Timer timeout_;
	uint32_t timeoutMs_;  // AGENT_TIMEOUT of the request
	zt::ReplyRoute route_;
	zt::message reply_;  // the success reply under construction
	bool finished_ = false;
};

}  // namespace probeagent
