// The refresher's idle sweep.
#include "server/snmp/snmp_session_sweep.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/courier/clock.h"
#include "server/snmp/snmp_session.h"

SnmpSessionSweep::SnmpSessionSweep()
{
	timer_.setCallback([this] { sweep(); });
}

SnmpSessionSweep::~SnmpSessionSweep()
{
	timer_.stop();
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

void SnmpSessionSweep::remove(SnmpSession& session) { sessions_.erase(&session); }

void SnmpSessionSweep::asked(SnmpSession& session)
{
	session.askedMs = zt::clock().monotonicMs();
	// An armed timer is due no later than any session's hour ends: one asked
	// now ends after all the others.
	if (!timer_.isActive())
		timer_.start(std::chrono::milliseconds(SnmpRefresher::kSessionIdleMs));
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
	if (nextDue != std::numeric_limits<uint64_t>::max() && !timer_.isActive())
		timer_.start(std::chrono::milliseconds(nextDue - now));
}

void SnmpSessionSweep::end(SnmpSession& session)
{
	auto& tables = session.table.deviceTables();
	auto it = tables.find({session.agentId, session.address});
	if (it != tables.end() && it->second.get() == &session)
		tables.erase(it);
}
