// Look-ups asked on the bus: checking the request, and the one reply each
// request gets.
#include "platform/talmord/resolver_service.h"

#include "platform/courier/errors.h"
#include "platform/kitbag/address.h"
#include "platform/kitbag/process_memory.h"

namespace talmord {

namespace {

constexpr uint32_t kDnsPort = 53;
constexpr size_t kMaxNameBytes = 255;
// What a look-up holds beside its request: its question and its time-out.
constexpr uint64_t kLookupOverheadBytes = 1024;

}  // namespace

// The list is copied into allowed_ before it is moved into lookups_, because members are
// initialised in the order the class declares them; lookups_ declared ahead of allowed_ would
// leave allowed_ copying a moved-from list.
ResolverService::ResolverService(zt::Looper& looper, zt::AllowList allowed)
	: looper_(looper),
	  allowed_(allowed),
	  work_("DNS look-ups at once", zt::AccountBounds::halves(kMaxLookups, kMaxLookupBytes)),
	  lookups_(looper, std::move(allowed))
{
}

// Gives the reply that turns a look-up down, or nullopt when it may start. Nothing is charged yet,
// so each early return is free of clean-up. Any command other than kCmdResolveName is treated as
// an address look-up, so the caller must have sorted out foreign commands first.
std::optional<zt::message> ResolverService::refusal(const zt::message& request, uint32_t command) const
{
	if (!lookups_.setupError().empty())
		return zt::failedMsg(lookups_.setupError());
	size_t bytes = request.flatSize();
	if (bytes > kMaxRequestBytes)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT,
			"DNS request of " + std::to_string(bytes) + " bytes is above the " + std::to_string(kMaxRequestBytes) +
				"-byte limit");
	if (command == kCmdResolveName) {
		std::string name = request.get<std::string>(kResolveName);
		if (name.empty())
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no name (key 3)");
		// ServerQuestions::ask hands the name on as a C string, which would end at an embedded
		// zero byte and ask for a shorter name than the one given.
		if (name.size() > kMaxNameBytes || name.find('\0') != std::string::npos)
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "not a DNS name (key 3)");
	} else if (request.kind(kResolveAddress) != zt::FieldKind::Be32) {
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no address (key 4, be32)");
	}
	if (!request.has(kResolveServer))
		return std::nullopt;
	if (request.kind(kResolveServer) != zt::FieldKind::Be32)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "server (key 1) is not a be32 address");
	zt::IPv4 server = zt::IPv4::fromBe32(request.get<zt::Be32>(kResolveServer));
	if (!allowed_.allows(server))
		return zt::failedMsg(allowed_.refusal(server.toString()));
	// The bound keeps the narrowing to uint16_t in command() exact: 65589 would otherwise turn
	// into port 53. Zero passes here and becomes kDnsPort there.
	uint32_t port = request.get<uint32_t>(kResolvePort);
	if (port > 0xffff)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "bad port " + std::to_string(port));
	return std::nullopt;
}

std::optional<zt::message> ResolverService::command(const zt::message& request, uint32_t command)
{
	// Answered ahead of the checks and without a charge, so the counters can be read even while
	// look-ups are being refused.
	if (command == kCmdResolverCounters) {
		zt::message reply;
		reply.insert(kResolverLookupsInFlight, uint32_t(NameLookups::inFlight()));
		reply.insert(kResolverHeapInUse, uint64_t(zt::heapFigures().inUse));
		reply.insert(kResolverResident, uint64_t(zt::residentBytes()));
		return reply;
	}
	if (command != kCmdResolveName && command != kCmdResolveAddress)
		return std::nullopt;
	if (std::optional<zt::message> refused = refusal(request, command))
		return refused;
	std::optional<NameLookups::Server> server;
	if (request.has(kResolveServer)) {
		uint32_t port = request.get<uint32_t>(kResolvePort);
		server = NameLookups::Server{request.get<zt::Be32>(kResolveServer).value,
			uint16_t(port == 0 ? kDnsPort : port)};
	}
	// The charge is taken before the look-up starts, since done needs the work id and may run
	// before byName or byAddress returns. A request of 100 bytes is charged as 1124.
	uint64_t work = 0;
	std::string refused = work_.admit(request, request.flatSize() + kLookupOverheadBytes, &work);
	if (!refused.empty())
		return zt::failedMsg(refused);
	// The route is captured by value: the answer usually comes after command() has returned, when
	// the request may be gone.
	auto done = [this, work, route = zt::ReplyRoute::of(request)](
					const NameLookups::Answer& found) { answer(work, route, found); };
	NameLookups::Id lookup = 0;
	if (command == kCmdResolveName) {
		lookup = lookups_.byName(request.get<std::string>(kResolveName), server, done);
	} else {
		in_addr address{};
		address.s_addr = request.get<zt::Be32>(kResolveAddress).value;
		lookup = lookups_.byAddress(address, server, done);
	}
	// Nothing when it has answered already.
	work_.onEnd(work, [this, lookup] { lookups_.cancel(lookup); });
	return zt::Handler::noReply();
}

void ResolverService::answer(uint64_t work, const zt::ReplyRoute& route, const NameLookups::Answer& found)
{
	// The charge is given back first, so that a requester that wants no reply does not keep its
	// share.
	work_.done(work);
	if (!route.wanted)
		return;
	zt::message reply;
	if (!found.error.empty())
		reply = zt::failedMsg(found.error);
	else if (!found.addresses.empty())
		reply.insert_vector(kResolvedAddresses, found.addresses);
	else
		reply.insert_vector(kResolvedNames, found.names);
	// The route arrives const while address() is called on an rvalue, hence the copy.
	zt::ReplyRoute to = route;
	std::move(to).address(reply, looper_.path());
	looper_.send(reply);
}

}  // namespace talmord
