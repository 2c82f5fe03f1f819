#include "platform/courierd/broker.h"

#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/bedrock/hex.h"
#include "platform/bedrock/paths.h"
#include "platform/courier/errors.h"
#include "platform/courier/flat_view.h"
#include "platform/courier/frame.h"
#include "platform/courier/lstream.h"
#include "platform/courierd/connection.h"
#include "platform/courierd/routing.h"

namespace courierd {

using zt::message;

namespace {

// Bytes read from one peer before the broker looks again at what it owes:
// a service's replies in larger runs; a client's requests one socket read
// at a time, as each may ask a service for much work.
constexpr size_t kReadPerEvent = 256u << 10;
constexpr size_t kClientReadPerEvent = 64u << 10;

bool socketAddress(const std::string& path, sockaddr_un& addr, std::string& error)
{
	addr = {};
	addr.sun_family = AF_UNIX;
	if (path.empty() || path.size() >= sizeof addr.sun_path) {
		error = "socket path \"" + path + "\" is empty or longer than " + std::to_string(sizeof addr.sun_path - 1) +
			" bytes";
		return false;
	}
	std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
	return true;
}

// True when something accepts connections at addr: a live broker, which a new
// one must not push aside.
bool someoneListens(const sockaddr_un& addr)
{
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
	::close(fd);
	return live;
}

// Takes away the socket file at path, and nothing else found there: the path
// comes from the command line, and a file of the operator's named by mistake
// must not be lost. False when something other than a socket is there.
bool removeSocketFile(const std::string& path)
{
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return true;
	if (!S_ISSOCK(st.st_mode))
		return false;
	::unlink(path.c_str());
	return true;
}

message helloRefusal(const std::string& why)
{
	message answer = zt::errorMsg(zt::ERR_FAILED, why);
	answer.insert(zt::SYS_COMMAND, zt::BUS_CMD_HELLO);
	answer.insert(zt::SYS_IS_REPLY, true);
	return answer;
}

}  // namespace

Broker::Broker(zt::ThinRunner& runner, BrokerOptions options)
	: runner_(runner), options_(std::move(options)), ownUid_(::geteuid())
{
	if (options_.socketPath.empty())
		options_.socketPath = zt::busSocketPath();
	if (options_.usersFile.empty())
		options_.usersFile = zt::platformPath("/etc/courier/users");
	acceptRetry_ = std::make_unique<zt::Timer>(
		[this] {
			if (listenFd_ >= 0)
				runner_.addSocket(listenFd_, zt::ThinRunner::Read, [this](int, uint32_t) { onAccept(); });
		},
		&runner_);
	turnEnd_ = runner_.addTurnEnd([this] { flushQueued(); });
	repay_ = [this](uint64_t sender, uid_t user, uint64_t bytes) { repay(sender, user, bytes); };
}

Broker::~Broker()
{
	runner_.removeTurnEnd(turnEnd_);
	stop();
}

bool Broker::start(std::string& error)
{
	const std::string& path = options_.socketPath;
	sockaddr_un addr;
	if (!socketAddress(path, addr, error))
		return false;
	std::error_code ec;
	auto parent = std::filesystem::path(path).parent_path();
	if (!parent.empty())
		std::filesystem::create_directories(parent, ec);
	if (ec) {
		error = "cannot create " + parent.string() + ": " + ec.message();
		return false;
	}
	if (someoneListens(addr)) {
		error = "another broker listens on " + path;
		return false;
	}
	// A stale socket of a broker that did not end cleanly goes.
	if (!removeSocketFile(path)) {
		error = "cannot listen on " + path + ": something other than a socket is there (left as it is)";
		return false;
	}

	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		error = std::string("socket: ") + std::strerror(errno);
		return false;
	}
	// Anyone may connect: who they are comes from SO_PEERCRED, not from the
	// file. bind makes the file 0666 under this mask; a chmod by its name
	// afterwards would follow a link put there meanwhile.
	mode_t mask = ::umask(0111);
	int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
	::umask(mask);
	if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
		error = "cannot listen on " + path + ": " + std::strerror(errno);
		::close(fd);
		return false;
	}
	listenFd_ = fd;
	runner_.addSocket(listenFd_, zt::ThinRunner::Read, [this](int, uint32_t) { onAccept(); });
	return true;
}

