// Runs one notification for one event: the e-mail, syslog and host-text
// requests on the bus, the Remote Actions for the clients, the events log
// line and Log Entry, and the members of a group. When it runs is the
// trigger's business (notification_trigger.h).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "base/schema/rule_types.h"
#include "server/monitor/monitor_hooks.h"
#include "server/notify/message_log_throttle.h"
#include "server/notify/notification_text.h"
#include "server/notify/remote_actions.h"

class AMsgMap;
class TemplateVars;

// What runs need from the server around the maps; unset parts are skipped.
struct NotificationSurroundings {
	// The template variables of the running server (none: texts stay as written).
	std::function<const TemplateVars*()> templateVars;
	// The events log, where log notifications write their line (those of
	// received messages through a MessageLogThrottle).
	std::ostream* eventsLog = nullptr;
};

class NotificationExecutor {
public:
	// notifications: the Notifications map. Its handler sends the requests
	// (nothing is sent while it is on no looper); its services find the other maps.
	NotificationExecutor(AMsgMap& notifications, const NotificationSurroundings& surroundings);

	// Runs notification once for event. A group runs its enabled members that
	// are in schedule, in order; a group met again inside itself is skipped.
	void execute(const Notification& notification, const NotificationEvent& event);

	// Runs notification, when it is enabled and in schedule, for a received
	// message: text (the sender's address and the message) stands in for its
	// subject and text, except for a command, which keeps its own template.
	// The event has no device, service or probe; its address is sender's.
	void executeForMessage(const Notification& notification, const std::string& text, uint32_t sender);

	// The colour a pop-up takes for the event's service status (0 for none).
	uint32_t statusColor(const NotificationEvent& event) const;
	RemoteActionPoster& actions() { return actions_; }

private:
	struct Run;
	// A notification kind's row: what runs it (one of the senders below).
	struct KindRow;
	// The row of a kind; null for a number that is no kind (which does nothing).
	static const KindRow* kindRow(uint32_t typeID);
	// Whether the kind's text is a command, built with each value quoted as
	// one word and never taken from a received message.
	static bool textIsCommand(uint32_t typeID);

	void runOne(const Notification& notification, Run& run);
	// The senders, one per kind or per family of kinds.
	void sendMail(const Notification& notification, Run& run, const KindRow& kind);
	void sendSyslog(const Notification& notification, Run& run, const KindRow& kind);
	void sendHostText(const Notification& notification, Run& run, const KindRow& kind);
	void postAction(const Notification& notification, Run& run, const KindRow& kind);
	void runGroup(const Notification& group, Run& run, const KindRow& kind);
	void writeLog(const Notification& notification, Run& run, const KindRow& kind);

	// The notification's text for the run, its values quoted as its kind says.
	std::string textOf(const Notification& notification, const Run& run, const KindRow& kind) const;
	void send(zt::message msg);
	void writeEventsLog(const std::string& line);
	std::string expand(const NotificationEvent& event, const std::string& text,
		ValueQuoting quoting = ValueQuoting::Plain) const;

	AMsgMap& notifications_;
	const NotificationSurroundings& surroundings_;
	RemoteActionPoster actions_;
	bool forMessage_ = false;  // inside executeForMessage
	MessageLogThrottle messageLines_;
};
