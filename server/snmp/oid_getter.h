// SnmpOidGetter: single SNMP reads of a device for the expression language's
// oid() and oid_column(): a get of some OIDs, or a get-next walk down one
// column. Each request has the backstop time-out of the profile (every try
// timing out, and 2 s), so a lost reply ends it like an SNMP time-out.
// Identical gets in flight share one request. Formatting the values is the
// caller's (snmp_value_text.h). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/message.h"
#include "server/snmp/snmp_request.h"
#include "server/snmp/snmp_walk_limits.h"

class SnmpSender;
class SnmpProfileSource;

class SnmpOidGetter {
public:
	// The varbinds asked, in order; on failure the error (SYS_ERROR set, the
	// text of [34] or an ERR_TIMEOUT) and no varbinds.
	using GetDone = std::function<void(const std::vector<zt::message>& varbinds, const zt::message& error)>;

	SnmpOidGetter(SnmpSender& sender, const SnmpProfileSource& profiles) : sender_(sender), profiles_(profiles) {}
	~SnmpOidGetter();

	// A get of oids on the device at address (network order) through agent
	// (BADID: the configured one) with profile profileId (0 or BADID: the
	// configured one). done runs once, later; releasing the handle withdraws it.
	// went, if given, runs when the request leaves for the client (at once
	// when it joins one already out), before done.
	[[nodiscard]] ref<RefObject> get(uint32_t agentId, uint32_t address, uint32_t profileId,
		const std::vector<Oid>& oids, GetDone done, std::function<void()> went = nullptr);

	// The values of the column below column, by get-next until a reply leaves
	// it (or does not move on); the end of the agent's view ("no such oid")
	// ends the walk too. Any other error ends it as a failure with the values
	// read so far dropped. A walk that meets a bound of walkLimits() ends
	// with the values read before it, and a warning in the log.
	[[nodiscard]] ref<RefObject> walkColumn(uint32_t agentId, uint32_t address, uint32_t profileId, const Oid& column,
		GetDone done);

	// The bounds of the column walks (rows per table, bytes per value and
	// per walk); a change holds from the next step of each walk.
	const SnmpWalkLimits& walkLimits() const { return limits_; }
	void setWalkLimits(const SnmpWalkLimits& limits) { limits_ = limits; }

private:
	class SharedGet;
	class ColumnWalk;
	using GetKey = std::tuple<uint32_t, uint32_t, uint32_t, std::vector<Oid>>;

	SnmpSender& sender_;
	const SnmpProfileSource& profiles_;
	std::map<GetKey, SharedGet*> inFlight_;
	SnmpWalkLimits limits_;
};
