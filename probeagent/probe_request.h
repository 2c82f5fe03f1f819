// The base of every running agent request: where its answer goes, its
// time-out and the one reply it sends (success, failure or time-out). It keeps
// the reply's route, not the request: a copy of every request was a good share
// of the agent's work per probe. The reply is written only when the request
// answers, flattened straight into a buffer the host lends to every request
// in turn: no message is built of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/courier/flat_writer.h"
#include "platform/courier/message.h"
#include "platform/courier/reply_route.h"
#include "platform/courier/runner.h"
#include "platform/kitbag/client_account.h"
#include "probeagent/request_text.h"

namespace probeagent {

class ProbeRequest;

// What a request needs of the agent that runs it.
class RequestHost {
public:
	virtual ~RequestHost() = default;
	virtual zt::ThinRunner& runner() = 0;
	// Starts an answer in the host's reply buffer (the same for every answer,
	// so that its room, once grown, serves them all): the request writes its
	// own fields, then sends it with answer(). In use until answer().
	virtual zt::FlatWriter startAnswer() = 0;
	// Ends reply with the route's fields (and the error of code and text
	// unless code is 0) and sends it, when its requester waits for it.
	virtual void answer(zt::ReplyRoute route, zt::FlatWriter& reply, uint32_t code, std::string_view text) = 0;
	// The request has answered; the host destroys it at the loop's next turn,
	// so that nothing is freed under a callback still running.
	virtual void retire(ProbeRequest* request) = 0;
};

class ProbeRequest {
public:
	// route: where the answer goes; fields: the agent's own fields of the request.
	ProbeRequest(RequestHost& host, zt::ReplyRoute route, const AgentFields& fields);
	virtual ~ProbeRequest();
	ProbeRequest(const ProbeRequest&) = delete;
	ProbeRequest& operator=(const ProbeRequest&) = delete;

	// Arms the time-out: AGENT_TIMEOUT ms (default 10000, at most maxMs); then the request answers ERR_TIMEOUT "timeout"
	// (no elapsed time).
	void armTimeout(uint32_t maxMs);
	// Whether the time-out is armed and will end the request within ms.
	bool endsWithin(std::chrono::milliseconds ms) const
	{
		return timeout_.isActive() && std::chrono::milliseconds(armedMs_) <= ms;
	}
	// Answers success: the request's result fields (addResult) and AGENT_ELAPSED.
	void succeed();
	// Answers a failed reply with the text and AGENT_ELAPSED.
	void fail(const std::string& text);
	// Ends the request without an answer: its requester has gone.
	void cancel();
	// True once the request has answered; later events must do nothing.
	bool finished() const { return finished_; }

	// Where the answer goes (its requester, empty once answered).
	const zt::ReplyRoute& route() const { return route_; }
	RequestHost& host() { return host_; }
	// Milliseconds since the request was made, on the monotonic clock.
	uint32_t elapsedMs() const;
	// The charge of what the request holds against its requester's and
	// user's account; freed as the request answers or is cancelled.
	void holdCharge(zt::ClientAccount::Ticket charge) { charge_ = std::move(charge); }
	// The request's place in its host's table, kept by the host.
	size_t place() const { return place_; }
	void setPlace(size_t place) { place_ = place; }

protected:
	// Lets go of sockets, ids and table entries at once when the request
	// answers (its memory goes a turn later). Must be safe to call twice.
	virtual void release() {}
	// Writes the fields of a successful answer to reply, in ascending key
	// order and above AGENT_ELAPSED (none by default).
	virtual void addResult(zt::FlatWriter& /*reply*/) {}

private:
	// Answers an error of code with text, and AGENT_ELAPSED unless it is a time-out.
	void finishWithError(uint32_t code, const std::string& text);
	// Sends reply (begun in the host's reply buffer) and retires the request.
	void finish(zt::FlatWriter& reply, uint32_t code, std::string_view text);
	// Marks the request finished and lets go of what it holds.
	void end();

	RequestHost& host_;
	uint64_t startMs_;  // monotonic ms when the request was made
	zt::Timer timeout_;
	uint32_t timeoutMs_;  // AGENT_TIMEOUT of the request
	uint32_t armedMs_ = 0;
	zt::ReplyRoute route_;
	zt::ClientAccount::Ticket charge_;
	size_t place_ = 0;
	bool finished_ = false;
};

}  // namespace probeagent
