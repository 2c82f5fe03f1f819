#include "platform/courier/looper.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/bedrock/paths.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/origin.h"
#include "platform/courier/subscribers.h"
#include "platform/courier/sysutil.h"

namespace zt {

namespace {

Looper* processLooper = nullptr;

constexpr uint32_t kHandshakeTimeoutMs = 5000;

// Bytes read from the broker at one event, before what they asked is
// handled: the requests read together are held whole until then, and wait
// there while the queue toward the broker is full.
constexpr size_t kReadPerEvent = 64u << 10;

uint64_t queueBytesOfProcess = Looper::kDefaultQueueBytes;

int connectUnix(const std::string& path, std::string* error)
{
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	if (path.size() >= sizeof addr.sun_path) {
		*error = "socket path too long: " + path;
		return -1;
	}
	std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		*error = sysctlErrorStr("socket", errno);
		return -1;
	}
	if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
		*error = sysctlErrorStr("connect " + path, errno);
		::close(fd);
		return -1;
	}
	return fd;
}

// A monotonic deadline that does not depend on the swappable clock, so that a
// test's manual clock cannot stall or shorten a real wait on a socket.
uint64_t realNowMs()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// Waits until the socket has something to read or, while output waits in its
// queue, room to write: a large request goes out as the peer takes it, also
// while its caller waits for the reply. The events that came; 0 once the
// deadline passed.
short waitReal(const FrameSocket& sock, uint64_t deadlineMs)
{
	for (;;) {
		uint64_t now = realNowMs();
		if (now >= deadlineMs)
			return 0;
		pollfd p{sock.fd(), short(POLLIN | (sock.wantsWrite() ? POLLOUT : 0)), 0};
		int n = ::poll(&p, 1, int(deadlineMs - now));
		if (n > 0)
			return p.revents;
		if (n == 0 || errno != EINTR)
			return 0;
	}
}

// Whether the events call for a read (data, or the end that a read reports).
bool wantsRead(short events) { return (events & (POLLIN | POLLHUP | POLLERR)) != 0; }

std::string writeFailure() { return sysctlErrorStr("write to courierd", errno); }

std::string readFailure(FrameSocket::ReadStatus status)
{
	return status == FrameSocket::ReadStatus::TooLarge ? "courierd sent a frame above the limit"
													   : "courierd closed the connection";
}

// The connection a message goes to: the first element of its path.
uint32_t peerOf(const message& msg)
{
	Path to = msg.get<std::vector<uint32_t>>(SYS_TO);
	return to.empty() ? BUS_BROKER : to.front();
}

}  // namespace

Looper* getLooper() { return processLooper; }

void Looper::setProcessQueueBytes(uint64_t bytes) { queueBytesOfProcess = bytes; }

Looper::Looper() : leaveTimer_({}, this)
{
	looper_ = this;
	if (!processLooper)
		processLooper = this;
	ignoreSigpipe();
	onBrokerLost = [this] {
		logError({}, "bus: connection to courierd ended (" + lostReason_ + ")");
		std::exit(1);
	};
	leaveTimer_.setCallback([this] { leave(); });
	addTurnEnd([this] { flushTurn(); });
}

Looper::~Looper()
{
	for (auto& [number, handler] : handlers_)
		handler->looper_ = nullptr;
	if (socket_) {
		// What the current turn queued still goes, as far as the socket takes it.
		socket_->flush();
		removeSocket(socket_->fd());
	}
	if (processLooper == this)
		processLooper = nullptr;
}

