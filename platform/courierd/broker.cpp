#include "platform/courierd/broker.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/courier/errors.h"
#include "platform/courier/frame.h"
#include "platform/courierd/connection.h"
#include "platform/courierd/routing.h"
#include "platform/kitbag/paths.h"

namespace courierd {

using zt::message;

namespace {

std::string hex(uint32_t v)
{
	char buf[16];
	std::snprintf(buf, sizeof buf, "0x%x", v);
	return buf;
}

bool socketAddress(const std::string& path, sockaddr_un& addr, std::string& error)
{
	addr = {};
	addr.sun_family = AF_UNIX;
	if (path.empty() || path.size() >= sizeof addr.sun_path) {
		error = "socket path \"" + path + "\" is empty or longer than " +
			std::to_string(sizeof addr.sun_path - 1) + " bytes";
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

}  // namespace

Broker::Broker(zt::ThinRunner& runner, BrokerOptions options)
	: runner_(runner), options_(std::move(options)), ownUid_(::geteuid())
{
	if (options_.socketPath.empty())
		options_.socketPath = zt::busSocketPath();
	if (options_.usersFile.empty())
		options_.usersFile = zt::platformPath("/etc/courier/users");
	acceptRetry_ = std::make_unique<zt::Timer>([this] {
		if (listenFd_ >= 0)
			runner_.addSocket(listenFd_, zt::ThinRunner::Read, [this](int, uint32_t) { onAccept(); });
	}, &runner_);
}

Broker::~Broker() { stop(); }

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
	::unlink(path.c_str());  // a stale socket of a broker that did not end cleanly

	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		error = std::string("socket: ") + std::strerror(errno);
		return false;
	}
	if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
		::listen(fd, SOMAXCONN) != 0 ||
		// Anyone may connect: who they are comes from SO_PEERCRED, not from the file.
		::chmod(path.c_str(), 0666) != 0) {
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
	numbers_.clear();
	connections_.clear();
	if (listenFd_ >= 0) {
		runner_.removeSocket(listenFd_);
		::close(listenFd_);
		listenFd_ = -1;
		::unlink(options_.socketPath.c_str());
	}
}

void Broker::onAccept()
{
	for (;;) {
		int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd >= 0) {
			uint64_t id = nextId_++;
			connections_[id] = std::make_unique<Connection>(runner_, fd, id, options_.maxFrame,
				[this, id](int, uint32_t events) { onEvent(id, events); });
			continue;
		}
		if (errno == EINTR || errno == ECONNABORTED)
			continue;
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return;
		// Out of descriptors or memory: the pending connection stays readable,
		// so pause accepting for a moment instead of spinning on it.
		log(std::string("accept: ") + std::strerror(errno) + "; pausing for 100 ms");
		runner_.removeSocket(listenFd_);
		acceptRetry_->start(10);
		return;
	}
}

void Broker::onEvent(uint64_t id, uint32_t events)
{
	auto it = connections_.find(id);
	if (it == connections_.end())
		return;
	Connection& c = *it->second;
	if (!c.doomed && (events & zt::ThinRunner::Write) && !c.flush())
		doom(c, "write failed");
	if (!c.doomed && (events & (zt::ThinRunner::Read | zt::ThinRunner::Error))) {
		std::deque<std::string> frames;
		auto status = c.read(frames);
		// Frames that arrived before the end are still delivered, in order.
		for (const std::string& frame : frames) {
			if (c.doomed)
				break;
			onFrame(c, frame);
		}
		if (status == zt::FrameSocket::ReadStatus::Closed)
			doom(c, "closed");
		else if (status == zt::FrameSocket::ReadStatus::TooLarge)
			doom(c, "sent a frame above " + std::to_string(options_.maxFrame) + " bytes");
	}
	reap();
}

void Broker::onFrame(Connection& from, const std::string& frame)
{
	message m;
	zt::ParseError error = m.parse(frame);
	if (!from.greeted) {
		if (error != zt::ParseError::None)
			refuse(from, std::string("unreadable hello: ") + zt::parseErrorText(error));
		else
			greet(from, m);
		return;
	}
	if (error != zt::ParseError::None) {
		doom(from, std::string("sent a malformed frame: ") + zt::parseErrorText(error));
		return;
	}
	route(from, std::move(m));
}