void Broker::stop()
{
	acceptRetry_->stop();
	doomed_.clear();
	paused_.clear();
	numbers_.clear();
	connections_.clear();
	users_.clear();
	buffered_ = 0;
	if (listenFd_ >= 0) {
		runner_.removeSocket(listenFd_);
		::close(listenFd_);
		listenFd_ = -1;
		removeSocketFile(options_.socketPath);
	}
}

void Broker::onAccept()
{
	for (;;) {
		int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd >= 0) {
			uid_t uid = peerUidOf(fd);
			if (!admit(fd, uid))
				continue;
			uint64_t id = nextId_++;
			auto c = std::make_unique<Connection>(runner_, fd, id, uid, options_.maxHelloFrame, options_.maxFrame,
				[this, id](int, uint32_t events) { onEvent(id, events); });
			UserShare& share = users_[uid];
			share.connections++;
			c->share = &share;
			c->helloDeadline.setCallback([this, id] { onHelloDeadline(id); });
			c->helloDeadline.start(std::chrono::milliseconds(options_.helloTimeoutMs));
			connections_[id] = std::move(c);
			continue;
		}
		if (errno == EINTR || errno == ECONNABORTED)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return;
		// Out of descriptors or memory: the pending connection stays readable,
		// so pause accepting for a moment instead of spinning on it.
		log(zt::LogLevel::Warning, std::string("accept: ") + std::strerror(errno) + "; pausing for 100 ms");
		runner_.removeSocket(listenFd_);
		acceptRetry_->start(std::chrono::milliseconds(100));
		return;
	}
}

// Root and the broker's own user run the system itself and could end the
// broker anyway; bounding them would only turn away the system's own
// programs. Everyone else has a bounded number of connections, so that one
// user cannot lock out the others. A refused peer is told why in the shape
// of a refused hello, as far as its socket takes it at once.
bool Broker::admit(int fd, uid_t uid)
{
	auto it = users_.find(uid);
	if (uid == 0 || uid == ownUid_ || it == users_.end() || it->second.connections < options_.maxConnectionsPerUser)
		return true;
	std::string why = "too many connections: this user has " + std::to_string(it->second.connections) + " open";
	std::string frame;
	zt::appendFrame(frame, helloRefusal(why));
	(void)::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
	::close(fd);
	// Once until one of the user's connections closes: a flood of attempts
	// must not flood the log too.
	if (!it->second.refusalLogged) {
		it->second.refusalLogged = true;
		log(zt::LogLevel::Warning,
			"refused connections of user " + userName(uid) + ": " + std::to_string(it->second.connections) +
				" are open");
	}
	return false;
}

void Broker::onHelloDeadline(uint64_t id)
{
	auto it = connections_.find(id);
	if (it == connections_.end() || it->second->greeted || it->second->doomed)
		return;
	refuse(*it->second, "no hello within " + std::to_string(options_.helloTimeoutMs) + " ms");
	reap();
}

void Broker::onEvent(uint64_t id, uint32_t events)
{
	auto it = connections_.find(id);
	if (it == connections_.end())
		return;
	Connection& c = *it->second;
	if (!c.doomed && (events & zt::ThinRunner::Write) && !c.flush())
		doom(c, "write failed");
	if (c.greeted && !c.doomed)
		pauseIfOwing(c);
	// A paused peer that hung up is still read: what it sent before goes on,
	// and its end is seen.
	bool read = !c.readingPaused() || (events & zt::ThinRunner::Error);
	if (!c.doomed && read && (events & (zt::ThinRunner::Read | zt::ThinRunner::Error))) {
		if (!c.greeted)
			readHello(c);
		if (c.greeted && !c.doomed)
			readFrames(c);
	}
	account(c);
	keepWithinBudget();
	reap();
}