bool Looper::connect(const Path& serves, std::string* error, std::optional<uint32_t> wantBits,
	const std::string& socketPath)
{
	std::string ignored;
	if (!error)
		error = &ignored;
	serves_ = serves;
	wantBits_ = wantBits;
	socketPath_ = socketPath;
	int fd = connectUnix(socketPath.empty() ? busSocketPath() : socketPath, error);
	if (fd < 0)
		return false;
	auto sock = std::make_unique<FrameSocket>(fd);

	message hello;
	hello.insert(SYS_COMMAND, BUS_CMD_HELLO);
	if (!serves.empty())
		hello.insert_vector(BUS_SERVES, serves);
	if (wantBits)
		hello.insert(BUS_WANT_BITS, *wantBits);
	if (!sock->send(hello)) {
		*error = "cannot send to courierd";
		return false;
	}

	std::deque<std::string> frames;
	uint64_t deadline = realNowMs() + kHandshakeTimeoutMs;
	while (frames.empty()) {
		if (sock->wantsWrite() && !sock->flush()) {
			*error = "cannot send to courierd";
			return false;
		}
		short events = waitReal(*sock, deadline);
		if (!events) {
			*error = "no answer from courierd";
			return false;
		}
		if (!wantsRead(events))
			continue;
		if (sock->readAvailable(frames) != FrameSocket::ReadStatus::Ok && frames.empty()) {
			*error = "courierd closed the connection";
			return false;
		}
	}
	message answer;
	if (answer.parse(frames.front()) != ParseError::None) {
		*error = "unreadable answer from courierd";
		return false;
	}
	frames.pop_front();
	if (isError(answer)) {
		*error = getErrorText(answer);
		return false;
	}
	connNumber_ = answer.get<uint32_t>(BUS_CONN_NUMBER);
	reachedBy_ = serves.size() == 1 ? serves : Path{};
	permissionBits_ = answer.get<uint32_t>(SYS_PERMISSIONS);
	userName_ = answer.get<std::string>(SYS_USER);
	// Anything the broker sent right behind its answer is kept in order, and
	// handled on the loop's next turn: a program adds its handlers after
	// connecting, and a request that came with the answer is theirs.
	for (const std::string& f : frames)
		backlogFrame(f);
	socket_ = std::move(sock);
	inputHeld_ = false;
	addSocket(socket_->fd(), Read, [this](int, uint32_t events) { onSocket(events); });
	updateInterest();
	postBacklogDrain();
	return true;
}

bool Looper::reconnect(std::string* error)
{
	if (socket_)
		return true;
	Path serves = serves_;
	std::optional<uint32_t> wantBits = wantBits_;
	std::string socketPath = socketPath_;
	return connect(serves, error, wantBits, socketPath);
}

void Looper::addHandler(uint32_t number, Handler* handler)
{
	handler->looper_ = this;
	handler->number_ = number;
	handlers_[number] = handler;
}

uint32_t Looper::addAnonymousHandler(Handler* handler)
{
	while (handlers_.count(nextAnonymous_))
		nextAnonymous_++;
	uint32_t number = nextAnonymous_++;
	addHandler(number, handler);
	return number;
}

void Looper::removeHandler(uint32_t number)
{
	auto it = handlers_.find(number);
	if (it == handlers_.end())
		return;
	Handler* handler = it->second;
	handlers_.erase(it);
	forgetHandler(handler);
	handler->number_ = 0;
}

Handler* Looper::findHandler(uint32_t number) const
{
	auto it = handlers_.find(number);
	return it == handlers_.end() ? nullptr : it->second;
}

void Looper::forgetHandler(Handler* handler)
{
	for (auto it = handlers_.begin(); it != handlers_.end();) {
		if (it->second == handler)
			it = handlers_.erase(it);
		else
			++it;
	}
	replies_.forget(handler);
	Path local = handler->path();
	std::erase_if(subscriptions_, [&](const Subscription& s) { return s.local == local; });
}

void Looper::setupLeave(uint32_t ms)
{
	if (ms == 0)
		leaveTimer_.stop();
	else
		leaveTimer_.start(std::chrono::milliseconds(ms));
}

struct tm Looper::getLocaltime() const
{
	time_t now = time_t(wallSeconds());
	struct tm local {};
	localtime_r(&now, &local);
	return local;
}

int Looper::getTimezone() const { return int(getLocaltime().tm_gmtoff); }

void Looper::send(const message& msg) { transmit(msg); }

