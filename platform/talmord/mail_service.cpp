#include "platform/talmord/mail_service.h"

#include <ctime>
#include <memory>

#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/talmord/mail_message.h"
#include "platform/talmord/secret_blanking.h"
#include "platform/talmord/service_host.h"

namespace talmord {

MailService::MailService(zt::ThinRunner& runner, zt::Handler& replier, zt::AllowList allowed)
	: replier_(replier), allowed_(std::move(allowed)), transfers_(runner, allowed_)
{
}

std::optional<zt::message> MailService::command(const zt::message& request, uint32_t command)
{
	if (command != kCmdSendMail)
		return std::nullopt;
	std::string tag = "talmord: mail #" + std::to_string(++mailsAsked_) + ": ";
	zt::logInfo({}, tag + blankedRequestText(request, {kMailPassword}));
	zt::message reply = send(request, tag);
	if (zt::isError(reply))
		zt::logWarning({}, tag + "refused: " + zt::getErrorText(reply));
	return reply;
}

zt::message MailService::send(const zt::message& request, const std::string& logTag)
{
	std::string error;
	std::optional<MailRequest> mail = readMailRequest(request, &error);
	if (!mail)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, error);
	// Names are checked by the transfer once resolved; nothing is sent before.
	if (mail->serverAddress && !allowed_.allows(*mail->serverAddress))
		return zt::errorMsg(zt::ERR_NOT_PERMITTED, allowed_.refusal(serverText(*mail)));

	MailJob job;
	job.url = mailUrl(*mail);
	job.requireStartTls = mail->tlsMode == kTlsStartTls;
	job.user = mail->user;
	job.password = mail->password;
	std::vector<std::string> from = envelopeAddresses(mail->from);
	job.envelopeFrom = from.empty() ? "" : from.front();
	job.recipients = recipientsOf(*mail);
	job.text = mailText(*mail, std::time(nullptr));
	transfers_.send(std::move(job),
		[this, request, logTag](const MailTransfers::Outcome& outcome) { answer(request, logTag, outcome); });
	return zt::Handler::noReply();
}

void MailService::answer(const zt::message& request, const std::string& logTag, const MailTransfers::Outcome& outcome)
{
	zt::logLine(outcome.ok ? zt::LogLevel::Info : zt::LogLevel::Warning, {},
		logTag + (outcome.ok ? "sent" : "failed: " + outcome.error));
	if (request.get<bool>(zt::SYS_WANTS_REPLY))
		replier_.replyMessage(request, outcome.ok ? zt::message{} : zt::failedMsg(outcome.error));
}

void installMailService(ServiceLooper& looper, const zt::AllowList& allowed)
{
	auto service = std::make_shared<MailService>(looper, looper, allowed);
	looper.rootCommand = [service](const zt::message& request, uint32_t command) {
		return service->command(request, command);
	};
}

}  // namespace talmord
