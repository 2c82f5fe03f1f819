// Open and close commands, the relayed connections and their way back.
#include "platform/talmord/connection_service.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/courier/lstream.h"
#include "platform/courier/origin.h"
#include "platform/kitbag/client_account.h"
#include "platform/talmord/frame_link.h"
#include "platform/talmord/link_messages.h"
#include "platform/talmord/management_port.h"
#include "platform/talmord/secret_blanking.h"
#include "platform/talmord/service_host.h"
#include "platform/wire/management_link_wire.h"

namespace talmord {

namespace {

using zt::Path;

class ConnectionService;

bool startsWith(const Path& path, const Path& head)
{
	return !head.empty() && path.size() >= head.size() && std::equal(head.begin(), head.end(), path.begin());
}

// One connection, served under its id on the service's looper. After its TCP
// link ended it stays until its opener closes it, answering "link closed".
// What waits in its queue for the far end is charged to the service's
// account under the opener and its user; a message that would pass their
// share is not taken.
class RelayedConnection : public zt::Handler {
public:
	RelayedConnection(ConnectionService& service, uint32_t id, Path opener, zt::IPv4 address, uint16_t port,
		zt::message openRequest);
	~RelayedConnection() override;

	const Path& opener() const { return opener_; }
	void handle(const zt::message& msg) override;
	void cmdDisconnected(const Path& departed) override;

private:
	void onConnected(const std::string& error);
	void fromFarEnd(zt::message msg);
	// Charges the queue with bytes more; "" when they fit, else the refusal.
	std::string makeRoom(uint64_t bytes);
	// The charge follows the queue down as the far end takes it.
	void settleCharge();
	void refuse(const zt::message& msg, bool wantsReply, const std::string& refusal);
	std::string prefix() const { return "connection " + std::to_string(id_) + " to " + target_ + ": "; }

	ConnectionService& service_;
	uint32_t id_;
	Path opener_;         // see openerOf: the only sender that may use it
	std::string user_;    // the opener's user, whose share the queue takes
	bool ended_ = false;  // the link was up and ended
	std::string target_;
	zt::message openRequest_;  // answered once the link is up
	// Before the charge, which must not outlive it; the link, which holds
	// what is charged, after.
	std::shared_ptr<zt::ClientAccount> account_;
	zt::ClientAccount::Ticket charge_;
	uint64_t refusedSinceTaken_ = 0;  // messages refused since one was last taken
	std::unique_ptr<FrameLink> link_;
	ReturnPaths returnPaths_;
};

class ConnectionService {
public:
	ConnectionService(ServiceLooper& looper, zt::AllowList allowed, const RelayBounds& bounds)
		: looper_(looper),
		  allowed_(std::move(allowed)),
		  linksPerOpener_(bounds.linksPerOpener),
		  queued_(std::make_shared<zt::ClientAccount>("bytes waiting for far ends", queueBounds(bounds)))
	{
	}

	std::optional<zt::message> command(const zt::message& request, uint32_t command)
	{
		if (command == kConnCmdOpen)
			return open(request);
		if (command == kConnCmdClose)
			return close(request);
		if (command == kConnCmdCloseMine)
			return closeMine(request);
		return std::nullopt;
	}

	ServiceLooper& looper() { return looper_; }
	const std::shared_ptr<zt::ClientAccount>& queued() const { return queued_; }

	// Ends connection id (its handler may be the caller: it goes at the next turn).
	void drop(uint32_t id)
	{
		auto it = connections_.find(id);
		if (it == connections_.end())
			return;
		looper_.removeHandler(id);
		std::shared_ptr<RelayedConnection> gone = std::move(it->second);
		connections_.erase(it);
		looper_.post([gone] {});
	}

private:
	// Bytes as the option says, a user and an opener half; one queue is one
	// item, and an opener's queues are bounded in number already.
	static zt::AccountBounds queueBounds(const RelayBounds& bounds)
	{
		zt::AccountBounds b = zt::AccountBounds::halves(kMaxLinksPerOpener * 2, bounds.queuedBytes);
		b.requesterItems = b.userItems = b.totalItems;
		return b;
	}