bool Looper::transmit(const message& msg)
{
	if (!socket_)
		return false;
	size_t bytes = msg.flatSize();
	if (bytes > BUS_MAX_FRAME) {
		refuseOversized(msg, bytes);
		return false;
	}
	socket_->queueMessage(msg, bytes);
	return queued(kFramePrefixBytes + bytes);
}

void Looper::sendFlat(std::string_view flat)
{
	if (!socket_)
		return;
	if (flat.size() > BUS_MAX_FRAME) {
		// Rare enough to be told as any oversized message is.
		message msg;
		if (msg.parse(flat) == ParseError::None)
			refuseOversized(msg, flat.size());
		return;
	}
	socket_->queueFlat(flat);
	queued(kFramePrefixBytes + flat.size());
}

bool Looper::queued(size_t bytes)
{
	queuedSinceWrite_ += bytes;
	// Inside a turn the frame waits for the turn's end, where everything the
	// turn sent leaves together; outside one nothing else would write it. A
	// turn that sends a great deal lets each full buffer go at once, so the
	// peer works on the first part while this turn makes the rest.
	if (readingFrames_ || (inTurn() && queuedSinceWrite_ < FrameSocket::kSharedBufferBytes))
		return true;
	queuedSinceWrite_ = 0;
	if (!socket_->flush()) {
		brokerLost(writeFailure());
		return false;
	}
	updateInterest();
	return true;
}

void Looper::flushTurn()
{
	queuedSinceWrite_ = 0;
	if (!socket_ || !socket_->wantsWrite())
		return;
	if (!socket_->flush()) {
		brokerLost(writeFailure());
		return;
	}
	updateInterest();
}

void Looper::refuseOversized(const message& msg, size_t bytes)
{
	std::string size = std::to_string(bytes) + " bytes";
	Path to = msg.get<std::vector<uint32_t>>(SYS_TO);
	bool isReply = msg.get<bool>(SYS_IS_REPLY);
	if (isReply) {
		message error = localFailure(msg.get<uint32_t>(SYS_REQID), msg.get<uint32_t>(SYS_COMMAND), ERR_FAILED,
			"reply too large to send (" + size + ")");
		error.insert_vector(SYS_TO, to);
		error.insert_vector(SYS_SOURCE, msg.get<std::vector<uint32_t>>(SYS_SOURCE));
		// The error still carries the requester's path, which may be the very
		// thing that is too large.
		if (error.flatSize() <= BUS_MAX_FRAME) {
			logWarning({},
				"bus: a reply of " + size + " to path " + pathText(to) +
					" is above the frame limit; an error reply went instead");
			transmit(error);
			return;
		}
	}
	const char* kind = isReply ? "reply" : msg.get<uint32_t>(SYS_COMMAND) == CMD_NOTIFY ? "notification" : "request";
	logWarning({},
		std::string("bus: dropped a ") + kind + " of " + size + " to path " + pathText(to) + ": above the frame limit");
	if (!isReply && msg.get<bool>(SYS_WANTS_REPLY)) {
		// Its caller learns it as it would learn any answer: later, from the loop.
		uint32_t id = msg.get<uint32_t>(SYS_REQID);
		post([this, id, size] { replies_.fail(id, ERR_FAILED, "request too large to send (" + size + ")"); });
	}
}

void Looper::updateInterest()
{
	if (!socket_)
		return;
	bool held = inputHeld_;
	bool holds = holdsInput();
	changeSocket(socket_->fd(), (holds ? 0 : Read) | (socket_->wantsWrite() ? Write : 0));
	if (held && !holds)
		postBacklogDrain();
}

bool Looper::holdsInput()
{
	// Only a process that serves numbers holds back: the broker reads it at
	// any time, so its queue always drains. A client's may not, while the
	// broker waits for it to read.
	if (!socket_ || serves_.empty())
		return inputHeld_ = false;
	uint64_t bound = queueBytesOfProcess;
	inputHeld_ = socket_->queuedBytes() > (inputHeld_ ? bound / 2 : bound);
	return inputHeld_;
}