void Broker::readHello(Connection& c)
{
	std::string payload;
	switch (c.readHello(payload)) {
	case HelloReader::Status::Frame:
		onFrame(c, payload);
		break;
	case HelloReader::Status::NeedMore:
		break;
	case HelloReader::Status::TooLarge:
		refuse(c, "a hello may have at most " + std::to_string(options_.maxHelloFrame) + " bytes");
		break;
	case HelloReader::Status::Closed:
		doom(c, "closed");
		break;
	}
}

void Broker::readFrames(Connection& c)
{
	// Frames that arrived before the end are still delivered, in order, each
	// read where it lies in the input buffer.
	// A bounded read at a time: between reads, a flooding peer is paused
	// once it owes too much, and the others have their turn.
	auto status = c.readFrames(
		[this, &c](std::string_view frame) {
			if (!c.doomed)
				onFrame(c, frame);
		},
		c.served.empty() ? kClientReadPerEvent : kReadPerEvent);
	if (!c.doomed)
		pauseIfOwing(c);
	if (status == zt::FrameSocket::ReadStatus::Closed)
		doom(c, "closed");
	else if (status == zt::FrameSocket::ReadStatus::TooLarge)
		doom(c, "sent a frame above " + std::to_string(options_.maxFrame) + " bytes");
}

void Broker::onFrame(Connection& from, std::string_view frame)
{
	if (!from.greeted) {
		message hello;
		zt::ParseError error = hello.parse(frame);
		if (error != zt::ParseError::None)
			refuse(from, std::string("unreadable hello: ") + zt::parseErrorText(error));
		else
			greet(from, hello);
		return;
	}
	// The whole frame is checked as a parse would check it, but only its top
	// level is read: what the broker refuses stays the same, and the objects
	// of a page are not taken apart.
	zt::ParseError error = frame_.open(frame);
	if (error != zt::ParseError::None) {
		doom(from, std::string("sent a malformed frame: ") + zt::parseErrorText(error));
		return;
	}
	route(from, frame);
}

void Broker::greet(Connection& from, const message& hello)
{
	if (!hello.has(zt::SYS_COMMAND) || hello.get<uint32_t>(zt::SYS_COMMAND) != zt::BUS_CMD_HELLO) {
		refuse(from, "the first frame must be a hello");
		return;
	}
	Identity identity = identify(from.peerUid(), ownUid_, options_.usersFile,
		[this](const std::string& line) { log(zt::LogLevel::Warning, line); });
	const Path claimed = hello.get<Path>(zt::BUS_SERVES);
	if (claimed.size() > kMaxServedPerHello) {
		refuse(from,
			"a hello may claim at most " + std::to_string(kMaxServedPerHello) + " numbers, this one claims " +
				std::to_string(claimed.size()));
		return;
	}
	Path served;
	for (uint32_t n : claimed) {
		if (n == zt::BUS_BROKER || n >= zt::BUS_FIRST_CLIENT_NUMBER) {
			refuse(from, "number " + std::to_string(n) + " is outside 1..65535");
			return;
		}
		// The right comes first: a number the user may not serve is refused
		// as such, whether someone serves it now or not.
		if (!identity.mayServe(n)) {
			refuse(from, "user " + identity.user + " may not serve number " + std::to_string(n));
			return;
		}
		if (numbers_.count(n)) {
			refuse(from, "number " + std::to_string(n) + " is served already");
			return;
		}
		if (std::find(served.begin(), served.end(), n) == served.end())
			served.push_back(n);
	}

	if (hello.has(zt::BUS_WANT_BITS))
		identity.bits &= hello.get<uint32_t>(zt::BUS_WANT_BITS);

	from.greeted = true;
	from.helloDeadline.stop();
	from.number = served.empty() ? nextClientNumber_++ : served.front();
	from.served = std::move(served);
	from.identity = std::move(identity);
	numbers_[from.number] = &from;
	for (uint32_t n : from.served)
		numbers_[n] = &from;
	std::string line = describe(from) + " connected";
	if (!from.served.empty())
		line += ", serves " + pathText(from.served);
	// A process that serves numbers is part of the suite; a client
	// connection is one request of a script or a tool.
	log(from.served.empty() ? zt::LogLevel::Debug : zt::LogLevel::Info, line);
	deliver(from, helloReply(from.number, from.identity));
}

