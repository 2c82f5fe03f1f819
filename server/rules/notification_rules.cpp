// The default notifications and the default syslog rule.
#include "server/rules/notification_rules.h"

#include <cstdint>

#include "server/rules/config_rules.h"
#include "server/rules/default_objects.h"

namespace {

struct DefaultNotification {
	const char* name;
	uint32_t type;  // the notification's kind
	const char* logPrefix;
};

constexpr uint32_t kPopup = 3;
constexpr uint32_t kFlash = 4;
constexpr uint32_t kBeep = 5;
constexpr uint32_t kLog = 10;

const DefaultNotification kDefaultNotifications[] = {
	{"popup", kPopup, ""},
	{"flash", kFlash, ""},
	{"beep", kBeep, ""},
	{"log to events", kLog, ""},
	{kSyslogNotificationName, kLog, "syslog"},
};

AMsgMap* mapOf(const MapServices& maps, TypeIndex type) { return maps.findMap(typeInterface(type)->number()); }

}  // namespace

// Every start: command 1 needs permission 128. Empty map: the default
// notifications, then the Syslog Rules init again (its rule names one of
// them), then "log to syslog" joins the configuration's notifyIDs.
void SrvNotifications::init()
{
	if (size())
		return;
	addDefaults<Notification>(*this, kDefaultNotifications, [](const DefaultNotification& d, Notification& n) {
		n.typeID = d.type;
		n.logPrefix = d.logPrefix;
	});
	if (AMsgMap* rules = mapOf(services(), TypeIndex::SyslogRule))
		rules->init();
	const BaseObject* syslog = findByName(kSyslogNotificationName);
	ServerConfiguration* config = serverConfig(services());
	if (syslog && config) {
		config->notifyIDs.push_back(syslog->id);
		configChanged(services(), config);
	}
}

// Empty map with a "log to syslog" notification: one rule that accepts
// every message and runs that notification.
void SrvSyslogRules::init()
{
	AMsgMap* notifications = mapOf(services(), TypeIndex::Notification);
	const BaseObject* syslog = notifications ? notifications->findByName(kSyslogNotificationName) : nullptr;
	if (size() || !syslog)
		return;
	ref<SyslogRule> rule(new SyslogRule);
	rule->enabled = true;
	rule->action = 0;  // accept
	rule->notifyID = syslog->id;
	rule->updateCompiledRegexp();
	add(rule.get());
}