void Looper::brokerLost(const std::string& why)
{
	if (!socket_)
		return;
	removeSocket(socket_->fd());
	socket_.reset();
	lostReason_ = why;
	// Whatever the broker held went with it. The rest happens on the next
	// turn: this may run inside a handler's send, with its listeners in use.
	std::vector<uint32_t> pending = replies_.ids();
	std::vector<uint32_t> departed(clientPeers_.begin(), clientPeers_.end());
	clientPeers_.clear();
	post([this, pending = std::move(pending), departed = std::move(departed)] {
		for (uint32_t id : pending)
			replies_.fail(id, ERR_FAILED, "bus connection lost");
		for (uint32_t number : departed)
			disconnected({number});
	});
	if (onBrokerLost)
		onBrokerLost();
}

void Looper::notePeer(uint32_t number)
{
	if (number >= BUS_FIRST_CLIENT_NUMBER)
		clientPeers_.insert(number);
}

void Looper::onSocket(uint32_t events)
{
	if (!socket_)
		return;
	if (events & Write) {
		if (!socket_->flush()) {
			brokerLost(writeFailure());
			return;
		}
		updateInterest();
	}
	// While the queue toward the broker is full nothing more is read; a
	// hang-up still is.
	if ((events & Error) || ((events & Read) && !inputHeld_)) {
		// Each frame is answered or read into its message where it lies in
		// the socket's buffer, without a copy of its own.
		readingFrames_ = true;
		auto status = socket_->readFrames(
			[this](std::string_view frame) {
				if (!answeredInPlace(frame))
					backlogFrame(frame);
			},
			kReadPerEvent);
		readingFrames_ = false;
		if (status != FrameSocket::ReadStatus::Ok) {
			drainBacklog();
			brokerLost(readFailure(status));
			return;
		}
		// What the answers queued goes once a buffer is full, as from any turn.
		if (queuedSinceWrite_ >= FrameSocket::kSharedBufferBytes)
			flushTurn();
		drainBacklog();
	}
}

void Looper::drainBacklog()
{
	// A handler may start a synchronous exchange while we dispatch; frames it
	// reads meanwhile join the back of the queue and keep their order.
	if (draining_)
		return;
	draining_ = true;
	while (!backlog_.empty()) {
		// What the replies so far queued must go first; the rest waits in
		// order (updateInterest posts the drain again).
		if (holdsInput()) {
			updateInterest();
			break;
		}
		message msg = std::move(backlog_.front());
		backlog_.pop_front();
		dispatch(std::move(msg));
	}
	draining_ = false;
}

void Looper::postBacklogDrain()
{
	if (backlog_.empty() || backlogPosted_)
		return;
	backlogPosted_ = true;
	post([this] {
		backlogPosted_ = false;
		drainBacklog();
	});
}

bool Looper::backlogFrame(std::string_view frame)
{
	message& msg = backlog_.emplace_back();
	if (msg.parse(frame) == ParseError::None)
		return true;
	backlog_.pop_back();
	logWarning({}, "bus: dropped an unreadable frame from courierd");
	return false;
}

bool Looper::answeredInPlace(std::string_view frame)
{
	// Anything read earlier and still waiting goes first.
	if (!answersFrames_ || draining_ || !backlog_.empty() || frameView_.open(frame) != ParseError::None)
		return false;
	// The fields dispatch reads, in one walk back over the system's own keys
	// (the last ones) and read as dispatch reads them: of another kind, a
	// field is missing. An empty path is its key, kind and count alone.
	const auto& fields = frameView_.fields();
	for (auto it = fields.rbegin(); it != fields.rend() && it->key >= SYS_TO; ++it) {
		bool refused = false;
		switch (it->key) {
		case SYS_TO:
			refused = it->kind == FieldKind::U32Array && it->flat.size() > 4 + 1 + 4;
			break;
		case SYS_IS_REPLY:
			refused = it->kind == FieldKind::Bool && FlatView::boolOf(*it);
			break;
		case SYS_COMMAND:
			refused = it->kind == FieldKind::U32 && FlatView::u32Of(*it) == CMD_NOTIFY;
			break;
		}
		if (refused)
			return false;
	}
	if (!answerFrame(frameView_))
		return false;
	if (const FlatView::Field* source = frameView_.find(SYS_SOURCE); source && source->kind == FieldKind::U32Array) {
		FlatView::wordsOf(*source, sourceWords_);
		if (!sourceWords_.empty())
			notePeer(sourceWords_.front());
	}
	return true;
}

