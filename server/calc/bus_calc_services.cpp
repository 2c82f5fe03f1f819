// ping() and tal_command() on the bus, and the objects of the context.
#include "server/calc/bus_calc_services.h"

#include <arpa/inet.h>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/wire/talmord_wire.h"
#include "server/link/request_channel.h"

namespace {

// Keys of the ping request and reply.
constexpr uint32_t kPingAddress = talmord::kPingTarget;   // be32
constexpr uint32_t kPingWaitMs = talmord::kPingTimeout;   // u32
constexpr uint32_t kPingSize = talmord::kPingSize;        // u32, sent and received
constexpr uint32_t kPingRttMs = talmord::kPingRttMs;      // u32, reply
constexpr uint32_t kPingTtl = talmord::kPingTtl;          // u32, sent and received
constexpr uint32_t kPingFailure = talmord::kPingFailure;  // string, reply
constexpr uint32_t kDefaultPingSize = 28;
constexpr uint32_t kDefaultPingTtl = 255;

// The router's script service on a managed router, and its keys.
constexpr uint32_t kScriptServicePath = talmord::kNotifyService;
constexpr uint32_t kScriptCommand = talmord::kCmdRunScript;
constexpr uint32_t kScriptWaitKey = talmord::kNotifyTimeout;   // u32 ms
constexpr uint32_t kScriptKey = talmord::kNotifyText;          // string
constexpr uint32_t kScriptOutputKey = talmord::kScriptOutput;  // string, reply
// This limit travels in the request for the router; the longer one below is given to sendRequest,
// so the channel still waits for a reply after the script's 5000 ms have run out.
constexpr uint32_t kScriptWaitMs = 5000;
constexpr uint32_t kScriptTimeoutMs = 60000;

uint32_t numberParam(const std::vector<CalcValue>& params, size_t index, uint32_t fallback)
{
	return params.size() > index ? wholeNumber(params[index].toNumber()) : fallback;
}

// Fixes the order of the array an expression receives: round-trip time, size, TTL, error text.
// Failures built here carry -1 in all three numbers, so an element keeps its position and type
// either way.
CalcValue pingResult(double rtt, double size, double ttl, std::string error)
{
	return CalcValue::ofArray({CalcValue::ofNumber(rtt), CalcValue::ofNumber(size), CalcValue::ofNumber(ttl),
		CalcValue::ofText(std::move(error))});
}

// A ping can fail in two ways: the reply is marked as an error, or it is an ordinary reply with a
// failure text in it. The numbers count only when neither holds.
CalcValue pingAnswer(const zt::message& reply)
{
	std::string failure = reply.get<std::string>(kPingFailure);
	if (!zt::isError(reply) && failure.empty())
		return pingResult(reply.get<uint32_t>(kPingRttMs), reply.get<uint32_t>(kPingSize),
			reply.get<uint32_t>(kPingTtl), "");
	std::string error = zt::getErrorText(reply);
	return pingResult(-1, -1, -1, error.empty() ? failure : error);
}

}  // namespace

// The channel is kept as a plain pointer and not owned: it must outlive this object or be replaced
// through setRequests. Null is allowed.
BusCalcServices::BusCalcServices(RequestChannel* requests, Objects objects)
	: requests_(requests), objects_(std::move(objects))
{
}

// Gives 0 both when the context has no link and when no function was supplied; calling an empty
// std::function would throw.
uint32_t BusCalcServices::linkMasterInterface(const CalcContext& context)
{
	return context.link && objects_.linkMasterInterface ? objects_.linkMasterInterface(*context.link) : 0;
}

std::string BusCalcServices::deviceProperty(const CalcContext& context, const std::string& name)
{
	return context.device && objects_.deviceProperty ? objects_.deviceProperty(*context.device, name) : "";
}

// For a bad address, answer runs before this returns and the returned call is empty, so a caller
// must be ready for its result before it holds the handle. params must have at least one element.
HeldCall BusCalcServices::ping(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer)
{
	in_addr address{};
	std::string text = params[0].toText();
	// inet_pton takes only dotted IPv4 text, so a host name ends here. Checking before the channel
	// reports a bad address even when there is no channel.
	if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
		answer(pingResult(-1, -1, -1, "invalid address " + text));
		return {};
	}
	if (!requests_)
		return CalcServices::ping(context, params, std::move(answer));
	zt::message request;
	request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kPingServicePath});
	request.insert(zt::SYS_COMMAND, kPingCommand);
	// s_addr is already in network byte order, so it is wrapped without htonl.
	request.insert(kPingAddress, zt::Be32{address.s_addr});
	request.insert(kPingSize, numberParam(params, 1, kDefaultPingSize));
	request.insert(kPingTtl, numberParam(params, 2, kDefaultPingTtl));
	request.insert(kPingWaitMs, kPingTimeoutMs);
	// The handler holds its own copy of answer and not this, so a reply does not touch this
	// object.
	return requests_->sendRequest(
		request, [answer](const zt::message& reply) { answer(pingAnswer(reply)); }, kPingTimeoutMs);
}

HeldCall BusCalcServices::talCommand(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer)
{
	// Looked up anew on each call and not stored, since the channel belongs to the device and may
	// be absent.
	RequestChannel* channel = context.device && objects_.managementChannel ? objects_.managementChannel(*context.device)
																		   : nullptr;
	if (!channel)
		return CalcServices::talCommand(context, params, std::move(answer));
	zt::message request;
	request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kScriptServicePath});
	request.insert(zt::SYS_COMMAND, kScriptCommand);
	request.insert(kScriptWaitKey, kScriptWaitMs);
	request.insert(kScriptKey, params[0].toText());
	return channel->sendRequest(
		request,
		[answer](const zt::message& reply) { answer(CalcValue::ofText(reply.get<std::string>(kScriptOutputKey))); },
		kScriptTimeoutMs);
}

HeldCall BusCalcServices::oid(CalcContext& context, const std::vector<CalcValue>& params, bool raw, SnmpAnswer answer)
{
	// Null until setOidSource is called; until then the base class answers.
	if (!oidSource_)
		return CalcServices::oid(context, params, raw, std::move(answer));
	return oidSource_->readOid(context, params, raw, std::move(answer));
}

HeldCall BusCalcServices::oidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw,
	SnmpAnswer answer)
{
	if (!oidSource_)
		return CalcServices::oidColumn(context, params, raw, std::move(answer));
	return oidSource_->readOidColumn(context, params, raw, std::move(answer));
}
