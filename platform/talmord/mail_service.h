// The e-mail service [40]: command 123 sends one mail over SMTP (STARTTLS,
// SMTPS and AUTH as the request asks) to a server in talmord's allow-list.
// A server given by name is resolved by talmord's own look-ups, which ask
// only DNS servers in the list, and reached at an address the list allows.
// The answer, sent only to a sender that awaits one, is empty once the
// server took the mail, else an error with the reason and the server's words.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/courier/handler.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/mail_transfers.h"
#include "platform/talmord/name_lookups.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

class ServiceLooper;

class MailService {
public:
	// replier answers the requests (the service's looper); runner drives the transfers.
	MailService(zt::ThinRunner& runner, zt::Handler& replier, zt::AllowList allowed);

	// Command 123; nullopt for any other command.
	std::optional<zt::message> command(const zt::message& request, uint32_t command);

private:
	zt::message send(const zt::message& request, const std::string& logTag);
	// Starts the transfer to the first allowed of addresses, or answers why not.
	void sendResolved(const zt::message& request, const std::string& logTag, MailJob job, const std::string& name,
		uint16_t port, const NameLookups::Answer& found);
	void answer(const zt::message& request, const std::string& logTag, const MailTransfers::Outcome& outcome);

	zt::Handler& replier_;
	uint64_t mailsAsked_ = 0;  // numbers the mails in the log
	zt::AllowList allowed_;
	MailTransfers transfers_;
	// Last: destroying it ends the open look-ups, whose answers go out
	// through the replier and start no transfer.
	NameLookups lookups_;
};

// Serves the mail service on looper (its root commands).
void installMailService(ServiceLooper& looper, const zt::AllowList& allowed);

}  // namespace talmord