void Looper::dispatchFrame(std::string_view frame)
{
	if (!answeredInPlace(frame) && backlogFrame(frame))
		drainBacklog();
}

void Looper::dispatch(message msg)
{
	if (msg.get<bool>(SYS_IS_REPLY)) {
		if (replies_.take(msg))
			return;
		// A peer's reply that nobody here awaits from it is late or forged
		// (any client can send one with a guessed id): it goes nowhere, unless
		// it is addressed to a handler that matches its replies itself.
		if (fromPeer(msg) && !takesUnmatchedReply(msg.get<std::vector<uint32_t>>(SYS_TO)))
			return;
	} else if (msg.get<uint32_t>(SYS_COMMAND) == CMD_NOTIFY && msg.has(SYS_ALSO_TO)) {
		// One copy came for several of our paths: each gets its own, checked
		// as if it had come alone, before it is copied (a forged list costs
		// no copies).
		std::vector<Path> paths = alsoToPaths(msg);
		paths.insert(paths.begin(), msg.get<std::vector<uint32_t>>(SYS_TO));
		msg.remove(SYS_ALSO_TO);
		for (Path& to : paths) {
			msg.insert_vector(SYS_TO, std::move(to));
			if (subscribedTo(msg))
				dispatch(msg);
		}
		return;
	} else if (msg.get<uint32_t>(SYS_COMMAND) == CMD_NOTIFY && !subscribedTo(msg)) {
		return;
	} else if (fromPeer(msg)) {
		Path source = msg.get<std::vector<uint32_t>>(SYS_SOURCE);
		if (!source.empty())
			notePeer(source.front());
	}
	Path to = msg.get<std::vector<uint32_t>>(SYS_TO);
	if (to.empty()) {
		handle(msg);
		return;
	}
	if (!msg.get<bool>(SYS_IS_REPLY) && !admitRequest(msg, to.front()))
		return;
	Handler* handler = findHandler(to.front());
	if (!handler) {
		if (msg.get<bool>(SYS_WANTS_REPLY) && !msg.get<bool>(SYS_IS_REPLY))
			replyMessage(msg, Handler::handleBrkpath(msg));
		return;
	}
	to.erase(to.begin());
	msg.insert_vector(SYS_TO, std::move(to));
	handler->handle(msg);
}

uint32_t Looper::sendRequest(Handler* from, message msg, Handler::ReplyCallback callback, uint32_t timeoutMs)
{
	uint32_t id = replies_.nextId();
	msg.insert_vector(SYS_SOURCE, from->path());
	msg.insert(SYS_REQID, id);
	noteSubscription(msg);
	if (callback) {
		msg.insert(SYS_WANTS_REPLY, true);
		if (timeoutMs)
			msg.insert(SYS_TIMEOUT, timeoutMs);
		replies_.await(id, {from, peerOf(msg), from->path(), msg.get<uint32_t>(SYS_COMMAND)}, std::move(callback),
			timeoutMs ? std::optional<uint32_t>(timeoutMs) : std::nullopt);
	}
	send(msg);
	return id;
}

void Looper::sendNumbered(Handler* from, message msg)
{
	// The sender may name a receiver below the handler (a listener the
	// handler routes to itself); any other source becomes the handler's.
	Path own = from->path();
	Path source = msg.get<std::vector<uint32_t>>(SYS_SOURCE);
	if (source.size() < own.size() || !std::equal(own.begin(), own.end(), source.begin()))
		msg.insert_vector(SYS_SOURCE, own);
	noteSubscription(msg);
	send(msg);
}