void Broker::refuse(Connection& from, const std::string& why)
{
	deliver(from, helloRefusal(why));
	doom(from, "refused: " + why);
}

// The number stamped on what from sends: its first served number, except on
// a reply to a request that reached it through another of its numbers, so
// that the requester sees the reply come from where it sent the request. A
// peer can only name a number its own connection serves.
uint32_t Broker::senderNumber(const Connection& from, const zt::FlatView& m)
{
	if (!m.has(zt::BUS_VIA))
		return from.number;
	uint32_t via = m.getU32(zt::BUS_VIA);
	bool own = m.getBool(zt::SYS_IS_REPLY) &&
		std::find(from.served.begin(), from.served.end(), via) != from.served.end();
	return own ? via : from.number;
}

// Forwarding reads the frame's system fields from frame_ and splices the
// stamps into its bytes; the rarer answers of the broker itself (to a
// command for it, to a path nobody serves, to a frame the stamps make too
// large) read the whole message.
void Broker::route(Connection& from, std::string_view frame)
{
	const zt::FlatView& m = frame_;
	Path path = m.getU32Array(zt::SYS_TO);
	const bool awaits = m.getBool(zt::SYS_WANTS_REPLY) && !m.getBool(zt::SYS_IS_REPLY);
	auto whole = [frame] {
		message request;
		request.parse(frame);
		return request;
	};
	if (path.empty()) {
		// Nowhere to go; a caller that waits for an answer hears why at once.
		if (awaits)
			deliver(from, badDestinationReply(whole(), m.find(zt::SYS_TO) != nullptr));
		return;
	}
	if (path.front() == zt::BUS_BROKER) {
		if (!m.getBool(zt::SYS_IS_REPLY))
			deliver(from, brokerCommand(from, whole()));
		return;
	}
	auto it = numbers_.find(path.front());
	if (it == numbers_.end()) {
		if (awaits)
			deliver(from, noHandlerReply(whole(), path));
		return;
	}
	Connection& to = *it->second;
	// A service's notification to a client whose user leaves too much unread
	// goes no further: nothing waits on it, unlike a reply.
	if (!awaits && !from.served.empty() && to.served.empty() && !m.getBool(zt::SYS_IS_REPLY) &&
		m.getU32(zt::SYS_COMMAND) == zt::CMD_NOTIFY && !admitNotification(to))
		return;
	std::optional<uint32_t> via;
	if (awaits && path.front() != to.number)
		via = path.front();
	// A sender keeps its stamps only while they are small: a peer may send
	// long paths, and the broker holds a connection's copy as long as it lasts.
	const zt::FlatView::Field* source = m.find(zt::SYS_SOURCE);
	bool keep = path.size() <= kKeptStampPath && (!source || source->flat.size() <= kKeptStampSource);
	StampCache& cache = keep ? from.stamps : scratchStamps_;
	const zt::FlatView& stamps = cache.stampsFor(from.id(), path, m, senderNumber(from, m), from.identity, via);
	// A via the sender wrote is never passed on: the broker's own, if any, replaces it.
	if (zt::splicedFrameBytes(m, stamps, {zt::BUS_VIA}) - zt::kFramePrefixBytes > options_.maxFrame) {
		// The stamps pushed a frame that was just within the limit over it;
		// the receiver would drop the connection on it, so it goes no further.
		if (awaits) {
			message request = whole();
			message answerTo;
			answerTo.insert_vector(zt::SYS_SOURCE, request.get<Path>(zt::SYS_SOURCE));
			for (uint32_t key : {zt::SYS_REQID, zt::SYS_COMMAND})
				if (request.has(key))
					answerTo.insert(key, request.get<uint32_t>(key));
			deliver(from,
				brokerReply(answerTo,
					zt::errorMsg(zt::ERR_FAILED, "message too large to forward to path " + pathText(path))));
		}
		return;
	}
	// A large frame is stamped where it was read and passed on in that very
	// memory: the broker holds it once on its way, not once read and once
	// queued.
	std::string forwarded = from.takeFrame(frame);
	if (forwarded.empty() || !zt::spliceFrameInPlace(forwarded, m, stamps, {zt::BUS_VIA})) {
		std::string copy;
		zt::appendSplicedFrame(copy, m, stamps, {zt::BUS_VIA});
		forwarded = std::move(copy);
	}
	deliverFrame(to, std::move(forwarded), &from);
}

