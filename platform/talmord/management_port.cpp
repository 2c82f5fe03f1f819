// The listener, its sessions and their login.
#include "platform/talmord/management_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/talmord/connection_service.h"
#include "platform/talmord/frame_link.h"
#include "platform/talmord/link_messages.h"
#include "platform/talmord/service_host.h"

namespace talmord {

namespace {

using zt::Path;

class ManagementPort;

// One accepted connection: a handler of its own on the looper, so that what
// the router's services answer to the session's path comes back here and
// goes out over its link.
class Session : public zt::Handler {
public:
	Session(ManagementPort& port, int fd, std::string peer);

	void handle(const zt::message& msg) override;
	bool matchesOwnReplies() const override { return true; }

private:
	void fromFarEnd(zt::message msg);
	void login(const zt::message& request);

	ManagementPort& port_;
	std::string peer_;
	FrameLink link_;
	bool loggedIn_ = false;
};

class ManagementPort {
public:
	ManagementPort(ServiceLooper& looper, ManagementAccount account) : looper_(looper), account_(std::move(account)) {}
	~ManagementPort()
	{
		sessions_.clear();
		if (fd_ >= 0)
			looper_.closeSocket(fd_);
	}

	void serve(int listener)
	{
		// fd_ is set before the socket is watched, because accept() reads it from the callback.
		// The callback holds a bare this, so the port has to stay alive for as long as the looper
		// watches the listener.
		fd_ = listener;
		looper_.addSocket(fd_, zt::ThinRunner::Read, [this](int, uint32_t) { accept(); });
	}

	ServiceLooper& looper() { return looper_; }
	const ManagementAccount& account() const { return account_; }

	// A session that is no longer in the map is left alone, so a second call for it does nothing.
	void end(Session* session)
	{
		auto it = sessions_.find(session);
		if (it == sessions_.end())
			return;
		// The connections the session opened onward go with it.
		zt::message ended;
		ended.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kConnectionService});
		ended.insert(zt::SYS_COMMAND, kConnCmdCloseMine);
		// Sent by the session itself while it is still registered, since the command concerns the
		// connections of its sender; the handler is removed only afterwards.
		session->sendMessage(std::move(ended));
		looper_.removeHandler(session->number());
		// This call comes from the session's own link_ callback, so the session must outlive the
		// erase below.
		std::shared_ptr<Session> gone = std::move(it->second);
		sessions_.erase(it);
		// The posted task does nothing but hold the last reference the port had. The session is
		// thus destroyed once the looper is done with the task, not while its link is still on the
		// call stack.
		looper_.post([gone] {});
	}

private:
	void accept()
	{
		// One read event can stand for several waiting connections, so the loop runs until accept4
		// fails. The listener is non-blocking, so an empty backlog ends it with an error instead
		// of stalling the looper.
		for (;;) {
			sockaddr_in from{};
			socklen_t len = sizeof from;
			int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
			if (fd < 0)
				return;
			std::string peer = zt::IPv4::fromBe32(from.sin_addr.s_addr).toString() + ":" +
				std::to_string(ntohs(from.sin_port));
			auto session = std::make_shared<Session>(*this, fd, peer);
			looper_.addAnonymousHandler(session.get());
			sessions_[session.get()] = session;
			zt::logInfo({}, "talmord: management session from " + peer);
		}
	}

	ServiceLooper& looper_;
	ManagementAccount account_;
	int fd_ = -1;
	// Keyed by the bare pointer because a closing session can name itself only by this; the
	// shared_ptr beside it is what keeps the session alive.
	std::map<Session*, std::shared_ptr<Session>> sessions_;
};

Session::Session(ManagementPort& port, int fd, std::string peer)
	: port_(port), peer_(std::move(peer)), link_(port.looper(), fd)
{
	link_.onMessage([this](zt::message msg) { fromFarEnd(std::move(msg)); });
	link_.onClosed([this](const std::string& reason) {
		zt::logInfo({}, "talmord: management session from " + peer_ + " ended" + (reason.empty() ? "" : ": " + reason));
		port_.end(this);
	});
}

void Session::handle(const zt::message& msg)
{
	// What the router's services send to the session's path: the rest of the
	// path is the far end's own.
	link_.send(withoutStamps(msg));
}

void Session::fromFarEnd(zt::message msg)
{
	// A reply is never answered with an error, even if it asks for a reply; otherwise two ends
	// could refuse each other's refusals without end.
	bool wantsReply = msg.get<bool>(zt::SYS_WANTS_REPLY) && !msg.get<bool>(zt::SYS_IS_REPLY);
	// Tested before the login gate, so a login also works on a session that is already logged in.
	if (msg.get<std::vector<uint32_t>>(zt::SYS_TO) == Path{kLoginService, kLogin} &&
		msg.get<uint32_t>(zt::SYS_COMMAND) == kCmdLogin) {
		login(msg);
		return;
	}
	if (!loggedIn_) {
		if (wantsReply)
			link_.send(linkReply(msg, zt::errorMsg(zt::ERR_NOT_PERMITTED, kNotLoggedIn)));
		return;
	}
	// The session's number goes in front of the far end's path: with number 70, a source of [5, 2]
	// becomes [70, 5, 2]. Answers to that path reach this session, and handle() sends them over
	// the link. An absent source gives just [70].
	Path source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	source.insert(source.begin(), number());
	msg = withoutStamps(std::move(msg));
	msg.insert_vector(zt::SYS_SOURCE, std::move(source));
	sendNumberedRequest(std::move(msg));
}

void Session::login(const zt::message& request)
{
	const ManagementAccount& account = port_.account();
	std::string user = request.get<std::string>(kLoginUser);
	// The result is assigned, not added to the old one: a refused login on a session that was
	// logged in takes its access away again.
	loggedIn_ = user == account.user && request.get<std::string>(kLoginPassword) == account.password;
	zt::logInfo({}, "talmord: login of " + user + " from " + peer_ + (loggedIn_ ? " accepted" : " refused"));
	link_.send(linkReply(request, loggedIn_ ? zt::message{} : zt::failedMsg(kLoginRefused)));
}

}  // namespace

int listenManagementPort(zt::IPv4 address, uint16_t port, std::string* error)
{
	int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		*error = zt::sysctlErrorStr("socket", errno);
		return -1;
	}
	// Lets a restarted program bind the port while old connections on it are still in TIME_WAIT.
	int on = 1;
	::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
	sockaddr_in at{};
	at.sin_family = AF_INET;
	at.sin_port = htons(port);
	// Already in network order, unlike the port, which needs htons.
	at.sin_addr.s_addr = address.be32();
	// listen runs only if bind worked, so errno belongs to the call that failed. The error text is
	// made before close, which may change errno.
	if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 16) != 0) {
		*error = zt::sysctlErrorStr("listen on " + address.toString() + ":" + std::to_string(port), errno);
		::close(fd);
		return -1;
	}
	return fd;
}

void installManagementPort(ServiceLooper& looper, int listener, ManagementAccount account)
{
	auto managementPort = std::make_shared<ManagementPort>(looper, std::move(account));
	// Must come before keep, which takes the pointer and leaves managementPort empty.
	managementPort->serve(listener);
	looper.keep(std::move(managementPort));
}

}  // namespace talmord
