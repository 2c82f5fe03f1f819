/*
 * Turns a mail request into an SMTP transfer and answers it later, once the outcome is known. The
 * request is checked and charged to its requester first, and a refusal up to that point is the
 * direct reply. After that a numeric server address leads straight to the transfer, while a server
 * name goes through a look-up first. Both routes share one Pending record and report through
 * answer. If the requester leaves meanwhile, the record is marked ended and the next step to see
 * it stops there.
 */
#include "platform/talmord/mail_service.h"

#include <ctime>
#include <memory>
#include <variant>

#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"
#include "platform/talmord/mail_message.h"
#include "platform/talmord/secret_blanking.h"
#include "platform/talmord/service_host.h"

namespace talmord {

namespace {

// What a transfer holds beside its text: libcurl's handle and its upload
// and receive buffers.
constexpr uint64_t kTransferOverheadBytes = 96 * 1024;

}  // namespace

// transfers_ and lookups_ get the member allowed_, since the parameter has been moved from by
// then. transfers_ keeps a reference to it, so allowed_ must stay declared before it.
MailService::MailService(zt::ThinRunner& runner, zt::Handler& replier, zt::AllowList allowed, MailBounds bounds)
	: replier_(replier),
	  maxBodyBytes_(bounds.maxBodyBytes),
	  work_("mails on their way", bounds.onTheirWay),
	  allowed_(std::move(allowed)),
	  transfers_(runner, allowed_),
	  lookups_(runner, allowed_)
{
}

std::optional<zt::message> MailService::command(const zt::message& request, uint32_t command)
{
	if (command != kCmdSendMail)
		return std::nullopt;
	// Counted before any check, so a refused mail uses up a number too and log tags stay distinct.
	std::string tag = "mail #" + std::to_string(++mailsAsked_) + ": ";
	zt::logInfo({}, tag + blankedRequestText(request, {kMailPassword}));
	zt::message reply = send(request, tag);
	if (zt::isError(reply))
		zt::logWarning({}, tag + "refused: " + zt::getErrorText(reply));
	return reply;
}

std::string MailService::tooLarge(const zt::message& request) const
{
	// A body that is missing or not a string counts as 0 bytes, which leaves the head limit to
	// bound the request.
	const zt::message::Field* body = request.find(kMailBody);
	const auto* text = body ? std::get_if<std::string>(&body->value) : nullptr;
	size_t bodyBytes = text ? text->size() : 0;
	if (bodyBytes > maxBodyBytes_)
		return "mail body of " + std::to_string(bodyBytes) + " bytes is above the " + std::to_string(maxBodyBytes_) +
			"-byte limit";
	// The routing and identity fields are the broker's, a few dozen bytes.
	size_t head = request.flatSize() - bodyBytes;
	// With a 1000-byte body, a flat size of 17384 leaves a head of 16384 and passes; one byte more
	// is refused.
	if (head > kMaxMailHeadBytes)
		return "mail request of " + std::to_string(head) + " bytes beside its body is above the " +
			std::to_string(kMaxMailHeadBytes) + "-byte limit";
	return {};
}

zt::message MailService::send(const zt::message& request, const std::string& logTag)
{
	std::string error = tooLarge(request);
	if (!error.empty())
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, error);
	std::optional<MailRequest> mail = readMailRequest(request, &error);
	if (!mail)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, error);
	// Only a numeric address can be judged here; a named server's addresses are checked in
	// sendResolved.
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
	// job.text carries the mail from here on, so the parsed copy of the body is dropped.
	mail->body.clear();
	mail->body.shrink_to_fit();

	auto pending = std::make_shared<Pending>();
	// A text of 1000 bytes is charged as 99304, the overhead included. Nothing has started yet, so
	// a refusal needs no clean-up.
	error = work_.admit(request, job.text.size() + kTransferOverheadBytes, &pending->work);
	if (!error.empty())
		return zt::failedMsg(error);
	pending->route = zt::ReplyRoute::of(request);
	pending->logTag = logTag;
	// The weak pointer keeps this callback from holding the record alive. A cancelled transfer
	// never runs its done, so no answer follows.
	work_.onEnd(pending->work, [this, weak = std::weak_ptr<Pending>(pending)] {
		if (PendingPtr p = weak.lock()) {
			p->ended = true;
			if (p->transfer)
				transfers_.cancel(p->transfer);
			zt::logInfo({}, p->logTag + "ended, its requester has left");
		}
	});
	if (mail->serverAddress) {
		start(pending, std::move(job));
		return zt::Handler::noReply();
	}
	// libcurl would ask the system's resolver, whichever server that names.
	auto shared = std::make_shared<MailJob>(std::move(job));
	// The job is shared so that copying the callback does not copy the mail's text. It is moved
	// out when the answer comes, so the callback can serve only one call.
	lookups_.byName(mail->serverName, std::nullopt,
		[this, pending, shared, name = mail->serverName, port = mail->port](
			const NameLookups::Answer& found) { sendResolved(pending, std::move(*shared), name, port, found); });
	return zt::Handler::noReply();
}

