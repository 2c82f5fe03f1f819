// zt::ReplyTable: the requests of one sender that await their replies, by
// request id. It hands out the ids, arms each request's time-out, gives a
// reply to the request it answers (only when it comes from the connection the
// request went to and is addressed to whoever asked), ends a request with a
// reply made here when it cannot get its own, and drops the requests of a
// requester that goes. The looper's bus requests and the server's request
// channel each keep one; how they send stays theirs. Runner thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/courier/flat_view.h"
#include "platform/courier/handler.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"

namespace zt {

// A reply made in this process for request id (command) that got none from
// its peer. It has no SYS_SOURCE, which tells it from an error a peer sent.
message localFailure(uint32_t id, uint32_t command, uint32_t code, const std::string& text);

// Whether msg is the reply to request id sent to the connection peer by the
// handler at replyTo: a reply, with that id, from that connection (or made in
// this process), and addressed to replyTo (or to nobody: made in this process).
// Anything else is late, someone else's, or forged.
bool answers(const message& msg, uint32_t id, uint32_t peer, const Path& replyTo);
// The same for a reply read where it lies, with the same verdict.
bool answers(const FlatView& msg, uint32_t id, uint32_t peer, const Path& replyTo);

class ReplyTable {
public:
	using Callback = std::function<void(const message& reply)>;

	// How one sender numbers its requests and times them out. Ids run from 1
	// to lastId, then start again at 1; an id still awaited is skipped, so a
	// reply never reaches a request it was not for.
	struct Scheme {
		uint32_t lastId;
		// False: a timed-out request still waits and takes a late reply, so
		// its callback may run twice.
		bool timeOutEnds;
		std::string timeOutText;  // of the ERR_TIMEOUT reply made here
	};

	// Who sent a request and where its reply comes from.
	struct Request {
		const void* requester;  // forget(requester) drops the request
		uint32_t peer;          // connection the request went to: its reply comes from there
		Path replyTo;           // where the reply is addressed in this process
		uint32_t command;
	};

	// Time-outs run on runner (nullptr: the process runner). Ids follow lastIssued.
	explicit ReplyTable(Scheme scheme, ThinRunner* runner = nullptr, uint32_t lastIssued = 0);
	ReplyTable(const ReplyTable&) = delete;
	ReplyTable& operator=(const ReplyTable&) = delete;

	// The id for the next request.
	uint32_t nextId();
	// Awaits the reply to request id (from nextId()): callback gets it, or a
	// local ERR_TIMEOUT failure after timeoutMs (none: never).
	void await(uint32_t id, Request request, Callback callback, std::optional<uint32_t> timeoutMs);
	// Hands msg to the request it answers, which ends; false when it answers
	// none of them.
	bool take(const message& msg);
	// Ends request id with a local failure instead of its reply.
	void fail(uint32_t id, uint32_t code, const std::string& text);
	// Drops every request of requester: no callback of them runs any more.
	void forget(const void* requester);
	// Drops request id when requester awaits it; for a requester of one
	// request, which then costs no walk of every request awaited.
	void forget(uint32_t id, const void* requester);

	bool awaits(uint32_t id, const void* requester) const;
	// The ids of the requests awaiting their replies.
	std::vector<uint32_t> ids() const;
	size_t size() const { return pending_.size(); }

private:
	struct Entry {
		Request request;
		Callback callback;
		std::unique_ptr<Timer> timeout;
	};
	void timedOut(uint32_t id);

	Scheme scheme_;
	ThinRunner* runner_;
	uint32_t lastIssued_;
	std::map<uint32_t, Entry> pending_;
};

}  // namespace zt
