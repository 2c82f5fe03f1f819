// The refresher's idle sweep.
#include "server/snmp/snmp_session_sweep.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/courier/clock.h"
#include "server/snmp/snmp_session.h"

// Tracks sessions by pointer and ends them from two timers. add() enters a session and passes it
// to asked(), which stamps the time and arms the idle timer only if it is not running, so sweep()
// works out each due time afresh from the stamps. passEnded() queues rowless sessions for
// endRowless(), which tests them again at the next turn. Both paths finish in end(); remove() has
// to follow for each session that goes, or the sets would keep a dangling pointer.
SnmpSessionSweep::SnmpSessionSweep()
{
	timer_.setCallback([this] { sweep(); });
	rowlessTimer_.setCallback([this] { endRowless(); });
}

SnmpSessionSweep::~SnmpSessionSweep()
{
	timer_.stop();
	rowlessTimer_.stop();
	rowless_.clear();
	// Ending a session leads back to remove(), which erases from sessions_, so the loop runs over
	// a copy.
	std::vector<SnmpSession*> left(sessions_.begin(), sessions_.end());
	for (SnmpSession* session : left)
		end(*session);
	sessions_.clear();
}

void SnmpSessionSweep::add(SnmpSession& session)
{
	sessions_.insert(&session);
	asked(session);
}

void SnmpSessionSweep::remove(SnmpSession& session)
{
	sessions_.erase(&session);
	rowless_.erase(&session);
}

void SnmpSessionSweep::asked(SnmpSession& session)
{
	session.askedMs = zt::clock().monotonicMs();
	// An armed timer is due no later than any session's hour ends: one asked
	// now ends after all the others.
	if (!timer_.isActive())
		timer_.start(std::chrono::milliseconds(SnmpRefresher::kSessionIdleMs));
}

void SnmpSessionSweep::passEnded(SnmpSession& session)
{
	if (!session.isRowlessAndIdle())
		return;
	rowless_.insert(&session);
	if (!rowlessTimer_.isActive())
		rowlessTimer_.start(std::chrono::milliseconds(0));
}

void SnmpSessionSweep::endRowless()
{
	// A waiter served by the pass may have asked again, or a row come since.
	std::vector<SnmpSession*> idle;
	for (SnmpSession* session : rowless_)
		if (session->isRowlessAndIdle())
			idle.push_back(session);
	rowless_.clear();
	for (SnmpSession* session : idle)
		end(*session);
}

void SnmpSessionSweep::sweep()
{
	uint64_t now = zt::clock().monotonicMs();
	uint64_t nextDue = std::numeric_limits<uint64_t>::max();
	std::vector<SnmpSession*> idle;
	for (SnmpSession* session : sessions_) {
		uint64_t due = session->askedMs + SnmpRefresher::kSessionIdleMs;
		if (due <= now)
			idle.push_back(session);
		else
			nextDue = std::min(nextDue, due);
	}
	for (SnmpSession* session : idle)
		end(*session);
	// With sessions asked at 1000 and 5000, the sweep at 1000 + kSessionIdleMs ends the first and
	// arms the timer for 4000 ms.
	if (nextDue != std::numeric_limits<uint64_t>::max() && !timer_.isActive())
		timer_.start(std::chrono::milliseconds(nextDue - now));
}

void SnmpSessionSweep::end(SnmpSession& session)
{
	auto& tables = session.table.deviceTables();
	auto it = tables.find({session.agentId, session.address});
	// The key may belong to another session by now; erasing by key alone would end that one.
	if (it != tables.end() && it->second.get() == &session)
		tables.erase(it);
}
