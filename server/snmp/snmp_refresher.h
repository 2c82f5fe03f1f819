// SnmpRefresher: reads devices' SNMP tables into the SNMP-table maps. It
// keeps one session per (agent, device address) and table, one entry per
// asked row index (and one for the whole table); an entry walks the table or
// fetches its row through [34], turns the varbinds into row objects, adds,
// changes and removes rows, and hands the rows of the pass to all who waited
// for it. A pass younger than the asked age is served without traffic. A
// session not asked for an hour goes; one timer watches them all. What the
// rows of all its walks keep together is bounded too, and the rows of an
// address that no device holds any more go with the last such device.
// Main thread only. It is not the single-get client of probes and oid().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/object/refobject.h"
#include "base/schema/rule_types.h"
#include "base/schema/snmp_types.h"
#include "common/maps/snmp_table_map.h"
#include "server/snmp/snmp_request.h"
#include "server/snmp/snmp_rows_kept.h"
#include "server/snmp/snmp_session_sweep.h"
#include "server/snmp/snmp_walk_limits.h"

class AMap;
class SnmpAddressRelease;
class SnmpSender;

// What the refresher asks of the server's settings.
class SnmpProfileSource {
public:
	virtual ~SnmpProfileSource() = default;
	// The configuration's agentID, for requests that name agent BADID.
	virtual uint32_t configuredAgent() const = 0;
	// The Snmp Profile of that id (0 or BADID: the configuration's
	// snmpProfileID); the built-in default profile when there is none.
	virtual ref<SnmpProfile> profile(uint32_t id) const = 0;
};

// What a waiter gets when a pass ends: the rows completed in it.
struct SnmpRefreshResult {
	uint32_t agentId;
	uint32_t address;  // network order
	const std::vector<ref<SnmpObject>>& rows;
};
using SnmpRefreshCallback = std::function<void(const SnmpRefreshResult& result)>;

class SnmpRefresher : public SnmpRefreshService {
public:
	static constexpr uint32_t kDefaultMaxAgeSeconds = 60;
	static constexpr uint32_t kSessionIdleMs = 3600000;  // a session not asked for an hour goes

	SnmpRefresher(SnmpSender& sender, const SnmpProfileSource& profiles);
	~SnmpRefresher() override;

	// Asks for the table of the device at address (network order) through
	// agent (BADID: the configured one) with profile profileId, the whole
	// table when index is empty, else the one row of that index. A result
	// younger than maxAgeSeconds is handed to callback at once, before this
	// returns, and none is returned; otherwise the callback waits for the pass
	// and the handle returned keeps it waiting: release it to withdraw. No
	// callback: the pass runs all the same and nothing is returned.
	ref<RefObject> request(SnmpTableDesc& table, uint32_t agentId, uint32_t address, uint32_t profileId,
		SnmpRefreshCallback callback, const Oid& index = {}, uint32_t maxAgeSeconds = kDefaultMaxAgeSeconds);

	// Command 30 of an SNMP-table map: a whole-table request with the
	// request's agent, address and profile, no callback, the default age.
	void handleRequest(SnmpTableDesc& table, const zt::message& request) override;

	// The row of that index met by the device table of (agent, address);
	// none when it has no such row (or no such device table).
	SnmpObject* knownRow(SnmpTableDesc& table, uint32_t agentId, uint32_t address, const Oid& index) const;

	SnmpSender& sender() const { return sender_; }
	const SnmpProfileSource& profiles() const { return profiles_; }
	// The sessions of every table this refresher served, and their idle ends.
	SnmpSessionSweep& sessionSweep() { return sessionSweep_; }

	// The bounds of every walk, a change in force from the next step of each.
	const SnmpWalkLimits& walkLimits() const { return limits_; }
	void setWalkLimits(const SnmpWalkLimits& limits) { limits_ = limits; }
	// The rows the sessions of the device of (agent, address) know, in all
	// their tables; the sessions keep the count as their rows come and go.
	size_t deviceRows(uint32_t agentId, uint32_t address) const;
	void countDeviceRows(uint32_t agentId, uint32_t address, ptrdiff_t change);
	// The rows of every walk of this refresher, in all tables.
	SnmpRowsKept& rowsKept() { return rowsKept_; }

	// Follows devices (the Devices map, which must outlive the refresher):
	// once no device holds an address, its sessions end (passes under way
	// served with what they read) and its rows leave every table.
	void followDevices(AMap& devices);
	// That, for addresses in network order, at once.
	void letGo(const std::set<uint32_t>& addresses);

private:
	SnmpSender& sender_;
	const SnmpProfileSource& profiles_;
	SnmpWalkLimits limits_;
	std::map<std::pair<uint32_t, uint32_t>, size_t> deviceRows_;  // by (agent, address in network order)
	SnmpRowsKept rowsKept_{limits_};
	std::unique_ptr<SnmpAddressRelease> addressRelease_;
	// Last: the sessions it ends as it goes still count their rows above.
	SnmpSessionSweep sessionSweep_;
};
