// SnmpSessionSweep: ends the refresher's sessions that no request asked for
// SnmpRefresher::kSessionIdleMs. The MAC-mapping poll alone keeps a session
// per device and table; a timer each made the main loop's timers grow with
// them. One timer serves them all instead: it is due when the session asked
// longest ago reaches the limit, ends every session past it, and is armed
// again only while sessions are left. A session that met no row (a device
// that answers no SNMP, or an empty table) holds nothing worth keeping once
// its passes are over: it ends at the loop's next turn instead of an hour
// later, or the poll's visits would keep some kilobytes for every device
// visited in the last hour. Main thread only.
#pragma once

#include <cstdint>
#include <set>

#include "platform/courier/runner.h"

class SnmpSession;

class SnmpSessionSweep {
public:
	SnmpSessionSweep();
	// Ends the sessions still there: they cannot outlive their refresher.
	~SnmpSessionSweep();
	SnmpSessionSweep(const SnmpSessionSweep&) = delete;
	SnmpSessionSweep& operator=(const SnmpSessionSweep&) = delete;

	// A new session, asked for now.
	void add(SnmpSession& session);
	// A session that goes (by the sweep, or with its table).
	void remove(SnmpSession& session);
	// The session was asked for now: its hour starts again.
	void asked(SnmpSession& session);
	// A pass of the session ended: a session without rows and without a pass
	// under way ends at the next turn (not inside its pass's callbacks).
	void passEnded(SnmpSession& session);

private:
	void sweep();
	void endRowless();
	// Ends a session: its table lets it go, which removes it here.
	static void end(SnmpSession& session);

	std::set<SnmpSession*> sessions_;
	zt::Timer timer_;
	std::set<SnmpSession*> rowless_;  // to end at the next turn, unless asked again by then
	zt::Timer rowlessTimer_;
};
