// The Notifications and Syslog Rules maps of the server: the five
// notifications of a fresh installation, the rule that logs every syslog
// message through "log to syslog", and the configuration's default notification.
#pragma once

#include "common/maps/rule_maps.h"

constexpr const char* kSyslogNotificationName = "log to syslog";

class SrvNotifications : public Notifications {
public:
	// Every start: command 1 needs permission 128. Empty map: the default
	// notifications, then the Syslog Rules init again (its rule names one of
	// them), then "log to syslog" joins the configuration's notifyIDs.
	void init() override;
};

class SrvSyslogRules : public SyslogRules {
public:
	// Empty map with a "log to syslog" notification: one rule that accepts
	// every message and runs that notification.
	void init() override;
};
