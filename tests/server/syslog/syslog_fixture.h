// The server's maps with the syslog listener following the configuration,
// and a sender on loopback: datagrams go through a real socket and the rules
// into Log Entries.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "server/rules/notification_rules.h"
#include "server/syslog/syslog_listener.h"
#include "tests/server/notify/notify_fixture.h"
#include "tests/support/addresses.h"
#include "tests/support/loopback_datagram.h"
#include "tests/support/ports.h"
#include "tests/support/waiting.h"

namespace syslogtest {

using namespace notifytest;

using wardex::test::reservedPort;
using wardex::test::sendToLoopback;

class SyslogTest : public RulesTest {
protected:
	SyslogTest()
	{
		hooks.followers.syslogSettings = [this](const ServerConfiguration& c) {
			SrvSyslogRules::of(catalogue->services())->followSettings(c.syslogEnabled, c.syslogPort);
		};
		start();
		setSyslog(true, port);
	}
	~SyslogTest() override { ::close(sender); }

	SrvSyslogRules& rules() { return *SrvSyslogRules::of(catalogue->services()); }
	UdpSocket* listener() { return syslogListener(rules()); }

	zt::message setSyslog(bool enabled, uint32_t syslogPort)
	{
		zt::message m;
		m.insert(key(TypeIndex::ServerConfiguration, "syslogEnabled"), enabled);
		m.insert(key(TypeIndex::ServerConfiguration, "syslogPort"), syslogPort);
		m.insert(zt::OBJ_ID, config()->id);
		return call(kServerConfigurationType, zt::CMD_SETOBJ, m);
	}
	// One datagram from 127.0.0.1 to the listener's port.
	void send(const std::string& text) { ASSERT_EQ(sendToLoopback(sender, port, text), ssize_t(text.size())); }
	// Serves the loop until count Log Entries exist; false when they do not come.
	bool loggedCount(size_t count)
	{
		return wardex::test::serveUntil(looper, [&] { return logged().size() >= count; });
	}
	std::vector<std::string> logged()
	{
		std::vector<std::string> out;
		for (LogEntryWork* entry : static_cast<LogEntries*>(map(kLogEntries))->arrivalOrder())
			out.push_back(entry->name);
		return out;
	}

	uint16_t port = reservedPort();
	int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
};

}  // namespace syslogtest
