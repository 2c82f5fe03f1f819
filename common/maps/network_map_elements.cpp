// Per-connection registrations of the Network Map Elements map.
#include "common/maps/network_map_elements.h"

#include <algorithm>

#include "platform/courier/errors.h"

namespace {

constexpr uint32_t kRegisterPolicy = 512;

}  // namespace

NetworkMapElements::NetworkMapElements() { getPolicies().set_policy(NETMAP_ELEMENTS_CMD_REGISTER, kRegisterPolicy); }

// Command 20: OBJ_ID must name an element (else ERR_NOT_FOUND); the
// requesting connection is registered for it once. Everything else goes
// the standard way.
zt::message NetworkMapElements::handleCmd(const zt::message& request)
{
	if (request.get<uint32_t>(zt::SYS_COMMAND) != NETMAP_ELEMENTS_CMD_REGISTER)
		return RuledMap::handleCmd(request);
	uint32_t elementId = request.get<uint32_t>(zt::OBJ_ID, BADID);
	if (!find(elementId))
		return zt::errorMsg(zt::ERR_NOT_FOUND, "");
	zt::Path connection = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	// A client that registers again for the same element keeps one entry.
	bool known = std::any_of(registrations_.begin(), registrations_.end(),
		[&](const Registration& r) { return r.elementId == elementId && r.connection == connection; });
	if (!known)
		registrations_.push_back(Registration{std::move(connection), elementId});
	return {};
}

void NetworkMapElements::cmdDisconnected(const zt::Path& departed)
{
	registrations_.remove_if([&](const Registration& r) {
		return r.connection.size() >= departed.size() &&
			std::equal(departed.begin(), departed.end(), r.connection.begin());
	});
	RuledMap::cmdDisconnected(departed);
}
