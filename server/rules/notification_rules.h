// The Notifications and Syslog Rules maps of the server: the five
// notifications of a fresh installation, the rule that logs every syslog
// message through "log to syslog", and the configuration's default notification.
// While it runs, the Notifications map is the server's notifier of status
// changes and answers the test command.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/maps/rule_maps.h"
#include "server/notify/notification_executor.h"
#include "server/syslog/syslog_budget.h"
#include "server/syslog/syslog_patterns.h"

class NotificationTrigger;

constexpr const char* kSyslogNotificationName = "log to syslog";

class SrvNotifications : public Notifications {
public:
	SrvNotifications();
	~SrvNotifications() override;

	// Guards command 1; an empty map gets the default notifications, "log to syslog" among the configuration's.
	// The map becomes its services' notifier until it stops.
	void init() override;
	void stop() override;
	// The notification's delayed and repeated runs are dropped with it.
	zt::message onRemove(Notification* notification, Notification* successor) override;
	// Command 1 tests a notification described in the request.
	zt::message handleCmd(const zt::message& request) override;

	// Log notifications write their line to log too (the server's events log).
	void setEventsLog(std::ostream* log) { surroundings_.eventsLog = log; }
	NotificationExecutor& executor() { return *executor_; }
	NotificationTrigger& trigger() { return *trigger_; }
	// The server's Notifications map among maps; none when it is not there.
	static SrvNotifications* of(const MapServices& maps);

private:
	void withdrawNotifier();
	// A fresh executor and trigger, with nothing pending.
	void makeRunners();

	NotificationSurroundings surroundings_;
	std::unique_ptr<NotificationExecutor> executor_;
	std::unique_ptr<NotificationTrigger> trigger_;
};

// While the server runs, the Syslog Rules map holds the syslog listener and
// runs the notifications of the rules a received message matches.
class SrvSyslogRules : public SyslogRules {
public:
	// Empty map with a "log to syslog" notification: one rule that sends every message to it.
	void init() override;
	// The listener closes.
	void stop() override;
	// The listener follows syslogEnabled and syslogPort.
	void followSettings(bool syslogEnabled, uint32_t syslogPort);
	// A datagram from sender (network order) through the rules. The
	// listener reads one only while the turn's share of time for them lasts.
	void received(uint32_t sender, std::string_view datagram);
	SyslogTurnBudget& budget() { return budget_; }

	static SrvSyslogRules* of(const MapServices& maps);

private:
	SyslogTurnBudget budget_;
	SyslogPatterns patterns_;
};
