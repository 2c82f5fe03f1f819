// Varbinds as net-snmp decodes them, turned into the bus form: one case per
// value type, and the answers that are errors rather than varbinds.
#include <gtest/gtest.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/talmord/snmp_library.h"
#include "platform/talmord/snmp_varbind.h"

namespace {

using Oid = std::vector<uint32_t>;

// The name each varbind carries here, once in net-snmp's own type to build the PDU and once as the
// 32-bit components the bus form is compared with.
const oid kName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const Oid kNameComponents(std::begin(kName), std::end(kName));

// An answer PDU holding one varbind of the given type and value bytes.
struct Answer {
	explicit Answer(int command = SNMP_MSG_RESPONSE)
	{
		talmord::initSnmpLibrary();
		pdu = snmp_pdu_create(command);
		pdu->errstat = SNMP_ERR_NOERROR;  // a new PDU holds "unset" (-1), a decoded one what the agent sent
	}
	~Answer() { snmp_free_pdu(pdu); }
	// net-snmp copies name and value into the PDU, so the caller's variables need not outlive the
	// call. The length counts bytes, for an OBJECT IDENTIFIER too, where it is not the number of
	// components. Returning the object lets calls be chained to put several varbinds into one PDU.
	Answer& add(u_char type, const void* value, size_t length)
	{
		snmp_pdu_add_variable(pdu, kName, std::size(kName), type, value, length);
		return *this;
	}
	netsnmp_pdu* pdu;
};

TEST(SnmpVarbind, EachTypeLandsUnderItsKey)
{
	long minusOne = -1;
	// Above 2147483647, so a conversion through a signed 32-bit number would show up as a wrong
	// value.
	long big = 4000000000L;
	in_addr_t address = htonl(0x0a000102);
	// The high word comes first: 0x12 * 2^32 + 0x34 is the 0x1200000034 expected below.
	counter64 c64{0x12, 0x34};
	oid objectId[] = {1, 3, 6, 1, 4, 1, 8072};
	struct Case {
		const char* what;
		u_char type;
		const void* value;
		size_t length;
		zt::message expected;  // besides OID and type
	};
	auto with = [](auto fill) {
		zt::message m;
		fill(m);
		return m;
	};
	const Case cases[] = {
		{"INTEGER -1 as two's complement", ASN_INTEGER, &minusOne, sizeof minusOne,
			with([](zt::message& m) { m.insert(3, 0xffffffffu); })},
		{"Gauge32 above 2^31", ASN_GAUGE, &big, sizeof big, with([](zt::message& m) { m.insert(3, 4000000000u); })},
		{"Counter32", ASN_COUNTER, &big, sizeof big, with([](zt::message& m) { m.insert(3, 4000000000u); })},
		{"TimeTicks", ASN_TIMETICKS, &big, sizeof big, with([](zt::message& m) { m.insert(3, 4000000000u); })},
		{"UInteger32", ASN_UINTEGER, &big, sizeof big, with([](zt::message& m) { m.insert(3, 4000000000u); })},
		{"OCTET STRING with a NUL", ASN_OCTET_STR, "a\0b", 3,
			with([](zt::message& m) { m.insert(5, std::string("a\0b", 3)); })},
		{"Opaque", ASN_OPAQUE, "\x9f\x78", 2, with([](zt::message& m) { m.insert(5, std::string("\x9f\x78")); })},
		{"IpAddress in network order", ASN_IPADDRESS, &address, sizeof address,
			with([&](zt::message& m) { m.insert(4, zt::Be32{address}); })},
		{"Counter64", ASN_COUNTER64, &c64, sizeof c64,
			with([](zt::message& m) { m.insert(7, uint64_t(0x1200000034)); })},
		{"OBJECT IDENTIFIER", ASN_OBJECT_ID, objectId, sizeof objectId, with([](zt::message& m) {
			 m.insert_vector(6, Oid{1, 3, 6, 1, 4, 1, 8072});
		 })},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Answer answer;
		answer.add(c.type, c.value, c.length);
		zt::message reply = talmord::snmpAnswer(*answer.pdu);
		ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		auto varbinds = reply.get<std::vector<zt::message>>(104);
		ASSERT_EQ(varbinds.size(), 1u);
		zt::message expected = c.expected;
		expected.insert_vector(1, kNameComponents);
		expected.insert(2, uint32_t(c.type));
		// Whole messages are compared, so a value that also landed under a second key would fail
		// the case.
		EXPECT_EQ(varbinds[0], expected);
	}
}

TEST(SnmpVarbind, MissingObjectAndInstanceAreNull)
{
	for (u_char type : {u_char(SNMP_NOSUCHOBJECT), u_char(SNMP_NOSUCHINSTANCE), u_char(ASN_NULL)}) {
		Answer answer;
		answer.add(type, nullptr, 0);
		auto varbinds = talmord::snmpAnswer(*answer.pdu).get<std::vector<zt::message>>(104);
		ASSERT_EQ(varbinds.size(), 1u);
		zt::message expected;
		expected.insert_vector(1, kNameComponents);
		// Whichever of the three types came in, the bus form says 5 (ASN_NULL) and has no value
		// key; the reply is still a list of varbinds, not an error.
		expected.insert(2, 5u);
		EXPECT_EQ(varbinds[0], expected) << int(type);
	}
}

TEST(SnmpVarbind, EndOfTheViewAndNoSuchNameAreNoSuchOid)
{
	long one = 1;
	Answer endOfView;
	// The valid INTEGER in front does not save the answer: one end-of-view varbind turns the whole
	// reply into an error.
	endOfView.add(ASN_INTEGER, &one, sizeof one).add(SNMP_ENDOFMIBVIEW, nullptr, 0);
	Answer noSuchName;
	noSuchName.add(ASN_NULL, nullptr, 0);
	// The varbind itself is a plain NULL, which on its own is a valid result (see the test above);
	// the error status is what makes this reply an error. errindex counts from 1.
	noSuchName.pdu->errstat = SNMP_ERR_NOSUCHNAME;
	noSuchName.pdu->errindex = 1;
	for (Answer* a : {&endOfView, &noSuchName}) {
		zt::message reply = talmord::snmpAnswer(*a->pdu);
		EXPECT_TRUE(zt::isError(reply));
		EXPECT_EQ(zt::getErrorText(reply), "no such oid");
	}
}

TEST(SnmpVarbind, OtherErrorStatusGivesTheLibraryText)
{
	Answer answer;
	answer.add(ASN_NULL, nullptr, 0);
	answer.pdu->errstat = SNMP_ERR_GENERR;
	zt::message reply = talmord::snmpAnswer(*answer.pdu);
	EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED);
	// Compared with the library's own function instead of a literal, so the test does not depend
	// on net-snmp's wording.
	EXPECT_EQ(zt::getErrorText(reply), snmp_errstring(SNMP_ERR_GENERR));
}

}  // namespace
