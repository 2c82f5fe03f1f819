// The Notifications and Syslog Rules maps of the server: the five
// notifications of a fresh installation, the rule that logs every syslog
// message through "log to syslog", and the configuration's default notification.
#pragma once

#include "common/maps/rule_maps.h"

constexpr const char* kSyslogNotificationName = "log to syslog";

class SrvNotifications : public Notifications {
public:
	// Guards command 1; an empty map gets the default notifications, "log to syslog" among the configuration's.
	void init() override;
};

class SrvSyslogRules : public SyslogRules {
public:
	// Empty map with a "log to syslog" notification: one rule that sends every message to it.
	void init() override;
};