	zt::message open(const zt::message& request)
	{
		zt::IPv4 address = zt::IPv4::fromBe32(request.get<zt::Be32>(kConnAddress));
		uint32_t port = request.get<uint32_t>(kConnPort, kManagementPort);
		Path source = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
		zt::logInfo({}, "open " + blankedRequestText(request, {kConnPassword}));
		if (port == 0 || port > 0xffff)
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "bad port " + std::to_string(port));
		if (!allowed_.allows(address))
			return zt::failedMsg(allowed_.refusal(address.toString()));
		if (source.empty())
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no sender");
		Path opener = openerOf(source);
		size_t held = 0;
		for (const auto& [id, connection] : connections_)
			held += connection->opener() == opener;
		if (held >= linksPerOpener_)
			return zt::failedMsg("too many connections open (" + std::to_string(held) + "); close one first");
		// Ids are handler numbers on this looper: they start at 1 and are not
		// reused while the service runs, so a late message never reaches a
		// newer connection.
		uint32_t id = ++lastId_;
		connections_[id] = std::make_shared<RelayedConnection>(*this, id, opener, address, uint16_t(port), request);
		looper_.addHandler(id, connections_[id].get());
		return zt::Handler::noReply();
	}

	zt::message close(const zt::message& request)
	{
		uint32_t id = request.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		auto it = connections_.find(id);
		Path source = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
		if (it == connections_.end() || !startsWith(source, it->second->opener()))
			return zt::errorMsg(zt::ERR_NOT_FOUND, "no connection " + std::to_string(id));
		zt::logInfo({}, "connection " + std::to_string(id) + " closed by its opener");
		drop(id);
		return {};
	}

