// The e-mail service [40]: command 123 sends one mail over SMTP (STARTTLS,
// SMTPS and AUTH as the request asks) to a server in talmord's allow-list.
// The answer, sent only to a sender that awaits one, is empty once the
// server took the mail, else an error with the reason and the server's words.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/courier/handler.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/mail_transfers.h"

namespace talmord {

class ServiceLooper;

constexpr uint32_t kMailService = 40;
constexpr uint32_t kCmdSendMail = 123;

class MailService {
public:
	// replier answers the requests (the service's looper); runner drives the transfers.
	MailService(zt::ThinRunner& runner, zt::Handler& replier, zt::AllowList allowed);

	// Command 123; nullopt for any other command.
	std::optional<zt::message> command(const zt::message& request, uint32_t command);

private:
	zt::message send(const zt::message& request, const std::string& logTag);
	void answer(const zt::message& request, const std::string& logTag, const MailTransfers::Outcome& outcome);

	zt::Handler& replier_;
	uint64_t mailsAsked_ = 0;  // numbers the mails in the log
	zt::AllowList allowed_;
	MailTransfers transfers_;
};

// Serves the mail service on looper (its root commands).
void installMailService(ServiceLooper& looper, const zt::AllowList& allowed);

}  // namespace talmord
