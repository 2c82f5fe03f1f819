// The e-mail service [40]: command 123 sends one mail over SMTP (STARTTLS,
// SMTPS and AUTH as the request asks) to a server in talmord's allow-list.
// A server given by name is resolved by talmord's own look-ups, which ask
// only DNS servers in the list, and reached at an address the list allows.
// The answer, sent only to a sender that awaits one, is empty once the
// server took the mail, else an error with the reason and the server's words.
// A mail's body is bounded, and the mails on their way are charged to one
// account per requester, per user and in all; a requester's mails end when
// it leaves the bus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/courier/handler.h"
#include "platform/courier/reply_route.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/mail_transfers.h"
#include "platform/talmord/name_lookups.h"
#include "platform/talmord/requester_work.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

class ServiceLooper;

// A mail's body at most, by default; the mails on their way at most in all,
// and the bytes they hold (a user, or a requester, half of either).
constexpr size_t kDefaultMaxMailBodyBytes = 256 * 1024;
constexpr uint32_t kDefaultMaxMails = 64;
constexpr uint64_t kDefaultMaxMailBytes = 32u << 20;
// What a mail request may hold beside its body (addresses, subject, account).
constexpr size_t kMaxMailHeadBytes = 16 * 1024;

struct MailBounds {
	size_t maxBodyBytes = kDefaultMaxMailBodyBytes;
	zt::AccountBounds onTheirWay = zt::AccountBounds::halves(kDefaultMaxMails, kDefaultMaxMailBytes);
};

class MailService {
public:
	// replier answers the requests (the service's looper); runner drives the transfers.
	MailService(zt::ThinRunner& runner, zt::Handler& replier, zt::AllowList allowed, MailBounds bounds = {});

	// Command 123; nullopt for any other command.
	std::optional<zt::message> command(const zt::message& request, uint32_t command);
	// A peer left the bus: its mails end unanswered.
	void requesterLeft(const zt::Path& departed);
	const RequesterWork& work() const { return work_; }

private:
	// What the answer needs of a request, kept instead of the request.
	struct Pending {
		zt::ReplyRoute route;
		std::string logTag;
		uint64_t work = 0;
		const void* transfer = nullptr;  // once the transfer started
		bool ended = false;              // the requester left meanwhile
	};
	using PendingPtr = std::shared_ptr<Pending>;

	zt::message send(const zt::message& request, const std::string& logTag);
	// Why the request is too large to take; "" when it is not.
	std::string tooLarge(const zt::message& request) const;
	void start(const PendingPtr& pending, MailJob job);
	// Starts the transfer to the first allowed of addresses, or answers why not.
	void sendResolved(const PendingPtr& pending, MailJob job, const std::string& name, uint16_t port,
		const NameLookups::Answer& found);
	void answer(const PendingPtr& pending, const MailTransfers::Outcome& outcome);

	zt::Handler& replier_;
	size_t maxBodyBytes_;
	RequesterWork work_;
	uint64_t mailsAsked_ = 0;  // numbers the mails in the log
	zt::AllowList allowed_;
	MailTransfers transfers_;
	// Last: destroying it ends the open look-ups, whose answers go out
	// through the replier and start no transfer.
	NameLookups lookups_;
};

// Serves the mail service on looper (its root commands).
void installMailService(ServiceLooper& looper, const zt::AllowList& allowed, const MailBounds& bounds = {});

}  // namespace talmord
