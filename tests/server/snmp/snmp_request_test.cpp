// Requests to [34]: the profile's keys, the path through an agent, and the
// debugging text that never shows a secret.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "base/schema/rule_types.h"
#include "platform/courier/keys.h"
#include "platform/wire/talmord_wire.h"
#include "server/snmp/snmp_request.h"

namespace {

// Builds requests from profiles and checks which keys they carry, which service path leads to the
// device, how long to wait for the outcome and what the debugging text hides. Each test calls one
// pure function on values set up in place, so they share no state and run in any order.
TEST(SnmpRequest, DefaultsAreLeftOutAndV3KeysOnlyWhenAsked)
{
	SnmpProfile plain;
	zt::message m = snmpRequest(0, htonl(0x7f000001), plain, false, {{1, 3, 6, 1}});
	EXPECT_FALSE(m.has(talmord::kSnmpVersion));
	EXPECT_FALSE(m.has(talmord::kSnmpPort));
	EXPECT_FALSE(m.has(talmord::kSnmpTries));
	EXPECT_FALSE(m.has(talmord::kSnmpTryTimeout));
	EXPECT_FALSE(m.has(talmord::kSnmpGetNext));
	EXPECT_EQ(m.get<std::string>(talmord::kSnmpCommunity), "public");
	EXPECT_FALSE(m.has(talmord::kSnmpV3Security));

	SnmpProfile v3;
	v3.version = 3;
	v3.community = "user";
	v3.v3Security = 2;
	v3.v3AuthMethod = 1;
	v3.v3AuthPassword = "auth-secret";
	v3.v3CryptMethod = 1;
	zt::message secure = snmpRequest(0, htonl(0x7f000001), v3, true, {{1, 3}});
	EXPECT_EQ(secure.get<uint32_t>(talmord::kSnmpV3Security), 2u);
	EXPECT_EQ(secure.get<std::string>(talmord::kSnmpV3AuthPass), "auth-secret");
	EXPECT_FALSE(secure.has(talmord::kSnmpV3CryptPass)) << "an empty password is not sent";
	EXPECT_TRUE(secure.get<bool>(talmord::kSnmpGetNext));
}

TEST(SnmpRequest, ThroughAnAgentOrTheHost)
{
	// An agent id of 0 or BADID means the host itself, and the path is the bare service. Any other
	// id, as 10005 here, goes between the agent prefix and the service.
	EXPECT_EQ(agentServicePath(0, 34), (std::vector<uint32_t>{34}));
	EXPECT_EQ(agentServicePath(BADID, 34), (std::vector<uint32_t>{34}));
	EXPECT_EQ(agentServicePath(10005, 34), (std::vector<uint32_t>{103, 78, 10005, 34}));
}

TEST(SnmpRequest, BackstopIsEveryTryAndTwoSeconds)
{
	SnmpProfile p;
	// The default profile gives 3 tries of 3000 ms and 2000 more, 11000; below, 5 tries of 200 ms
	// and 2000 more give 3000.
	EXPECT_EQ(snmpBackstopMs(p), 11000u);
	p.tryCount = 5;
	p.tryTimeout = 200;
	EXPECT_EQ(snmpBackstopMs(p), 3000u);
}

TEST(SnmpRequest, DumpsNeverShowSecrets)
{
	SnmpProfile v3;
	v3.version = 3;
	// The community counts as a secret too, also under version 3, where it carries the user name.
	v3.community = "community-secret";
	v3.v3Security = 2;
	v3.v3AuthPassword = "auth-secret";
	v3.v3CryptPassword = "crypt-secret";
	std::string text = snmpDebugText(snmpRequest(0, htonl(0x7f000001), v3, false, {{1, 3}}));
	for (const char* secret : {"community-secret", "auth-secret", "crypt-secret"})
		EXPECT_EQ(text.find(secret), std::string::npos) << text;
	// Without this an empty dump would pass the loop above; the mask shows that the fields were
	// printed and covered.
	EXPECT_NE(text.find("***"), std::string::npos);
}

}  // namespace