void Broker::greet(Connection& from, const message& hello)
{
	if (!hello.has(zt::SYS_COMMAND) || hello.get<uint32_t>(zt::SYS_COMMAND) != zt::BUS_CMD_HELLO) {
		refuse(from, "the first frame must be a hello");
		return;
	}
	Path served;
	for (uint32_t n : hello.get<Path>(zt::BUS_SERVES)) {
		if (n == zt::BUS_BROKER || n >= zt::BUS_FIRST_CLIENT_NUMBER) {
			refuse(from, "number " + std::to_string(n) + " is outside 1..65535");
			return;
		}
		if (numbers_.count(n)) {
			refuse(from, "number " + std::to_string(n) + " is served already");
			return;
		}
		if (std::find(served.begin(), served.end(), n) == served.end())
			served.push_back(n);
	}

	Identity identity = identify(from.peerUid(), ownUid_, options_.usersFile,
		[this](const std::string& line) { log(line); });
	if (hello.has(zt::BUS_WANT_BITS))
		identity.bits &= hello.get<uint32_t>(zt::BUS_WANT_BITS);

	from.greeted = true;
	from.number = served.empty() ? nextClientNumber_++ : served.front();
	from.served = std::move(served);
	from.identity = std::move(identity);
	numbers_[from.number] = &from;
	for (uint32_t n : from.served)
		numbers_[n] = &from;
	std::string line = describe(from) + " connected";
	if (!from.served.empty())
		line += ", serves " + pathText(from.served);
	log(line);
	deliver(from, helloReply(from.number, from.identity));
}

void Broker::refuse(Connection& from, const std::string& why)
{
	message answer = zt::errorMsg(zt::ERR_FAILED, why);
	answer.insert(zt::SYS_COMMAND, zt::BUS_CMD_HELLO);
	answer.insert(zt::SYS_IS_REPLY, true);
	deliver(from, answer);
	doom(from, "refused: " + why);
}

void Broker::route(Connection& from, message m)
{
	Path path = m.get<Path>(zt::SYS_TO);
	if (path.empty())
		return;
	if (path.front() == zt::BUS_BROKER) {
		if (!m.get<bool>(zt::SYS_IS_REPLY))
			deliver(from, brokerCommand(from, m));
		return;
	}
	auto it = numbers_.find(path.front());
	if (it == numbers_.end()) {
		if (awaitsReply(m))
			deliver(from, noHandlerReply(m, path));
		return;
	}
	Connection& to = *it->second;
	stampForward(m, from.number, from.identity);
	std::string frame;
	zt::appendFrame(frame, m);
	if (frame.size() - 4 > options_.maxFrame) {
		// The stamps pushed a frame that was just within the limit over it;
		// the receiver would drop the connection on it, so it goes no further.
		if (awaitsReply(m)) {
			message request;
			Path source = m.get<Path>(zt::SYS_SOURCE);
			source.erase(source.begin());
			request.insert_vector(zt::SYS_SOURCE, std::move(source));
			for (uint32_t key : {zt::SYS_REQID, zt::SYS_COMMAND})
				if (m.has(key))
					request.insert(key, m.get<uint32_t>(key));
			deliver(from, brokerReply(request, zt::errorMsg(zt::ERR_FAILED,
				"message too large to forward to path " + pathText(path))));
		}
		return;
	}
	deliverFrame(to, std::move(frame));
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
		return brokerReply(request, zt::errorMsg(zt::ERR_NO_HANDLER,
			"no handler for command " + hex(command) + " at path 0"));
	}
}

void Broker::deliver(Connection& to, const message& m)
{
	std::string frame;
	zt::appendFrame(frame, m);
	deliverFrame(to, std::move(frame));
}

void Broker::deliverFrame(Connection& to, std::string frame)
{
	if (to.doomed)
		return;
	if (!to.send(std::move(frame), options_.maxQueue)) {
		if (to.queuedBytes() > options_.maxQueue)
			doom(to, "does not read: more than " + std::to_string(options_.maxQueue) + " bytes queued");
		else
			doom(to, "write failed");
	}
}

void Broker::doom(Connection& c, const std::string& why)
{
	if (c.doomed)
		return;
	c.doomed = true;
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
		log((announced ? describe(*it->second) : std::string("a connection before its hello")) +
			" disconnected: " + why);
		connections_.erase(it);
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
}

std::string Broker::describe(const Connection& c) const
{
	return "connection " + std::to_string(c.number) + " (user " + c.identity.user + ")";
}

void Broker::log(const std::string& line) const
{
	if (options_.log)
		options_.log(line);
	else
		std::fprintf(stderr, "courierd: %s\n", line.c_str());
}

}  // namespace courierd