	// A management session that ends says so: what it opened goes with it.
	zt::message closeMine(const zt::message& request)
	{
		Path opener = openerOf(request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
		std::vector<uint32_t> ids;
		for (const auto& [id, connection] : connections_)
			if (connection->opener() == opener)
				ids.push_back(id);
		for (uint32_t id : ids) {
			zt::logInfo({},
				"connection " + std::to_string(id) + " closed: its opener " + zt::pathText(opener) + " ended");
			drop(id);
		}
		return {};
	}

	ServiceLooper& looper_;
	zt::AllowList allowed_;
	size_t linksPerOpener_;
	std::shared_ptr<zt::ClientAccount> queued_;  // what the connections' queues hold
	uint32_t lastId_ = 0;
	std::map<uint32_t, std::shared_ptr<RelayedConnection>> connections_;
};

RelayedConnection::RelayedConnection(ConnectionService& service, uint32_t id, Path opener, zt::IPv4 address,
	uint16_t port, zt::message openRequest)
	: service_(service),
	  id_(id),
	  opener_(std::move(opener)),
	  user_(openRequest.get<std::string>(zt::SYS_USER)),
	  target_(address.toString() + ":" + std::to_string(port)),
	  openRequest_(std::move(openRequest)),
	  account_(service.queued())
{
	link_ = std::make_unique<FrameLink>(service.looper(), address, port,
		[this](const std::string& error) { onConnected(error); });
}

RelayedConnection::~RelayedConnection()
{
	// What the queue held is freed with the link: then the charge goes.
	link_.reset();
	charge_.release();
	account_->giveBackAfterDrop();
}

void RelayedConnection::onConnected(const std::string& error)
{
	zt::message request = std::move(openRequest_);
	if (!error.empty()) {
		zt::logInfo({}, prefix() + error);
		service_.looper().replyMessage(request, zt::failedMsg(error));
		service_.drop(id_);
		return;
	}
	link_->onMessage([this](zt::message msg) { fromFarEnd(std::move(msg)); });
	link_->onClosed([this](const std::string& reason) {
		ended_ = true;
		zt::logInfo({}, prefix() + "link ended" + (reason.empty() ? "" : ": " + reason));
		settleCharge();
	});
	link_->onWritten([this] { settleCharge(); });
	zt::message reply;
	reply.insert(zt::OBJ_ID, id_);
	reply.insert(kConnLoggedIn, false);
	service_.looper().replyMessage(request, std::move(reply));
}

void RelayedConnection::handle(const zt::message& msg)
{
	bool wantsReply = msg.get<bool>(zt::SYS_WANTS_REPLY) && !msg.get<bool>(zt::SYS_IS_REPLY);
	if (zt::fromPeer(msg) && !startsWith(msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE), opener_)) {
		// Another party's messages never take the opener's connection.
		if (wantsReply)
			replyError(msg, zt::ERR_NOT_PERMITTED, "");
		return;
	}
	if (!link_->isOpen()) {
		// The opener learns at once, not by its own time-out.
		if (wantsReply)
			replyError(msg, zt::ERR_FAILED, ended_ ? kLinkClosed : "link not open yet");
		return;
	}
	zt::message out = withoutStamps(msg);
	size_t bytes = out.flatSize();
	if (bytes > kLinkMaxFrame) {
		if (wantsReply)
			replyError(msg, zt::ERR_FAILED, "message too large for the connection");
		return;
	}
	if (std::string refused = makeRoom(bytes + zt::kFramePrefixBytes); !refused.empty()) {
		refuse(msg, wantsReply, refused);
		return;
	}
	if (refusedSinceTaken_ > 0) {
		zt::logInfo({},
			prefix() + "the far end takes data again, after " + std::to_string(refusedSinceTaken_) +
				" messages were refused");
		refusedSinceTaken_ = 0;
	}
	returnPaths_.note(msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
	link_->send(out);
	settleCharge();
}

std::string RelayedConnection::makeRoom(uint64_t bytes)
{
	uint64_t queued = link_->queuedBytes() + bytes;
	if (charge_)
		return account_->recharge(charge_, queued);
	return account_->charge(opener_, user_, queued, charge_);
}

void RelayedConnection::settleCharge()
{
	if (!charge_)
		return;
	uint64_t queued = link_->queuedBytes();
	if (queued == 0)
		charge_.release();
	else
		account_->recharge(charge_, queued);
	account_->giveBackAfterDrop();
}

// The opener is held back: what it sends is not taken until the far end has
// taken enough of what waits. A request learns why; a message that asks no
// answer is dropped, the first of a spell with a line in the log.
void RelayedConnection::refuse(const zt::message& msg, bool wantsReply, const std::string& refusal)
{
	std::string why = "the far end is not taking what was sent (" + std::to_string(link_->queuedBytes()) +
		" bytes wait for it): " + refusal + "; send again once it has taken them";
	if (refusedSinceTaken_++ == 0)
		zt::logWarning({}, prefix() + why);
	if (wantsReply)
		replyError(msg, zt::ERR_FAILED, prefix() + why);
}

void RelayedConnection::fromFarEnd(zt::message msg)
{
	Path to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (!returnPaths_.contains(to)) {
		zt::logWarning({},
			prefix() + "dropped a message to " + zt::pathText(to) + ", where nothing over this connection came from");
		return;
	}
	Path source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	source.insert(source.begin(), id_);
	msg = withoutStamps(std::move(msg));
	msg.insert_vector(zt::SYS_SOURCE, std::move(source));
	service_.looper().send(msg);
}

void RelayedConnection::cmdDisconnected(const Path& departed)
{
	if (!departed.empty() && departed.front() == opener_.front())
		service_.drop(id_);
}

}  // namespace

void installConnectionService(ServiceLooper& looper, const zt::AllowList& allowed, const RelayBounds& bounds)
{
	auto service = std::make_shared<ConnectionService>(looper, allowed, bounds);
	looper.rootCommand = [service](const zt::message& request, uint32_t command) {
		return service->command(request, command);
	};
}

}  // namespace talmord