bool Looper::takesUnmatchedReply(const Path& to) const
{
	Handler* handler = to.empty() ? nullptr : findHandler(to.front());
	return handler && handler->matchesOwnReplies();
}

void Looper::noteSubscription(const message& request)
{
	uint32_t command = request.get<uint32_t>(SYS_COMMAND);
	if (command != CMD_SUBSCRIBE && command != CMD_UNSUBSCRIBE)
		return;
	Subscription s{request.get<std::vector<uint32_t>>(SYS_SOURCE), request.get<std::vector<uint32_t>>(SYS_TO)};
	if (s.remote.empty())
		return;
	auto same = [&](const Subscription& o) { return o.local == s.local && o.remote == s.remote; };
	auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(), same);
	if (command == CMD_SUBSCRIBE && it == subscriptions_.end())
		subscriptions_.push_back(std::move(s));
	else if (command == CMD_UNSUBSCRIBE && it != subscriptions_.end())
		subscriptions_.erase(it);
}

bool Looper::subscribedTo(const message& notification) const
{
	if (!fromPeer(notification))
		return true;
	Path to = notification.get<std::vector<uint32_t>>(SYS_TO);
	return std::any_of(subscriptions_.begin(), subscriptions_.end(),
		[&](const Subscription& s) { return s.local == to && fromConnection(notification, s.remote.front()); });
}

message Looper::exchange(message request, uint32_t timeoutMs)
{
	message reply;
	std::optional<message> failure = awaitReply(std::move(request), timeoutMs,
		[&](std::string_view frame, const Awaited& awaited) {
			if (!backlogFrame(frame))
				return false;
			// A reply with our id from anyone but the peer asked is forged; it
			// stays in the backlog, where dispatch drops it.
			if (!answers(backlog_.back(), awaited.id, awaited.peer, awaited.asker))
				return false;
			reply = std::move(backlog_.back());
			backlog_.pop_back();
			return true;
		});
	return failure ? std::move(*failure) : reply;
}

void Looper::exchangeFlat(message request, uint32_t timeoutMs, std::string& reply, FlatView& view)
{
	std::optional<message> failure = awaitReply(std::move(request), timeoutMs,
		[&](std::string_view frame, const Awaited& awaited) {
			// Only a frame that is not the reply is built, to wait in the
			// backlog (or to be dropped there as unreadable or forged).
			reply.assign(frame);
			if (view.open(reply) != ParseError::None || !answers(view, awaited.id, awaited.peer, awaited.asker)) {
				backlogFrame(frame);
				return false;
			}
			return true;
		});
	if (failure) {
		reply = failure->flatten();
		view.open(reply);
	}
}

std::optional<message> Looper::awaitReply(message request, uint32_t timeoutMs, const ReplyTaker& take)
{
	uint32_t id = replies_.nextId();
	request.insert(SYS_REQID, id);
	request.insert(SYS_WANTS_REPLY, true);
	if (timeoutMs)
		request.insert(SYS_TIMEOUT, timeoutMs);
	uint32_t cmd = request.get<uint32_t>(SYS_COMMAND);
	// The frame being answered lies in the buffer a wait would read into.
	if (readingFrames_)
		return localFailure(id, cmd, ERR_FAILED, "no waiting on the bus while answering a frame in place");
	const Awaited awaited{id, peerOf(request), request.get<std::vector<uint32_t>>(SYS_SOURCE)};
	if (!socket_)
		return errorMsg(ERR_FAILED, "not connected to the bus");
	noteSubscription(request);
	if (!transmit(request)) {
		if (!socket_)
			return errorMsg(ERR_FAILED, "bus connection lost");
		return localFailure(id, cmd, ERR_FAILED, "request too large to send");
	}
	uint64_t deadline = realNowMs() + (timeoutMs ? timeoutMs : 24u * 3600 * 1000);
	for (;;) {
		if (socket_ && socket_->wantsWrite() && !socket_->flush()) {
			brokerLost(writeFailure());
			return errorMsg(ERR_FAILED, "bus connection lost");
		}
		if (!socket_)
			return errorMsg(ERR_FAILED, "bus connection lost");
		short events = waitReal(*socket_, deadline);
		if (!events) {
			updateInterest();
			return localFailure(id, cmd, ERR_TIMEOUT, "time-out");
		}
		// Room to write alone: the next round sends more of the queue.
		if (!wantsRead(events))
			continue;
		// Each frame is looked at where it lies in the socket's buffer; the
		// frames after the reply wait in the backlog, in their order.
		bool taken = false;
		FrameSocket::ReadStatus status = socket_->readFrames([&](std::string_view frame) {
			if (taken)
				backlogFrame(frame);
			else
				taken = take(frame, awaited);
		});
		if (taken) {
			updateInterest();
			postBacklogDrain();
			return std::nullopt;
		}
		if (status != FrameSocket::ReadStatus::Ok) {
			brokerLost(readFailure(status));
			return errorMsg(ERR_FAILED, "bus connection lost");
		}
	}
}