message Broker::brokerCommand(Connection&, const message& request)
{
	uint32_t command = request.get<uint32_t>(zt::SYS_COMMAND);
	switch (command) {
	case zt::CMD_KEEPALIVE:
		return brokerReply(request);
	case zt::CMD_GET: {
		Path served;
		for (const auto& [number, connection] : numbers_) {
			if (number >= zt::BUS_FIRST_CLIENT_NUMBER)
				break;
			served.push_back(number);
		}
		message body;
		body.insert_vector(zt::BUS_SERVES, std::move(served));
		return brokerReply(request, std::move(body));
	}
	default:
		return brokerReply(request,
			zt::errorMsg(zt::ERR_NO_HANDLER, "no handler for command " + zt::hexNumber(command) + " at path 0"));
	}
}

void Broker::deliver(Connection& to, const message& m)
{
	std::string frame;
	zt::appendFrame(frame, m);
	deliverFrame(to, std::move(frame));
}

void Broker::deliverFrame(Connection& to, std::string frame, Connection* from)
{
	if (to.doomed)
		return;
	uint64_t bytes = frame.size();
	if (!to.send(std::move(frame), options_.maxQueue)) {
		if (to.queuedBytes() > options_.maxQueue)
			doom(to, "does not read: more than " + std::to_string(options_.maxQueue) + " bytes queued");
		else
			doom(to, "write failed");
		return;
	}
	if (to.wantsWrite() && !to.flushListed) {
		to.flushListed = true;
		queuedTo_.push_back(to.id());
	}
	if (from && from->served.empty()) {
		uint64_t owed = bytes + options_.owedPerFrame;
		to.ledger.charge(from->id(), from->peerUid(), bytes, to.queuedEnd(), owed);
		from->owes += owed;
		from->share->owes += owed;
	} else if (to.served.empty()) {
		// A reply or notification of a service, or the broker's own frame:
		// it waits for the client's user.
		to.ledger.charge(QueueLedger::kOwedByNobody, to.peerUid(), bytes, to.queuedEnd(), bytes);
		to.share->waiting += bytes;
	}
	account(to);
	if (to.served.empty())
		keepUserWithinShare(*to.share);
}

void Broker::flushQueued()
{
	if (queuedTo_.empty())
		return;
	std::vector<uint64_t> ids;
	ids.swap(queuedTo_);
	for (uint64_t id : ids) {
		auto it = connections_.find(id);
		if (it == connections_.end())
			continue;
		Connection& c = *it->second;
		c.flushListed = false;
		if (c.doomed)
			continue;
		if (!c.flush())
			doom(c, "write failed");
		account(c);
	}
	reap();
}

// Keeps the broker's count of held bytes in step with what c holds now:
// a few additions per event, no walk over the connections.
void Broker::account(Connection& c)
{
	if (c.doomed)
		return;
	uint64_t unread = c.ledger.unowed();
	c.ledger.settle(c.takenEnd(), repay_);
	if (c.ledger.unowed() < unread)
		noteTaken(c, unread - c.ledger.unowed());
	if (c.doomed)
		return;
	uint64_t held = c.heldBytes();
	// Unsigned wrap-around makes a shrinking connection subtract.
	buffered_ += held - c.accounted;
	c.share->bytes += held - c.accounted;
	c.accounted = held;
	heldSinceTrim_ = std::max(heldSinceTrim_, buffered_);
}

