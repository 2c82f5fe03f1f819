// Numbering requests, their time-outs, and matching replies to them.
#include "platform/courier/reply_table.h"

#include <chrono>
#include <iterator>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/origin.h"

namespace zt {

message localFailure(uint32_t id, uint32_t command, uint32_t code, const std::string& text)
{
	message m = errorMsg(code, text);
	m.insert(SYS_REQID, id);
	m.insert(SYS_COMMAND, command);
	m.insert(SYS_IS_REPLY, true);
	return m;
}

bool answers(const message& msg, uint32_t id, uint32_t peer, const Path& replyTo)
{
	if (!msg.get<bool>(SYS_IS_REPLY) || msg.get<uint32_t>(SYS_REQID) != id || !fromConnection(msg, peer))
		return false;
	Path to = msg.get<std::vector<uint32_t>>(SYS_TO);
	return to.empty() || to == replyTo;
}

bool answers(const FlatView& msg, uint32_t id, uint32_t peer, const Path& replyTo)
{
	if (!msg.getBool(SYS_IS_REPLY) || msg.getU32(SYS_REQID) != id)
		return false;
	// From a peer (the broker stamped it), it must come from the connection asked.
	if (msg.has(SYS_PERMISSIONS)) {
		Path source = msg.getU32Array(SYS_SOURCE);
		if (source.empty() || source.front() != peer)
			return false;
	}
	Path to = msg.getU32Array(SYS_TO);
	return to.empty() || to == replyTo;
}

ReplyTable::ReplyTable(Scheme scheme, ThinRunner* runner, uint32_t lastIssued)
	: scheme_(std::move(scheme)), runner_(runner), lastIssued_(lastIssued)
{
}

uint32_t ReplyTable::nextId()
{
	// 0 is never an id: a message without SYS_REQID reads as 0.
	do {
		lastIssued_ = lastIssued_ >= scheme_.lastId ? 1 : lastIssued_ + 1;
	} while (pending_.count(lastIssued_));
	return lastIssued_;
}

void ReplyTable::await(uint32_t id, Request request, Callback callback, std::optional<uint32_t> timeoutMs)
{
	Entry& entry = pending_[id];
	entry.request = std::move(request);
	entry.callback = std::move(callback);
	if (timeoutMs) {
		entry.timeout = std::make_unique<Timer>([this, id] { timedOut(id); }, runner_);
		entry.timeout->start(std::chrono::milliseconds(*timeoutMs));
	}
}

bool ReplyTable::take(const message& msg)
{
	auto it = pending_.find(msg.get<uint32_t>(SYS_REQID));
	if (it == pending_.end() || !answers(msg, it->first, it->second.request.peer, it->second.request.replyTo))
		return false;
	Callback callback = std::move(it->second.callback);
	pending_.erase(it);
	// The callback may send the next request, drop others, or end this table.
	if (callback)
		callback(msg);
	return true;
}

void ReplyTable::fail(uint32_t id, uint32_t code, const std::string& text)
{
	auto node = pending_.extract(id);
	if (!node)
		return;
	Callback callback = std::move(node.mapped().callback);
	message failure = localFailure(id, node.mapped().request.command, code, text);
	// Its timer may be what runs this: a timer may go inside its own callback.
	node = {};
	if (callback)
		callback(failure);
}

void ReplyTable::timedOut(uint32_t id)
{
	if (scheme_.timeOutEnds) {
		fail(id, ERR_TIMEOUT, scheme_.timeOutText);
		return;
	}
	auto it = pending_.find(id);
	if (it == pending_.end())
		return;
	// A copy: the request stays for a late reply, and the callback may drop it.
	Callback callback = it->second.callback;
	message failure = localFailure(id, it->second.request.command, ERR_TIMEOUT, scheme_.timeOutText);
	if (callback)
		callback(failure);
}

void ReplyTable::forget(const void* requester)
{
	// Dropping a callback may let other requesters go, which forget theirs in
	// turn: the entries go only after the walk.
	std::vector<decltype(pending_)::node_type> dropped;
	for (auto it = pending_.begin(); it != pending_.end();) {
		auto next = std::next(it);
		if (it->second.request.requester == requester)
			dropped.push_back(pending_.extract(it));
		it = next;
	}
}

void ReplyTable::forget(uint32_t id, const void* requester)
{
	auto it = pending_.find(id);
	if (it == pending_.end() || it->second.request.requester != requester)
		return;
	// Out of the table before it goes: dropping its callback may let other
	// requesters go, which forget theirs in turn.
	auto dropped = pending_.extract(it);
}

bool ReplyTable::awaits(uint32_t id, const void* requester) const
{
	auto it = pending_.find(id);
	return it != pending_.end() && it->second.request.requester == requester;
}

std::vector<uint32_t> ReplyTable::ids() const
{
	std::vector<uint32_t> out;
	out.reserve(pending_.size());
	for (const auto& [id, entry] : pending_)
		out.push_back(id);
	return out;
}

}  // namespace zt
