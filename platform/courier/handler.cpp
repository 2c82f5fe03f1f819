/*
 * Sorts the messages reaching handle() into replies, notifications and requests, and turns the
 * message a request's operation returns into its answer. The command operations mostly default to
 * an unknown-command error, so a derived class overrides just those it supports. Subscribe and
 * unsubscribe requests maintain listeners_, which sendNotify() reads to address its copies.
 * Sending goes through looper_: without one, replies and notifications are dropped and
 * exchangeMessage() returns an error.
 */
#include "platform/courier/handler.h"

#include <algorithm>

#include "platform/bedrock/hex.h"
#include "platform/courier/looper.h"
#include "platform/courier/origin.h"
#include "platform/courier/reply_route.h"
#include "platform/courier/subscriber_bound.h"

namespace zt {

namespace {

// Marks a handleCmd result whose reply is sent later. Never leaves the process.
constexpr uint32_t SYS_DEFERRED = 0xff00fe;

// Longest subscriber path taken. Real ones hold a connection and a handler
// number or two; every notification carries the path, so a client's endless
// one would make each of them too large to send (or costly to build).
constexpr size_t kMaxSubscriberPath = 64;

// policies::required() asks PERM_WRITE for what is not listed here, so a new reading command has
// to be added to be open to readers. CMD_GET_POLICIES is not listed and needs PERM_WRITE unless a
// policy says otherwise.
bool isReadCommand(uint32_t command)
{
	switch (command) {
	case CMD_KEEPALIVE:
	case CMD_GETOBJ:
	case CMD_GETALL:
	case CMD_GET:
	case CMD_COUNT:
	case CMD_SUBSCRIBE:
	case CMD_UNSUBSCRIBE:
		return true;
	default:
		return false;
	}
}

}  // namespace

std::string tooManySubscriberPathsText()
{
	return "too many subscriber paths of one connection (" + std::to_string(kMaxSubscriberPathsPerConnection) + ")";
}

std::string pathText(const Path& path, size_t maxElements)
{
	std::string text;
	for (size_t i = 0; i < path.size(); i++) {
		if (i)
			text += ',';
		// The comma is already written when the cut is made: {103, 15, 7} with maxElements 2 gives
		// "103,15,...". A path of exactly maxElements ends the loop first and gets no dots.
		if (i == maxElements)
			return text + "...";
		text += std::to_string(path[i]);
	}
	return text;
}

message withoutSystemFields(const message& msg)
{
	message out = msg;
	// The loop walks msg and removes from out, so the removals do not disturb the iteration. Key
	// 0xff00fe masks to 0xff0000 and goes; key 0xfe0010 masks to 0xfe0000 and stays.
	for (const auto& field : msg)
		if ((field.key & 0xff0000) == 0xff0000)
			out.remove(field.key);
	return out;
}

uint32_t policies::required(uint32_t command) const
{
	// An entry in the table wins over every default, shutdown's included. An entry of 0 bits
	// refuses everyone, since allows() needs a shared bit.
	auto it = table_.find(command);
	if (it != table_.end())
		return it->second;
	if (command == CMD_SHUTDOWN)
		return PERM_SHUTDOWN;
	return isReadCommand(command) ? PERM_READ : PERM_WRITE;
}

bool policies::is_allowed(const message& request) const
{
	return allows(senderBits(request), request.get<uint32_t>(SYS_COMMAND));
}

Handler::Handler() = default;

Handler::~Handler()
{
	// A looper is its own handler, and by the time this base destructor runs its Looper part is
	// already destroyed, so it must not be called.
	if (looper_ && looper_ != this)
		looper_->forgetHandler(this);
}

Path Handler::path() const
{
	if (number_ == 0)
		return {};
	return {number_};
}

// An empty message is a real answer, plain success, so a postponed reply needs this marker to be
// told apart from it.
message Handler::noReply()
{
	message m;
	m.insert(SYS_DEFERRED, true);
	return m;
}

bool Handler::isNoReply(const message& reply) { return reply.get<bool>(SYS_DEFERRED); }

void Handler::handle(const message& msg)
{
	// This test comes before any look at the command, because a reply carries the command of its
	// request and would otherwise be run as a new request.
	if (msg.get<bool>(SYS_IS_REPLY)) {
		handleReply(msg);
		return;
	}
	uint32_t command = msg.get<uint32_t>(SYS_COMMAND);
	if (command == CMD_NOTIFY) {
		handleNotify(msg);
		return;
	}
	bool wantsReply = msg.get<bool>(SYS_WANTS_REPLY);
	message reply;
	if (!isAllowed(msg))
		reply = errorMsg(ERR_NOT_PERMITTED, "");
	else if (!msg.get<std::vector<uint32_t>>(SYS_TO).empty())
		reply = handleBrkpath(msg);
	else
		reply = handleCmd(msg);
	// The operation has run whether or not a reply is wanted; a refusal or error is simply dropped
	// when the sender did not ask for one.
	if (wantsReply && !isNoReply(reply))
		replyMessage(msg, std::move(reply));
}

message Handler::handleCmd(const message& request)
{
	uint32_t command = request.get<uint32_t>(SYS_COMMAND);
	uint32_t id = request.get<uint32_t>(OBJ_ID, BADID);
	switch (command) {
	case CMD_KEEPALIVE:
		return {};
	case CMD_GETOBJ:
		return cmdGetObj(request, id);
	case CMD_SETOBJ:
		return cmdSetObj(request, id);
	case CMD_GETALL:
		return cmdGetAll(request, request.get<uint32_t>(OBJ_CONTINUE, BADID), request.get<uint32_t>(OBJ_LIMIT));
	case CMD_ADDOBJ:
		return cmdAddObj(request);
	case CMD_REMOVEOBJ:
		return cmdRemoveObj(request, id);
	case CMD_MOVEOBJ:
		return cmdMoveObj(request, id);
	case CMD_GET:
		return cmdGet(request);
	case CMD_SET:
		return cmdSet(request);
	case CMD_COUNT:
		return cmdGetCount(request);
	case CMD_GET_POLICIES:
		return cmdGetPolicies(request);
	case CMD_RESET:
		return cmdReset(request);
	case CMD_SHUTDOWN:
		return cmdShutdown(request);
	case CMD_SUBSCRIBE:
		return subscribe(request);
	case CMD_UNSUBSCRIBE:
		return unsubscribe(request);
	default:
		return cmdUnknown(request, command);
	}
}

message Handler::handleBrkpath(const message& request)
{
	// The whole path asked, as the broker's own refusals show it: the
	// process's own number first when it is known, then this handler's.
	Path full = looper_ ? looper_->reachedBy() : Path{};
	if (looper_ != this) {
		Path own = path();
		full.insert(full.end(), own.begin(), own.end());
	}
	Path below = request.get<std::vector<uint32_t>>(SYS_TO);
	// Only what the text shows is copied; the rest may be millions of elements.
	size_t shown = std::min(below.size(), kPathTextElements + 1);
	// One element more than the text shows is enough for pathText() to see that the path goes on.
	// With 1000 elements below, 17 are copied, and the text ends in "...".
	full.insert(full.end(), below.begin(), below.begin() + long(shown));
	return errorMsg(ERR_NO_HANDLER, "no handler for path " + pathText(full));
}

message Handler::cmdGetObj(const message& r, uint32_t) { return cmdUnknown(r, CMD_GETOBJ); }
message Handler::cmdSetObj(const message& r, uint32_t) { return cmdUnknown(r, CMD_SETOBJ); }
message Handler::cmdGetAll(const message& r, uint32_t, uint32_t) { return cmdUnknown(r, CMD_GETALL); }
message Handler::cmdAddObj(const message& r) { return cmdUnknown(r, CMD_ADDOBJ); }
message Handler::cmdRemoveObj(const message& r, uint32_t) { return cmdUnknown(r, CMD_REMOVEOBJ); }
message Handler::cmdMoveObj(const message& r, uint32_t) { return cmdUnknown(r, CMD_MOVEOBJ); }
message Handler::cmdGet(const message& r) { return cmdUnknown(r, CMD_GET); }
message Handler::cmdSet(const message& r) { return cmdUnknown(r, CMD_SET); }
message Handler::cmdReset(const message& r) { return cmdUnknown(r, CMD_RESET); }
message Handler::cmdShutdown(const message& r) { return cmdUnknown(r, CMD_SHUTDOWN); }

message Handler::cmdGetCount(const message& request)
{
	uint32_t count = objectCount();
	// Zero is a valid count and is reported as such; only NO_COUNT makes the command unknown.
	if (count == NO_COUNT)
		return cmdUnknown(request, CMD_COUNT);
	message reply;
	reply.insert(OBJ_COUNT, count);
	return reply;
}

message Handler::cmdGetPolicies(const message&)
{
	message reply;
	// The command number itself serves as the field key. Commands that rely on the defaults of
	// required() do not appear.
	for (const auto& [command, bits] : policies_.table())
		reply.insert(command, bits);
	return reply;
}

message Handler::cmdUnknown(const message&, uint32_t command)
{
	return errorMsg(ERR_BAD_ARGUMENT, "unknown command " + hexNumber(command));
}

// The default describes any id as removed, so a handler with objects has to override this.
message Handler::getObject(uint32_t id)
{
	message m;
	m.insert(OBJ_ID, id);
	m.insert(OBJ_REMOVED, 1u);
	return m;
}

message Handler::subscribe(const message& request)
{
	// The subscriber is the request's SYS_SOURCE, the same field unsubscribe() reads, so both must
	// come from the same path to match.
	Path who = request.get<std::vector<uint32_t>>(SYS_SOURCE);
	if (who.size() > kMaxSubscriberPath)
		return errorMsg(ERR_BAD_ARGUMENT,
			"subscriber path longer than " + std::to_string(kMaxSubscriberPath) + " elements");
	// Only Full is refused. A path that is already present goes on to listenerAdded(), so
	// overrides must cope with repeated calls for one path.
	if (listeners_.add(who) == Subscribers::Added::Full)
		return failedMsg(tooManySubscriberPathsText());
	listenerAdded(who, request);
	return {};
}

message Handler::unsubscribe(const message& request)
{
	Path who = request.get<std::vector<uint32_t>>(SYS_SOURCE);
	// Removing a path that was not subscribed still answers with success, but listenerRemoved() is
	// not called for it.
	if (listeners_.remove(who))
		listenerRemoved(who);
	return {};
}

bool Handler::dropListeners(const Path& departed)
{
	// The paths are all out of listeners_ before the first listenerRemoved() call, so an override
	// that checks hasListeners() sees the final state. A departed path of {103} takes {103, 15}
	// with it.
	std::vector<Path> gone = listeners_.dropUnder(departed);
	for (const Path& path : gone)
		listenerRemoved(path);
	return !gone.empty();
}

void Handler::replyMessage(const message& request, message reply)
{
	if (!looper_)
		return;
	// The route is read from the request, so an operation that returned noReply() has to keep the
	// request's routing fields until it answers.
	ReplyRoute::of(request).address(reply, path());
	looper_->send(reply);
}

void Handler::replyError(const message& request, uint32_t code, const std::string& text)
{
	replyMessage(request, errorMsg(code, text));
}

uint32_t Handler::sendMessage(message msg, ReplyCallback callback, uint32_t timeoutMs)
{
	// Without a looper the callback never runs, not even with a time-out error; the returned 0 is
	// the only sign.
	if (!looper_)
		return 0;
	return looper_->sendRequest(this, std::move(msg), std::move(callback), timeoutMs);
}

void Handler::sendNumberedRequest(message msg)
{
	if (looper_)
		looper_->sendNumbered(this, std::move(msg));
}

void Handler::sendNotify(const message& msg)
{
	if (!looper_ || listeners_.empty())
		return;
	message n = msg;
	if (!n.has(SYS_COMMAND))
		n.insert(SYS_COMMAND, CMD_NOTIFY);
	n.insert_vector(SYS_SOURCE, path());
	// A send may drop a listener (its peer is gone), so walk a copy.
	sendOncePerConnection(std::move(n), listeners_.all(), [this](const message& copy) {
		// looper_ is tested again for each copy, so the walk sends nothing more if the handler
		// loses its looper partway.
		if (looper_)
			looper_->send(copy);
	});
}

message Handler::exchangeMessage(message request, uint32_t timeoutMs)
{
	if (!looper_)
		return errorMsg(ERR_FAILED, "handler is not on a looper");
	// The sender's path is set here because exchange() is not given the handler, unlike
	// sendRequest() and sendNumbered().
	request.insert_vector(SYS_SOURCE, path());
	return looper_->exchange(std::move(request), timeoutMs);
}

}  // namespace zt
