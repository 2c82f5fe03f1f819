// RefresherTest: the SNMP refresher against a fake agent whose ARP table the
// test fills, on a map of the test's own, with a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/maps/snmp_maps.h"
#include "server/snmp/snmp_refresher.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/server/snmp/fake_agent.h"
#include "tests/support/recording_looper.h"

namespace snmptest {

// Two tries of 1.5 s, in version 2c with a community of the test's.
inline FixedProfiles walkerProfiles()
{
	FixedProfiles profiles;
	profiles.fixed->version = 1;
	profiles.fixed->community = "walker";
	profiles.fixed->tryCount = 2;
	profiles.fixed->tryTimeout = 1500;
	return profiles;
}

class RefresherTest : public maptest::MapTest {
protected:
	static std::string macOf(uint32_t host) { return std::string("\x00\x11\x22\x33\x44", 5) + char(host); }
	// One ARP row (ifIndex, MAC of host, 10.0.0.host, type) in the fake agent.
	void putArpRow(uint32_t ifIndex, uint32_t host)
	{
		std::string mac = macOf(host);
		Oid index = {ifIndex, 10, 0, 0, host};
		agent.objects[kArpTable + Oid{1} + index] = numberVarbind(kArpTable + Oid{1} + index, 2, ifIndex);
		agent.objects[kArpTable + Oid{2} + index] = textVarbind(kArpTable + Oid{2} + index, mac);
		agent.objects[kArpTable + Oid{3} + index] = addressVarbind(kArpTable + Oid{3} + index, 0x0a000000 | host);
		agent.objects[kArpTable + Oid{4} + index] = numberVarbind(kArpTable + Oid{4} + index, 2, 3);
	}
	void removeArpRow(uint32_t ifIndex, uint32_t host)
	{
		for (uint32_t column = 1; column <= 4; ++column)
			agent.objects.erase(kArpTable + Oid{column, ifIndex, 10, 0, 0, host});
	}
	// Something after the table, so that the walk's last get-next leaves it.
	void putNextTable()
	{
		agent.objects[{1, 3, 6, 1, 2, 1, 5, 1, 0}] = numberVarbind({1, 3, 6, 1, 2, 1, 5, 1, 0}, 65, 9);
	}

	std::vector<SnmpArp*> arpRows()
	{
		std::vector<SnmpArp*> rows;
		for (BaseObject* o = arps->next(nullptr); o; o = arps->next(o))
			rows.push_back(static_cast<SnmpArp*>(o));
		return rows;
	}

	// A whole-table request of device's ARP table whose result lands in passes.
	ref<RefObject> ask(uint32_t maxAge = SnmpRefresher::kDefaultMaxAgeSeconds, uint32_t device = kDevice)
	{
		return refresher.request(
			*arps, 0, device, BADID, [this](const SnmpRefreshResult& r) { passes.push_back(r.rows.size()); }, {},
			maxAge);
	}

	wardex::test::RecordingLooper looper;  // the process runner for the timers
	FakeAgent agent;
	FixedProfiles profiles = walkerProfiles();
	SnmpRefresher refresher{agent, profiles};
	ref<SnmpArps> arps{served(new SnmpArps)};
	std::vector<size_t> passes;  // rows handed to each served waiter
};

}  // namespace snmptest