message Looper::handleCmd(const message& request)
{
	if (request.get<uint32_t>(SYS_COMMAND) == BUS_CMD_DISCONNECTED) {
		// Only the broker speaks with the source [0]; a client's messages always
		// carry its own connection number first.
		if (request.get<std::vector<uint32_t>>(SYS_SOURCE) == Path{BUS_BROKER})
			disconnected(request.get<std::vector<uint32_t>>(BUS_DEPARTED));
		return noReply();
	}
	if (request.get<uint32_t>(SYS_COMMAND) == BUS_CMD_NOTIFICATIONS_LOST) {
		if (request.get<std::vector<uint32_t>>(SYS_SOURCE) == Path{BUS_BROKER})
			notificationsLost(request.get<uint32_t>(BUS_LOST));
		return noReply();
	}
	return Handler::handleCmd(request);
}

void Looper::notificationsLost(uint32_t count)
{
	logWarning({},
		"bus: courierd dropped " + std::to_string(count) +
			" notifications to this connection while it left too much unread");
}

message Looper::cmdShutdown(const message&)
{
	leave();
	return {};
}

void Looper::disconnected(const Path& departed)
{
	if (departed.empty())
		return;
	clientPeers_.erase(departed.front());
	// Requests still pending with the departed peer end by their time-out.
	dropListeners(departed);
	cmdDisconnected(departed);
	// Handlers may unregister themselves from inside cmdDisconnected.
	std::vector<uint32_t> numbers;
	for (const auto& [number, handler] : handlers_)
		numbers.push_back(number);
	for (uint32_t number : numbers) {
		Handler* handler = findHandler(number);
		if (!handler)
			continue;
		handler->dropListeners(departed);
		handler->cmdDisconnected(departed);
	}
}

message threadExchangeMessage(Handler* handler, const message& msg, bool wantReply, int timeoutMs)
{
	Looper* looper = handler ? handler->looper() : getLooper();
	if (!looper)
		return errorMsg(ERR_FAILED, "no looper");
	if (!handler)
		handler = looper;
	if (looper->isRunnerThread()) {
		if (!wantReply) {
			handler->sendMessage(msg);
			return {};
		}
		return handler->exchangeMessage(msg, uint32_t(timeoutMs > 0 ? timeoutMs : 0));
	}
	auto promise = std::make_shared<std::promise<message>>();
	std::future<message> result = promise->get_future();
	looper->post([handler, msg, wantReply, timeoutMs, promise] {
		if (!wantReply) {
			handler->sendMessage(msg);
			promise->set_value({});
			return;
		}
		handler->sendMessage(
			msg, [promise](const message& reply) { promise->set_value(reply); },
			uint32_t(timeoutMs > 0 ? timeoutMs : 0));
	});
	if (!wantReply)
		return {};
	// The looper answers with a time-out of its own; the extra second only
	// guards against a looper that no longer runs.
	auto wait = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs + 1000 : 24 * 3600 * 1000);
	if (result.wait_for(wait) != std::future_status::ready)
		return errorMsg(ERR_TIMEOUT, "time-out");
	return result.get();
}

}  // namespace zt
