// SNMP values as text, and the SNMP probe's verdict on an answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "platform/courier/message_json.h"
#include "server/snmp/snmp_probe_check.h"
#include "server/snmp/snmp_value_text.h"
#include "tests/server/snmp/fake_agent.h"

namespace {

using snmptest::numberVarbind;
using snmptest::Oid;
using snmptest::textVarbind;

// Builds varbinds by hand, then checks the text each SNMP type turns into and the verdict a probe
// reaches on an answer holding one. The helpers make a varbind of a given type, and answer() wraps
// it as the reply that judgeSnmpAnswer reads. The formatter takes the bare varbind, while the
// probe's type and method choose the comparison.
const Oid kAt = {1, 3, 6, 1, 2, 1, 1, 5, 0};

zt::message oidVarbind(const Oid& value)
{
	zt::message v;
	v.insert_vector(talmord::kVarOid, Oid{1, 3, 6, 1, 2, 1, 1, 2, 0});
	v.insert(talmord::kVarType, uint32_t(talmord::kTagObjectId));
	v.insert_vector(talmord::kVarObjectId, value);
	return v;
}

zt::message addressVarbind(uint32_t hostOrder) { return snmptest::addressVarbind(kAt, hostOrder); }

zt::message bigVarbind(uint64_t value)
{
	zt::message v;
	v.insert(talmord::kVarType, uint32_t(talmord::kTagCounter64));
	v.insert(talmord::kVarNumber64, value);
	return v;
}

zt::message answer(const zt::message& varbind)
{
	zt::message reply;
	reply.insert_vector(talmord::kSnmpVarbinds, std::vector<zt::message>{varbind});
	return reply;
}

TEST(SnmpValueText, EachTypeByItsOwnRule)
{
	// Numbers travel as uint32_t and the type decides the sign: type 2 reads 4294967291 as -5,
	// while 65, 66 and 71 stay unsigned. Type 67 counts hundredths of a second: 8640000 is 86400
	// s, exactly one day, and one hundredth less shows no day part.
	struct {
		zt::message varbind;
		const char* text;
	} cases[] = {
		{numberVarbind(kAt, 2, uint32_t(-5)), "-5"},
		{numberVarbind(kAt, 65, 4000000000u), "4000000000"},
		{numberVarbind(kAt, 66, 7), "7"},
		{numberVarbind(kAt, 71, 0xffffffffu), "4294967295"},
		{numberVarbind(kAt, 67, 8640000), "1d 00:00:00.00"},
		{numberVarbind(kAt, 67, 8639999), "23:59:59.99"},
		{textVarbind(kAt, "wardex-test"), "wardex-test"},
		{oidVarbind({1, 3, 6, 1, 4, 1, 8072}), "1.3.6.1.4.1.8072"},
		{addressVarbind(0x7f000001), "127.0.0.1"},
		{bigVarbind(0x100000000ull), "4294967296"},
		{numberVarbind(kAt, 5, 0), ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(formatSnmpValueRaw(c.varbind), std::string(c.text)) << zt::toJson(c.varbind);
	// The length is given because the bytes hold a zero, which would end a plain C string after
	// its first byte. Opaque bytes must come through unchanged.
	EXPECT_EQ(formatSnmpValueRaw(textVarbind(kAt, std::string("\x01\x00\x02", 3), talmord::kTagOpaque)),
		std::string("\x01\x00\x02", 3));
}

struct ProbeCase {
	const char* what;
	uint32_t type;
	uint32_t method;
	zt::message varbind;
	SnmpProbeVerdict verdict;
};

class SnmpProbeCheck : public ::testing::Test {
protected:
	Common common;
};

TEST_F(SnmpProbeCheck, ComparesByTheExpectedType)
{
	// The numeric rows would turn round under the wrong sign: 4000000000 read as signed is
	// -294967296, no longer above 100, and -1 read as unsigned is 4294967295, no longer below 0.
	// Method 0 has no operator text, hence the two spaces in its statement.
	const ProbeCase cases[] = {
		{"equal text", 4, 1, textVarbind(kAt, "wardex-test"), {"", true}},
		{"wrong expected text", 4, 1, textVarbind(kAt, "lab"), {"statement lab == wardex-test not true", true}},
		{"type mismatch", 2, 1, textVarbind(kAt, "wardex-test"), {"type mismatch (integer != octet string)", false}},
		{"regular expression", 4, 7, textVarbind(kAt, "wardex-test"), {"", true}},
		{"not matching it", 4, 8, textVarbind(kAt, "wardex-test"),
			{"statement wardex-test not match regexp wardex-test not true", true}},
		{"gauge compared unsigned", 66, 5, numberVarbind(kAt, 66, 4000000000u), {"", true}},
		{"integer compared signed", 2, 3, numberVarbind(kAt, 2, uint32_t(-1)), {"", true}},
		{"no method", 2, 0, numberVarbind(kAt, 2, 100), {"statement 100  0 not true", true}},
		{"counter64", 70, 6, bigVarbind(1ull << 40), {"", true}},
		{"address order", 64, 5, addressVarbind(0x0a000002), {"", true}},
		{"oid prefix first", 6, 3, oidVarbind({1, 3, 6, 1}), {"", true}},
	};
	for (const ProbeCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Every operand is set for every case, and the expected type picks the one compared. A
		// comparison that does not hold stays ok here, since snmpAvailIfUp is left at its default.
		Probe probe;
		probe.snmpOidType = c.type;
		probe.snmpCompareMethod = c.method;
		probe.snmpValueString = "wardex-test";
		// Integer cases compare with 0, so that -1 lies on the other side of it; the gauge
		// compares with 100.
		probe.snmpValueNumber = c.type == 2 ? 0 : 100;
		probe.snmpValueBigNumber = 5;
		probe.snmpValueIP = htonl(0x0a000001);
		probe.snmpValueOid = {1, 3, 6, 1, 2};
		EXPECT_EQ(judgeSnmpAnswer(probe, answer(c.varbind)), c.verdict);
	}
}

TEST_F(SnmpProbeCheck, FailuresOfTheAnswer)
{
	Probe probe;
	probe.snmpOidType = 4;
	probe.snmpCompareMethod = 1;
	// Without a value to compare, the probe is down even though snmpAvailIfUp is not set yet; an
	// error passes its own text on as the problem.
	EXPECT_EQ(judgeSnmpAnswer(probe, zt::errorMsg(zt::ERR_TIMEOUT, "timeout")), (SnmpProbeVerdict{"timeout", false}));
	EXPECT_EQ(judgeSnmpAnswer(probe, zt::message()), (SnmpProbeVerdict{"empty response", false}));
	// From here a failed comparison counts as down too, so "x" against "other" is no longer ok.
	probe.snmpAvailIfUp = true;
	probe.snmpValueString = "other";
	EXPECT_EQ(judgeSnmpAnswer(probe, answer(textVarbind(kAt, "x"))),
		(SnmpProbeVerdict{"statement x == other not true", false}));
}

}  // namespace