// After a burst of large buffers has gone, the allocator's free memory goes
// back to the system: a broker that once held much does not keep it when its
// peers left. Cheap unless a burst just ended.
void Broker::giveBackMemory()
{
	if (heldSinceTrim_ < kTrimAfterBytes || buffered_ > heldSinceTrim_ / 4)
		return;
	::malloc_trim(0);
	heldSinceTrim_ = buffered_;
}

// Past the budget, the user who holds the most loses its largest connection,
// until the rest fits: one user's many connections cannot push out another
// user's work, and nobody's input is stalled. Walks the connections only
// when the budget is passed.
void Broker::keepWithinBudget()
{
	while (buffered_ > options_.maxBuffered) {
		const UserShare* heaviest = nullptr;
		for (const auto& [uid, share] : users_)
			if (!heaviest || share.bytes > heaviest->bytes)
				heaviest = &share;
		Connection* largest = nullptr;
		for (const auto& [id, c] : connections_)
			if (c->share == heaviest && !c->doomed && (!largest || c->accounted > largest->accounted))
				largest = c.get();
		if (!largest || largest->accounted == 0)
			return;
		doom(*largest,
			"dropped: the broker holds more than " + std::to_string(options_.maxBuffered) +
				" bytes and its user held the most (" + std::to_string(heaviest->bytes) + ")");
	}
}

bool Broker::owesTooMuch(const Connection& c, bool toResume) const
{
	int shift = toResume ? 1 : 0;
	return c.owes > options_.maxOwed >> shift || c.share->owes > options_.maxOwedPerUser >> shift;
}

// Only a connection that has something unread itself is held to its user's
// share: one that reads goes on, whatever its user's others leave.
bool Broker::leavesTooMuchUnread(const Connection& c, bool toResume) const
{
	return c.ledger.unowed() > 0 && c.share->waiting > options_.maxWaitingPerUser >> (toResume ? 2 : 1);
}

void Broker::pauseIfOwing(Connection& c)
{
	if (c.readingPaused() || !c.served.empty() || !(owesTooMuch(c, false) || leavesTooMuchUnread(c, false)))
		return;
	c.pauseReading(true);
	c.share->paused++;
	paused_.push_back(c.id());
}

void Broker::repay(uint64_t sender, uid_t user, uint64_t bytes)
{
	bool resume = false;
	auto c = connections_.find(sender);
	if (c != connections_.end()) {
		c->second->owes -= bytes;
		resume = c->second->readingPaused() && !owesTooMuch(*c->second, true);
	}
	auto u = users_.find(user);
	if (u == users_.end())
		return;
	UserShare& share = u->second;
	share.owes -= bytes;
	resume = resume || (share.paused > 0 && share.owes <= options_.maxOwedPerUser / 2);
	if (share.connections == 0 && share.owes == 0)
		users_.erase(u);
	if (resume)
		resumeWhatFits();
}

void Broker::noteTaken(Connection& c, uint64_t bytes)
{
	UserShare& share = *c.share;
	const uint64_t quarter = options_.maxWaitingPerUser / 4;
	bool userBack = share.waiting > quarter && share.waiting - bytes <= quarter;
	share.waiting -= bytes;
	// The paused are looked at when the user is back within a quarter, or
	// when this one took all it had.
	if (share.paused > 0 && (userBack || (c.readingPaused() && !leavesTooMuchUnread(c, true))))
		resumeWhatFits();
	// It reads again: what it lost is told before anything that follows.
	if (c.lostNotifications > 0 && c.ledger.unowed() == 0)
		tellLostNotifications(c);
}

// Notifications to a client with something unread are dropped from half the
// share on, and once it lost some, until its user is back within a quarter
// or it took all it had: a client on the edge is not told of a loss at
// every other notification.
bool Broker::admitNotification(Connection& c)
{
	if (!leavesTooMuchUnread(c, c.lostNotifications > 0)) {
		tellLostNotifications(c);
		return true;
	}
	if (!c.lossLogged) {
		c.lossLogged = true;
		log(zt::LogLevel::Info,
			describe(c) +
				" does not read: notifications to it are dropped while its user's connections leave more than " +
				std::to_string(options_.maxWaitingPerUser / 2) + " bytes unread");
	}
	if (c.lostNotifications < UINT32_MAX)
		c.lostNotifications++;
	return false;
}

