// SnmpSessionSweep: ends the refresher's sessions that no request asked for
// SnmpRefresher::kSessionIdleMs. The MAC-mapping poll alone keeps a session
// per device and table; a timer each made the main loop's timers grow with
// them. One timer serves them all instead: it is due when the session asked
// longest ago reaches the limit, ends every session past it, and is armed
// again only while sessions are left. Main thread only.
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

private:
	void sweep();
	// Ends a session: its table lets it go, which removes it here.
	static void end(SnmpSession& session);

	std::set<SnmpSession*> sessions_;
	zt::Timer timer_;
};
