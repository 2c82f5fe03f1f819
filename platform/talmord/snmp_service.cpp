// Each request gets its own exchange, kept here by a number until its reply
// went out; failures are logged with the request, its secrets blanked.
#include "platform/talmord/snmp_service.h"

#include <variant>

#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"
#include "platform/courier/message_json.h"
#include "platform/kitbag/address.h"
#include "platform/talmord/secret_blanking.h"
#include "platform/talmord/snmp_library.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

namespace {

// "1.3.6.1.2.1.4.22.1" (the first OID asked), or "" for none.
std::string firstOidText(const zt::message& request)
{
	std::vector<zt::message> varbinds = request.get<std::vector<zt::message>>(kSnmpVarbinds);
	if (varbinds.empty())
		return "";
	std::string text;
	for (uint32_t part : varbinds.front().get<std::vector<uint32_t>>(1))
		text += (text.empty() ? "" : ".") + std::to_string(part);
	return text;
}

// "snmp 127.0.0.1 1.3.6.1.2.1.4.22.1": the agent and the OID (the table a
// poll walks), for the log.
std::string askedText(const zt::message& request)
{
	zt::Be32 address = request.get<zt::Be32>(kSnmpAddress);
	std::string oid = firstOidText(request);
	return "snmp " + zt::IPv4::fromBe32(address.value).toString() + (oid.empty() ? "" : " " + oid);
}

// One short line an operator can read: the agent, the OID and why. A
// request that goes unanswered is an agent that is not there, which a poll
// of every device meets often: that one is not worth a warning.
void logFailure(const std::string& asked, const std::string& why, zt::LogLevel level = zt::LogLevel::Warning)
{
	zt::logLine(level, {}, asked + ": " + why);
}

// The request for a debug line: secrets blanked, long texts cut.
std::string shownRequest(const zt::message& request)
{
	return blankedRequestText(request, {kSnmpCommunity, kSnmpV3AuthPass, kSnmpV3CryptPass});
}

// The same for a request refused at once, and the request at debug level.
void logFailure(const zt::message& request, const std::string& why)
{
	logFailure(askedText(request), why);
	zt::logDebug({}, "snmp request " + shownRequest(request));
}

// What a running request holds beside its request's bytes: net-snmp's
// session and PDU.
constexpr uint64_t kExchangeOverheadBytes = 4096;

}  // namespace

SnmpService::SnmpService(zt::AllowList allowed, zt::ThinRunner& runner, uint32_t maxWaitMs)
	: allowed_(std::move(allowed)),
	  runner_(runner),
	  maxWaitMs_(maxWaitMs),
	  work_("SNMP requests at once", zt::AccountBounds::halves(kMaxRunning, kMaxRunningBytes))
{
	initSnmpLibrary();
}

// The exchanges hold sockets and timers of the runner: they go first.
SnmpService::~SnmpService() { running_.clear(); }

zt::message SnmpService::begin(const zt::message& request, zt::Handler& replier)
{
	size_t bytes = request.flatSize();
	if (bytes > kMaxRequestBytes) {
		std::string why = "SNMP request of " + std::to_string(bytes) + " bytes is above the " +
			std::to_string(kMaxRequestBytes) + "-byte limit";
		logFailure(askedText(request), why);
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, why);
	}
	auto read = readSnmpRequest(request, maxWaitMs_);
	if (auto* why = std::get_if<std::string>(&read)) {
		logFailure(request, *why);
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, *why);
	}
	const SnmpRequest& snmp = std::get<SnmpRequest>(read);
	zt::IPv4 target = zt::IPv4::fromBe32(snmp.address);
	if (!allowed_.allows(target)) {
		std::string why = allowed_.refusal(target.toString());
		logFailure(request, why);
		return zt::failedMsg(why);
	}
	uint64_t id = 0;
	std::string refused = work_.admit(request, bytes + kExchangeOverheadBytes, &id);
	if (!refused.empty()) {
		// A flood is refused by the thousand: one line each at debug level only.
		logFailure(askedText(request), refused, zt::LogLevel::Debug);
		return zt::failedMsg(refused);
	}
	std::string error;
	auto exchange = SnmpExchange::start(
		snmp, runner_,
		[this, id,
			asked = Asked{zt::ReplyRoute::of(request), askedText(request),
				zt::logDebugEnabled() ? shownRequest(request) : std::string()},
			&replier](zt::message reply) { finish(id, asked, replier, std::move(reply)); },
		&error);
	if (!exchange) {
		work_.done(id);
		logFailure(request, error);
		return zt::failedMsg(error);
	}
	running_[id] = std::move(exchange);
	work_.onEnd(id, [this, id] { running_.erase(id); });
	return noReply();
}

void SnmpService::finish(uint64_t id, const Asked& asked, zt::Handler& replier, zt::message reply)
{
	// A walk's end is a normal outcome; anything else is worth a line.
	if (zt::isError(reply) && zt::getErrorText(reply) != kNoSuchOid) {
		logFailure(asked.what, zt::getErrorText(reply),
			zt::getError(reply) == zt::ERR_TIMEOUT ? zt::LogLevel::Debug : zt::LogLevel::Warning);
		if (!asked.shown.empty())
			zt::logDebug({}, "snmp request " + asked.shown);
	}
	if (asked.route.wanted && replier.looper()) {
		zt::ReplyRoute route = asked.route;
		std::move(route).address(reply, replier.path());
		replier.looper()->send(reply);
	}
	// The exchange (and this callback with asked) goes last.
	work_.done(id);
	running_.erase(id);
}

zt::message SnmpService::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (command == 0 || command == kCmdSnmpRequest)
		return begin(request, *this);
	return Handler::cmdUnknown(request, command);
}

void installSnmpService(ServiceLooper& looper, const zt::AllowList& allowed, uint32_t maxWaitMs)
{
	auto service = std::make_unique<SnmpService>(allowed, looper, maxWaitMs);
	SnmpService* snmp = service.get();
	looper.adopt(kSnmpHandler, std::move(service));
	looper.rootCommand = [snmp, &looper](const zt::message& request, uint32_t command) -> std::optional<zt::message> {
		if (command != kCmdSnmpRequest)
			return std::nullopt;
		return snmp->begin(request, looper);
	};
}

}  // namespace talmord