void Broker::tellLostNotifications(Connection& c)
{
	if (c.lostNotifications == 0 || c.doomed)
		return;
	uint32_t count = c.lostNotifications;
	c.lostNotifications = 0;
	deliver(c, lostNotificationsNotice(count));
}

// Only replies to requests taken before the user was paused, and the
// broker's own frames, bring a user past its share; its connection with the
// most waiting goes, until the rest fits. Walks the connections only then.
void Broker::keepUserWithinShare(UserShare& share)
{
	while (share.waiting > options_.maxWaitingPerUser) {
		Connection* most = nullptr;
		for (const auto& [id, c] : connections_)
			if (c->share == &share && !c->doomed && c->served.empty() &&
				(!most || c->ledger.unowed() > most->ledger.unowed()))
				most = c.get();
		if (!most || most->ledger.unowed() == 0)
			return;
		doom(*most,
			"does not read: its user's connections leave more than " + std::to_string(options_.maxWaitingPerUser) +
				" bytes of replies and notifications unread");
	}
}

// Level-triggered watching brings a resumed peer's waiting input at the next round.
void Broker::resumeWhatFits()
{
	std::erase_if(paused_, [this](uint64_t id) {
		Connection& c = *connections_.at(id);
		if (owesTooMuch(c, true) || leavesTooMuchUnread(c, true))
			return false;
		c.pauseReading(false);
		c.share->paused--;
		return true;
	});
}

void Broker::doom(Connection& c, const std::string& why)
{
	if (c.doomed)
		return;
	c.doomed = true;
	c.helloDeadline.stop();
	buffered_ -= c.accounted;
	c.share->bytes -= c.accounted;
	c.accounted = 0;
	if (c.readingPaused()) {
		c.share->paused--;
		std::erase(paused_, c.id());
	}
	// What waits in its queue is no sender's debt any more, nor its user's.
	c.share->waiting -= c.ledger.unowed();
	c.ledger.settleAll(repay_);
	// Its numbers are free at once: nothing more is routed to it, and a
	// newcomer may take them.
	for (auto it = numbers_.begin(); it != numbers_.end();)
		it = it->second == &c ? numbers_.erase(it) : std::next(it);
	doomed_.emplace_back(c.id(), why);
}

void Broker::reap()
{
	while (!doomed_.empty()) {
		auto [id, why] = std::move(doomed_.front());
		doomed_.pop_front();
		auto it = connections_.find(id);
		if (it == connections_.end())
			continue;
		bool announced = it->second->greeted;
		uint32_t number = it->second->number;
		uid_t uid = it->second->peerUid();
		bool routine = it->second->served.empty() && why == "closed";
		log(routine ? zt::LogLevel::Debug : zt::LogLevel::Info,
			(announced ? describe(*it->second) : std::string("a connection before its hello")) +
				" disconnected: " + why);
		connections_.erase(it);
		UserShare& share = users_[uid];
		share.refusalLogged = false;
		if (--share.connections == 0 && share.owes == 0)
			users_.erase(uid);
		if (!announced)
			continue;
		std::string frame;
		zt::appendFrame(frame, disconnectNotice(number));
		// A notice may overflow a slow reader's queue and doom it in turn; the
		// loop above reaps it next.
		for (auto& [otherId, other] : connections_)
			if (other->greeted)
				deliverFrame(*other, frame);
	}
	giveBackMemory();
}

std::string Broker::describe(const Connection& c) const
{
	return "connection " + std::to_string(c.number) + " (user " + c.identity.user + ")";
}

void Broker::log(zt::LogLevel level, const std::string& line) const
{
	if (options_.log)
		options_.log(line);
	else
		zt::logLine(level, {}, line);
}

}  // namespace courierd
