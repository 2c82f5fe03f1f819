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
	: replier_(replier), allowed_(std::move(allowed)), transfers_(runner, allowed_), lookups_(runner, allowed_)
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
	if (mail->serverAddress && !allowed_.allows(*mail->serverAddress))
		return zt::failedMsg(allowed_.refusal(serverText(*mail)));

	MailJob job;
	job.url = mailUrl(*mail);
	job.requireStartTls = mail->tlsMode == kTlsStartTls;
	job.user = mail->user;
	job.password = mail->password;
	std::vector<std::string> from = envelopeAddresses(mail->from);
	job.envelopeFrom = from.empty() ? "" : from.front();
	job.recipients = recipientsOf(*mail);
	job.text = mailText(*mail, std::time(nullptr));
	if (mail->serverAddress) {
		transfers_.send(std::move(job),
			[this, request, logTag](const MailTransfers::Outcome& outcome) { answer(request, logTag, outcome); });
		return zt::Handler::noReply();
	}
	// libcurl would ask the system's resolver, whichever server that names.
	auto shared = std::make_shared<MailJob>(std::move(job));
	lookups_.byName(mail->serverName, std::nullopt,
		[this, request, logTag, shared, name = mail->serverName, port = mail->port](const NameLookups::Answer& found) {
			sendResolved(request, logTag, std::move(*shared), name, port, found);
		});
	return zt::Handler::noReply();
}

void MailService::sendResolved(const zt::message& request, const std::string& logTag, MailJob job,
	const std::string& name, uint16_t port, const NameLookups::Answer& found)
{
	if (!found.error.empty()) {
		answer(request, logTag, {false, "cannot resolve " + name + ": " + found.error});
		return;
	}
	std::string addresses;
	for (zt::Be32 address : found.addresses)
		if (allowed_.allows(zt::IPv4::fromBe32(address)))
			addresses += (addresses.empty() ? "" : ",") + zt::IPv4::fromBe32(address).toString();
	if (addresses.empty()) {
		answer(request, logTag, {false, allowed_.refusal(zt::IPv4::fromBe32(found.addresses.front()).toString())});
		return;
	}
	// The name stays in the URL (the server's certificate is checked against
	// it); libcurl takes its addresses from here and asks no resolver.
	job.resolve = name + ":" + std::to_string(port) + ":" + addresses;
	transfers_.send(std::move(job),
		[this, request, logTag](const MailTransfers::Outcome& outcome) { answer(request, logTag, outcome); });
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
