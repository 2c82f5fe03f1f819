// What an SNMP request may ask of the client service's time: all its tries
// together wait no longer than one monitoring round does.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <variant>

#include "platform/talmord/snmp_request.h"

namespace {

// Builds request messages for one loopback agent and one OID, and checks the tries and try
// time-out that readSnmpRequest settles on. When the total wait is too long, tries are given up
// first and the time-out of a try is cut only when a single try is still too long.
TEST(SnmpRequestWait, TriesTimesTheTryTimeOutIsCappedByFewerTries)
{
	struct Case {
		uint32_t tries, tryTimeoutMs;  // asked
		uint32_t wantTries, wantTryTimeoutMs;
	};
	const Case cases[] = {
		{3, 3000, 3, 3000},
		{10, 6000, 10, 6000},
		{10, 20000, 3, 20000},
		{10, 60000, 1, 60000},
		{10, 120000, 1, talmord::kMaxTryTimeoutMs},
		{50, 1000, talmord::kMaxSnmpTries, 1000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.tries) + " x " + std::to_string(c.tryTimeoutMs) + " ms");
		zt::message m;
		m.insert(talmord::kSnmpAddress, zt::Be32{htonl(INADDR_LOOPBACK)});
		zt::message varbind;
		varbind.insert_vector(talmord::kVarOid, std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 5, 0});
		m.insert_vector(talmord::kSnmpVarbinds, std::vector<zt::message>{varbind});
		m.insert(talmord::kSnmpTries, c.tries);
		m.insert(talmord::kSnmpTryTimeout, c.tryTimeoutMs);
		auto read = talmord::readSnmpRequest(m);
		// The streamed text is read only on failure, when the variant holds the error string
		// instead of a request.
		ASSERT_TRUE(std::holds_alternative<talmord::SnmpRequest>(read)) << std::get<std::string>(read);
		const auto& r = std::get<talmord::SnmpRequest>(read);
		EXPECT_EQ(r.tries, c.wantTries);
		EXPECT_EQ(r.tryTimeoutMs, c.wantTryTimeoutMs);
		EXPECT_LE(r.tries * r.tryTimeoutMs, talmord::kMaxSnmpWaitMs);
	}
}

// talmord's --max-snmp-wait-s moves the cap, either way.
TEST(SnmpRequestWait, TheCapIsTheServicesToSet)
{
	zt::message m;
	m.insert(talmord::kSnmpAddress, zt::Be32{htonl(INADDR_LOOPBACK)});
	zt::message varbind;
	varbind.insert_vector(talmord::kVarOid, std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 1, 5, 0});
	m.insert_vector(talmord::kSnmpVarbinds, std::vector<zt::message>{varbind});
	m.insert(talmord::kSnmpTries, 10u);
	m.insert(talmord::kSnmpTryTimeout, 60000u);
	struct Case {
		uint32_t maxWaitMs, wantTries, wantTryTimeoutMs;
	};
	// The same 10 x 60000 ms request just fits a 600000 ms cap; under 2000 ms even one try is too
	// long, so its time-out shrinks to the cap.
	for (const Case& c : {Case{600000, 10, 60000}, Case{2000, 1, 2000}}) {
		auto read = talmord::readSnmpRequest(m, c.maxWaitMs);
		ASSERT_TRUE(std::holds_alternative<talmord::SnmpRequest>(read));
		EXPECT_EQ(std::get<talmord::SnmpRequest>(read).tries, c.wantTries) << c.maxWaitMs;
		EXPECT_EQ(std::get<talmord::SnmpRequest>(read).tryTimeoutMs, c.wantTryTimeoutMs) << c.maxWaitMs;
	}
}

}  // namespace
