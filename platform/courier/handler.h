// zt::Handler: a numbered receiver of bus messages on a looper. It checks each
// request against its access policies, dispatches it by command to the cmd*
// operations, keeps its subscribers and answers the sender. Handlers live on
// their looper's thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "platform/courier/subscribers.h"

namespace zt {

class Looper;

// Whether path is prefix or lies under it.
inline bool pathStartsWith(const Path& path, const Path& prefix)
{
	return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Access policies of one handler: which permission bits a command needs.
// A command with a policy is allowed when the sender's bits share a bit with
// it. Commands without one: reads (get, get-all, get values, count, subscribe,
// unsubscribe, keep-alive) need 64, shutdown needs 640, everything else 128.
class policies {
public:
	void set_policy(uint32_t command, uint32_t bits) { table_[command] = bits; }
	uint32_t required(uint32_t command) const;
	bool is_allowed(const message& request) const;
	// Whether a sender of the permission bits may give the command.
	bool allows(uint32_t senderBits, uint32_t command) const { return (senderBits & required(command)) != 0; }
	const std::map<uint32_t, uint32_t>& table() const { return table_; }

private:
	std::map<uint32_t, uint32_t> table_;
};

class Handler {
public:
	using ReplyCallback = std::function<void(const message& reply)>;

	Handler();
	virtual ~Handler();
	Handler(const Handler&) = delete;
	Handler& operator=(const Handler&) = delete;

	// Entry of every message that reaches this handler: replies go to
	// handleReply, notifications to handleNotify, requests through the policy
	// check to handleCmd (or handleBrkpath when addressed further down), and the
	// result is sent back when the sender awaits a reply.
	virtual void handle(const message& msg);
	// Dispatch of a request by its command.
	virtual message handleCmd(const message& request);
	virtual void handleReply(const message&) {}
	virtual void handleNotify(const message&) {}
	// A request whose path goes on below this handler (SYS_TO still holds elements).
	virtual message handleBrkpath(const message& request);

	// --- command operations; each default ends in cmdUnknown ---
	virtual message cmdGetObj(const message& request, uint32_t id);
	virtual message cmdSetObj(const message& request, uint32_t id);
	// start: OBJ_CONTINUE of the request, BADID when absent; count: OBJ_LIMIT, 0 when absent.
	virtual message cmdGetAll(const message& request, uint32_t start, uint32_t count);
	virtual message cmdAddObj(const message& request);
	virtual message cmdRemoveObj(const message& request, uint32_t id);
	virtual message cmdMoveObj(const message& request, uint32_t id);
	virtual message cmdGet(const message& request);
	virtual message cmdSet(const message& request);
	virtual message cmdGetCount(const message& request);  // OBJ_COUNT = objectCount()
	virtual message cmdGetPolicies(const message& request);
	virtual message cmdReset(const message& request);
	virtual message cmdShutdown(const message& request);
	virtual message cmdUnknown(const message& request, uint32_t command);
	// A peer went away (its path, first element its connection number).
	// Subscriptions of that peer are already dropped when this runs.
	virtual void cmdDisconnected(const Path&) {}

	// The per-object query: a message describing object id.
	virtual message getObject(uint32_t id);
	// Number of objects, NO_COUNT when the handler has no count.
	virtual uint32_t objectCount() { return NO_COUNT; }
	// Every accepted subscribe, with its request; a path already subscribed
	// is told again (its request may carry other rights).
	virtual void listenerAdded(const Path&, const message& /*request*/) {}
	virtual void listenerRemoved(const Path&) {}
	virtual bool isAllowed(const message& request) { return policies_.is_allowed(request); }

	// --- sending ---
	// Answers request: SYS_TO = its sender, request id and command carried back.
	void replyMessage(const message& request, message reply);
	void replyError(const message& request, uint32_t code, const std::string& text);
	// Sends msg (SYS_TO must hold the absolute destination path) with this
	// handler as the sender. With a callback the sender awaits a reply: the
	// callback runs once with the reply, or with an ERR_TIMEOUT error after
	// timeoutMs (0: no time-out). Returns the request id.
	uint32_t sendMessage(message msg, ReplyCallback callback = {}, uint32_t timeoutMs = 0);
	// Sends msg, a request that this handler numbered itself (its SYS_REQID
	// and SYS_WANTS_REPLY stay as the caller set them), with this handler as
	// the sender, or a path below it that msg names as SYS_SOURCE. The looper
	// keeps no record of it: the reply reaches this handler's handle() only
	// when the handler matchesOwnReplies().
	void sendNumberedRequest(message msg);
	// True for a handler that matches replies to its own requests: replies
	// from peers that no request of the looper awaits reach its handle(), and
	// it checks their sender itself.
	virtual bool matchesOwnReplies() const { return false; }
	// Sends msg (command CMD_NOTIFY unless it has one) to every subscriber,
	// one copy per connection (sendOncePerConnection).
	void sendNotify(const message& msg);
	// Synchronous request: waits at most timeoutMs for the reply, serving
	// nothing else meanwhile (other messages run after it returns).
	message exchangeMessage(message request, uint32_t timeoutMs);

	// A handleCmd result meaning "the reply is sent later with replyMessage".
	static message noReply();
	static bool isNoReply(const message& reply);

	// --- state ---
	uint32_t number() const { return number_; }
	Looper* looper() const { return looper_; }
	// This handler's path inside its process ([number], or [] for the looper).
	Path path() const;
	policies& getPolicies() { return policies_; }
	// Every subscriber path, those of one connection together.
	std::vector<Path> listeners() const { return listeners_.all(); }
	bool hasListeners() const { return !listeners_.empty(); }
	// Drops every subscriber whose path starts with departed; true if any.
	bool dropListeners(const Path& departed);

protected:
	policies policies_;

private:
	friend class Looper;
	message subscribe(const message& request);
	message unsubscribe(const message& request);

	Looper* looper_ = nullptr;
	uint32_t number_ = 0;
	Subscribers listeners_;
};

// How many elements of a path its text shows at most.
constexpr size_t kPathTextElements = 16;
// The text of a path, "103,15". A longer path shows its first maxElements and
// then "...": error texts echo paths a client chose, and a reply must stay far
// below the frame limit whatever the client sent.
std::string pathText(const Path& path, size_t maxElements = kPathTextElements);
// A message without its routing and identity fields (keys 0xff0000-0xffffff).
message withoutSystemFields(const message& msg);

}  // namespace zt
