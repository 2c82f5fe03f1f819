// AgentConn: one management connection to a router, opened at the connection
// service [2] of the host router, either directly or through a managed router
// serving as agent. Messages sent before it opened wait, in order; once open
// each goes to [2, connection id, its own path], and the router's answers
// come back through a listener of the route channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wire/talmord_wire.h"
#include "server/link/link_environment.h"
#include "server/link/msg_connection.h"
#include "server/link/pending_request.h"

constexpr uint32_t kConnectionService = talmord::kConnectionService;
constexpr uint32_t CONN_CMD_OPEN = talmord::kConnCmdOpen;
constexpr uint32_t CONN_CMD_CLOSE = talmord::kConnCmdClose;
constexpr uint32_t kManagementPort = talmord::kManagementPort;

// Keys of the open request and its reply.
constexpr uint32_t kOpenAddress = talmord::kConnAddress;    // be32
constexpr uint32_t kOpenPort = talmord::kConnPort;          // u32
constexpr uint32_t kOpenSecure = talmord::kConnSecure;      // bool
constexpr uint32_t kOpenUser = talmord::kConnUser;          // string
constexpr uint32_t kOpenPassword = talmord::kConnPassword;  // string: a secret
constexpr uint32_t kOpenLoggedIn = talmord::kConnLoggedIn;  // bool in the reply
// The connection service's answer to a request over a connection whose link ended.
constexpr const char* kLinkClosedText = talmord::kLinkClosed;

// msg without the [2, connection id] that the connection service it came
// through put in front of its sender path; unchanged when the path does not
// start so.
zt::message withoutConnectionHop(zt::message msg);

// A status listener of a management link: (its channel while connected, else none; status text).
class LinkStatusRecord : public RefObject {
public:
	using Callback = std::function<void(RequestChannel* channel, const std::string& text)>;
	explicit LinkStatusRecord(Callback callback) : callback(std::move(callback)) {}
	Callback callback;
};
using LinkStatusListeners = CallbackList<LinkStatusRecord>;

class AgentConn : public MsgConnection {
public:
	using OnOpen = std::function<void(bool loggedIn)>;

	// name: "<agent name>-<address>:8291-<secure>".
	AgentConn(LinkEnvironment& environment, uint32_t agentId, std::string name);
	// Closes the connection at the service when it is open, or once it is
	// when the open is still on its way.
	~AgentConn() override;

	std::string logPrefix() const override { return "AgentConn-" + name_ + ": "; }
	void send(zt::message msg) override;
	// Answers come from the connection service, whichever route they took.
	uint32_t answeringPeer(const zt::message&) const override { return kConnectionService; }

	// Sends the open request; onOpen runs when the service answers it. A
	// failure (of the route or of the open) goes to the status listeners.
	void open(zt::Be32 address, bool secure, const std::string& user, const std::string& password, OnOpen onOpen);

	const std::string& name() const { return name_; }

private:
	// Looks the route up (route_ set from it); without a channel once the
	// failure went to the listeners.
	AgentRoute lookUpRoute();
	void onOpenReply(const zt::message& reply);
	// The open answered after its connection went: what it opened is closed.
	static void closeAbandoned(RequestChannel& route, const zt::message& reply);
	static zt::message closeRequest(uint32_t connectionId);
	void onAgentStatus(RequestChannel* channel, const std::string& text);

	LinkEnvironment& environment_;
	std::string name_;
	uint32_t agentId_;
	ref<TalLink> agentLink_;
	RequestChannel* route_ = nullptr;  // set by each look-up, not held
	ref<LinkStatusRecord> agentRegistration_;
	// The open request in flight. It outlives this connection: an answer that
	// comes after this connection went closes what it opened.
	struct OpenInFlight {
		AgentConn* owner = nullptr;
		RequestChannel* route = nullptr;  // the channel it went through
		ref<PendingRequest> request;
	};
	std::shared_ptr<OpenInFlight> openRequest_;
	ref<PendingRequest> listener_;  // on the route channel: its number is the way back
	uint32_t connectionId_ = zt::BADID;
	std::vector<zt::message> queue_;  // sent before the connection opened
	OnOpen onOpen_;
};
