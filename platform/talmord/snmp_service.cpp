// Each request gets its own exchange, kept here by a number until its reply
// went out; failures are logged with the request, its secrets blanked.
#include "platform/talmord/snmp_service.h"

#include <variant>

#include "platform/courier/errors.h"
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

// One short line an operator can read: the agent, the OID (the table a poll
// walks) and why; the whole request, secrets blanked, only at debug level.
// A request that goes unanswered is an agent that is not there, which a
// poll of every device meets often: that one is not worth a warning.
void logFailure(const zt::message& request, const std::string& why, zt::LogLevel level = zt::LogLevel::Warning)
{
	zt::Be32 address = request.get<zt::Be32>(kSnmpAddress);
	std::string oid = firstOidText(request);
	zt::logLine(level, {},
		"snmp " + zt::IPv4::fromBe32(address.value).toString() + (oid.empty() ? "" : " " + oid) + ": " + why);
	zt::logDebug({},
		"snmp request " + blankedRequestText(request, {kSnmpCommunity, kSnmpV3AuthPass, kSnmpV3CryptPass}));
}

}  // namespace

SnmpService::SnmpService(zt::AllowList allowed, zt::ThinRunner& runner) : allowed_(std::move(allowed)), runner_(runner)
{
	initSnmpLibrary();
}

// The exchanges hold sockets and timers of the runner: they go first.
SnmpService::~SnmpService() { running_.clear(); }

zt::message SnmpService::begin(const zt::message& request, zt::Handler& replier)
{
	auto read = readSnmpRequest(request);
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
	if (running_.size() >= kMaxRunning) {
		std::string why = "too many SNMP requests at once (" + std::to_string(kMaxRunning) + ")";
		logFailure(request, why);
		return zt::failedMsg(why);
	}
	uint64_t id = ++lastId_;
	std::string error;
	auto exchange = SnmpExchange::start(
		snmp, runner_,
		[this, id, request, &replier](zt::message reply) { finish(id, request, replier, std::move(reply)); }, &error);
	if (!exchange) {
		logFailure(request, error);
		return zt::failedMsg(error);
	}
	running_[id] = std::move(exchange);
	return noReply();
}

void SnmpService::finish(uint64_t id, const zt::message& request, zt::Handler& replier, zt::message reply)
{
	// A walk's end is a normal outcome; anything else is worth a line.
	if (zt::isError(reply) && zt::getErrorText(reply) != kNoSuchOid)
		logFailure(request, zt::getErrorText(reply),
			zt::getError(reply) == zt::ERR_TIMEOUT ? zt::LogLevel::Debug : zt::LogLevel::Warning);
	if (request.get<bool>(zt::SYS_WANTS_REPLY))
		replier.replyMessage(request, std::move(reply));
	running_.erase(id);
}

zt::message SnmpService::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (command == 0 || command == kCmdSnmpRequest)
		return begin(request, *this);
	return Handler::cmdUnknown(request, command);
}

void installSnmpService(ServiceLooper& looper, const zt::AllowList& allowed)
{
	auto service = std::make_unique<SnmpService>(allowed, looper);
	SnmpService* snmp = service.get();
	looper.adopt(kSnmpHandler, std::move(service));
	looper.rootCommand = [snmp, &looper](const zt::message& request, uint32_t command) -> std::optional<zt::message> {
		if (command != kCmdSnmpRequest)
			return std::nullopt;
		return snmp->begin(request, looper);
	};
}

}  // namespace talmord
