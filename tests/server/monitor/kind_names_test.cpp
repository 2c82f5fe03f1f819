// The names the field reference gives a probe's and a notification's typeID
// are those of the kinds the server acts on, number for number.
#include <gtest/gtest.h>

#include <string>

#include "base/enum/kind_names.h"
#include "platform/wire/talmord_wire.h"
#include "server/monitor/probe_kinds.h"
#include "server/notify/notification_kinds.h"

namespace {

std::string nameOf(const char* type, uint32_t value, const char* field = "typeID")
{
	for (const KindName& k : kindNames(type, field))
		if (k.value == value)
			return k.name;
	return "";
}

TEST(KindNames, AreTheKindsTheServerActsOn)
{
	struct Case {
		const char* type;
		uint32_t value;
		const char* name;
	};
	const Case cases[] = {
		{"Probe", PROBE_ICMP, "icmp"},
		{"Probe", PROBE_RANDOM, "random"},
		{"Probe", PROBE_TCP, "tcp"},
		{"Probe", PROBE_DNS, "dns"},
		{"Probe", PROBE_SNMP, "snmp"},
		{"Probe", PROBE_UDP, "udp"},
		{"Probe", PROBE_LOGIC, "logic"},
		{"Probe", PROBE_FUNCTION, "function"},
		{"Notification", NOTIFY_MAIL, "e-mail"},
		{"Notification", NOTIFY_SYSLOG, "syslog"},
		{"Notification", NOTIFY_POPUP, "popup"},
		{"Notification", NOTIFY_FLASH, "flash"},
		{"Notification", NOTIFY_BEEP, "beep"},
		{"Notification", NOTIFY_SOUND, "sound"},
		{"Notification", NOTIFY_HOST_TEXT, "host text"},
		{"Notification", NOTIFY_EXECUTE, "execute"},
		{"Notification", NOTIFY_GROUP, "group"},
		{"Notification", NOTIFY_LOG, "events log"},
		{"Notification", NOTIFY_SPEAK, "speak"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(nameOf(c.type, c.value), c.name) << c.type << " " << c.value;
	EXPECT_EQ(kindNames("Probe", "typeID").size(), 8u);
	EXPECT_EQ(kindNames("Notification", "typeID").size(), 11u);
	EXPECT_TRUE(kindNames("Device", "typeID").empty());
}

TEST(KindNames, TheMailTlsModesAreTheMailServicesAndTheStatusListReadsAsStatusPairs)
{
	EXPECT_EQ(nameOf("Notification", talmord::kTlsNone, "mailTlsMode"), "none");
	EXPECT_EQ(nameOf("Notification", talmord::kTlsStartTls, "mailTlsMode"), "STARTTLS");
	EXPECT_EQ(nameOf("Notification", talmord::kTlsWrapped, "mailTlsMode"), "TLS from the first byte");
	EXPECT_EQ(kindNames("Notification", "mailTlsMode").size(), 3u);
	const std::string meaning = fieldMeaning("Notification", "statusList");
	for (const char* part : {"(previous status << 16) | new status", "0x10002 is up to down", "2 down", "4 unstable"})
		EXPECT_NE(meaning.find(part), std::string::npos) << part;
	EXPECT_EQ(fieldMeaning("Notification", "typeID"), nullptr);
}

}  // namespace