void MailService::start(const PendingPtr& pending, MailJob job)
{
	if (pending->ended)
		return;
	// When send fails at once, answer runs inside it and nullptr is returned, so transfer ends up
	// null in that case too.
	pending->transfer = transfers_.send(std::move(job),
		[this, pending](const MailTransfers::Outcome& outcome) { answer(pending, outcome); });
}

void MailService::sendResolved(const PendingPtr& pending, MailJob job, const std::string& name, uint16_t port,
	const NameLookups::Answer& found)
{
	// A requester's departure cancels a transfer but not an open look-up, so its answer can still
	// arrive here.
	if (pending->ended)
		return;
	if (!found.error.empty()) {
		answer(pending, {false, "cannot resolve " + name + ": " + found.error});
		return;
	}
	// All the allowed addresses are kept, in the order found: of A, B and C with B not allowed,
	// the list is "A,C".
	std::string addresses;
	for (zt::Be32 address : found.addresses)
		if (allowed_.allows(zt::IPv4::fromBe32(address)))
			addresses += (addresses.empty() ? "" : ",") + zt::IPv4::fromBe32(address).toString();
	if (addresses.empty()) {
		answer(pending, {false, allowed_.refusal(zt::IPv4::fromBe32(found.addresses.front()).toString())});
		return;
	}
	// The name stays in the URL (the server's certificate is checked against
	// it); libcurl takes its addresses from here and asks no resolver.
	job.resolve = name + ":" + std::to_string(port) + ":" + addresses;
	start(pending, std::move(job));
}

void MailService::answer(const PendingPtr& pending, const MailTransfers::Outcome& outcome)
{
	// The key is a libcurl handle's address, which a later transfer may reuse; clearing it keeps a
	// late cancel off another mail.
	pending->transfer = nullptr;
	work_.done(pending->work);
	if (pending->ended)
		return;
	zt::logLine(outcome.ok ? zt::LogLevel::Info : zt::LogLevel::Warning, {},
		pending->logTag + (outcome.ok ? "sent" : "failed: " + outcome.error));
	// The outcome is logged above even when the sender awaits no reply.
	if (!pending->route.wanted)
		return;
	zt::message reply = outcome.ok ? zt::message{} : zt::failedMsg(outcome.error);
	if (zt::Looper* looper = replier_.looper()) {
		std::move(pending->route).address(reply, replier_.path());
		looper->send(reply);
	}
}

void MailService::requesterLeft(const zt::Path& departed) { work_.departed(departed); }

void installMailService(ServiceLooper& looper, const zt::AllowList& allowed, const MailBounds& bounds)
{
	// The looper is both runner and replier. The two hooks share ownership of the service, so it
	// lives as long as either hook does.
	auto service = std::make_shared<MailService>(looper, looper, allowed, bounds);
	looper.rootCommand = [service](const zt::message& request, uint32_t command) {
		return service->command(request, command);
	};
	looper.requesterLeft = [service](const zt::Path& departed) { service->requesterLeft(departed); };
}

}  // namespace talmord
