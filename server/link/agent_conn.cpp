// Opening, sending through and closing a management connection.
#include "server/link/agent_conn.h"

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/link/request_channel.h"
#include "server/link/tal_link.h"

namespace {

// Puts head in front of the path stored under key, in the order given: {7} with head {5, 12}
// becomes {5, 12, 7}.
void prepend(zt::message& msg, uint32_t key, std::initializer_list<uint32_t> head)
{
	std::vector<uint32_t> path = msg.get<std::vector<uint32_t>>(key);
	path.insert(path.begin(), head);
	msg.insert_vector(key, std::move(path));
}

}  // namespace

zt::message withoutConnectionHop(zt::message msg)
{
	std::vector<uint32_t> source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	// A hop is two elements, the service and the connection's id: {kConnectionService, 12, 7}
	// becomes {7}. A path that is shorter or starts otherwise is left alone.
	if (source.size() < 2 || source.front() != kConnectionService)
		return msg;
	source.erase(source.begin(), source.begin() + 2);
	msg.insert_vector(zt::SYS_SOURCE, std::move(source));
	return msg;
}

AgentConn::AgentConn(LinkEnvironment& environment, uint32_t agentId, std::string name)
	: environment_(environment), name_(std::move(name)), agentId_(agentId)
{
}

AgentConn::~AgentConn()
{
	// Only a connection whose id has arrived can be closed here; one still being opened is closed
	// by closeAbandoned when its answer comes. The lookup also refreshes route_ for the call
	// below.
	if (connectionId_ != zt::BADID && lookUpRoute().channel)
		ref<PendingRequest> none = route_->sendRequest(closeRequest(connectionId_), {}, 0);
	onOpen_ = nullptr;
	queue_.clear();
	listener_ = nullptr;
	// The record stays with its callback until the answer comes (or its channel goes).
	if (openRequest_)
		openRequest_->owner = nullptr;
	openRequest_ = nullptr;
	agentRegistration_ = nullptr;
	agentLink_ = nullptr;
}

AgentRoute AgentConn::lookUpRoute()
{
	// Looked up anew for each use, since the route may have gone or changed since the last one.
	// Without a channel the listeners are told why.
	AgentRoute route = environment_.findAgentRoute(agentId_);
	route_ = route.channel;
	if (!route_)
		notifyListenersLater(route.failure);
	return route;
}

void AgentConn::open(zt::Be32 address, bool secure, const std::string& user, const std::string& password, OnOpen onOpen)
{
	onOpen_ = std::move(onOpen);
	AgentRoute route = lookUpRoute();
	if (!route_)
		return;
	if (route.agentLink) {
		agentLink_ = route.agentLink;
		agentRegistration_ = agentLink_->addStatusListener(
			[this](RequestChannel* channel, const std::string& text) { onAgentStatus(channel, text); });
	}
	// Through an agent, what the router sends back also passed the agent's
	// own connection, whose hop stands first on its sender path: without it,
	// this connection's channel sees the router's paths behind its own hop
	// only, as over a direct connection.
	const bool throughAgent = route.agentLink != nullptr;
	listener_ = route_->addListener([this, throughAgent](const zt::message& msg) {
		zt::message inner = throughAgent ? withoutConnectionHop(msg) : msg;
		std::vector<uint32_t> to = inner.get<std::vector<uint32_t>>(zt::SYS_TO);
		// The first element is this listener's own key, which send() put on the sender path; what
		// remains is the address behind it.
		to.erase(to.begin());
		inner.insert_vector(zt::SYS_TO, std::move(to));
		deliver(inner);
	});
	zt::message request;
	request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kConnectionService});
	request.insert(zt::SYS_COMMAND, CONN_CMD_OPEN);
	request.insert(kOpenAddress, address);
	request.insert(kOpenPort, kManagementPort);
	request.insert(kOpenSecure, secure);
	request.insert(kOpenUser, user);
	request.insert(kOpenPassword, password);
	// Shared by this object and the reply callback, so the callback never needs a pointer to a
	// connection that may be gone: the destructor clears owner. The record also holds the route,
	// through which a late answer can still be closed.
	auto inFlight = std::make_shared<OpenInFlight>();
	inFlight->owner = this;
	inFlight->route = route_;
	inFlight->request = route_->sendRequest(
		std::move(request),
		[inFlight](const zt::message& reply) {
			// The record holds the request and the request's callback holds the record. Moving the
			// request out breaks that circle, and the local reference keeps it alive until the
			// callback returns.
			ref<PendingRequest> done = std::move(inFlight->request);
			if (inFlight->owner)
				inFlight->owner->onOpenReply(reply);
			else
				closeAbandoned(*inFlight->route, reply);
		},
		0);
	openRequest_ = std::move(inFlight);
}

void AgentConn::closeAbandoned(RequestChannel& route, const zt::message& reply)
{
	// An error or a missing id means nothing was opened, so there is nothing to close.
	uint32_t id = reply.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	if (zt::isError(reply) || id == zt::BADID)
		return;
	ref<PendingRequest> none = route.sendRequest(closeRequest(id), {}, 0);
}

zt::message AgentConn::closeRequest(uint32_t connectionId)
{
	zt::message close;
	close.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kConnectionService});
	close.insert(zt::SYS_COMMAND, CONN_CMD_CLOSE);
	close.insert(zt::OBJ_ID, connectionId);
	return close;
}

void AgentConn::onOpenReply(const zt::message& reply)
{
	// What runs below, onOpen above all, may drop the last outside reference; this one keeps the
	// object alive until the method returns.
	ref<AgentConn> keep(this);
	openRequest_->owner = nullptr;
	openRequest_ = nullptr;
	if (zt::isError(reply)) {
		notifyListenersLater(zt::getErrorText(reply));
		return;
	}
	if (!lookUpRoute().channel)
		return;
	// Must be set before the queue is sent, or send() would put each message back into the queue.
	connectionId_ = reply.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	std::vector<zt::message> queued = std::move(queue_);
	queue_.clear();
	for (zt::message& msg : queued)
		send(std::move(msg));
	// Called through a copy, so the callback may replace or clear onOpen_ while it runs.
	if (OnOpen onOpen = onOpen_)
		onOpen(reply.get<bool>(kOpenLoggedIn));
}

void AgentConn::send(zt::message msg)
{
	// Until the open is answered messages wait here, and onOpenReply sends them in the same order.
	if (connectionId_ == zt::BADID) {
		queue_.push_back(std::move(msg));
		return;
	}
	if (!lookUpRoute().channel || !listener_)
		return;
	prepend(msg, zt::SYS_TO, {kConnectionService, connectionId_});
	// With the listener's key in front of the sender path, answers come back to the listener set
	// up in open(), which takes the key off again.
	prepend(msg, zt::SYS_SOURCE, {listener_->key()});
	ref<PendingRequest> none = route_->sendRequest(std::move(msg), {}, 0);
}

void AgentConn::onAgentStatus(RequestChannel* channel, const std::string& text)
{
	// A null channel means that the agent has gone.
	if (!channel)
		notifyListenersLater("agent disconnected: " + text);
	agentLink_ = nullptr;
}
