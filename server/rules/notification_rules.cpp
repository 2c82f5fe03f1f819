// The default notifications and the default syslog rule.
#include "server/rules/notification_rules.h"

#include <chrono>
#include <cstdint>

#include "platform/courier/keys.h"
#include "server/notify/notification_executor.h"
#include "server/notify/notification_test_command.h"
#include "server/notify/notification_trigger.h"
#include "server/rules/config_rules.h"
#include "server/rules/default_objects.h"
#include "server/rules/function_rules.h"
#include "server/syslog/syslog_listener.h"
#include "server/syslog/syslog_matching.h"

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

AMsgMap* mapOfType(const MapServices& maps, TypeIndex type) { return maps.findMap(typeInterface(type)->number()); }

}  // namespace

SrvNotifications::SrvNotifications()
{
	surroundings_.templateVars = [this]() -> const TemplateVars* {
		SrvFunctions* functions = SrvFunctions::of(services());
		return functions ? &functions->templateVars() : nullptr;
	};
	makeRunners();
}

SrvNotifications::~SrvNotifications() { withdrawNotifier(); }

SrvNotifications* SrvNotifications::of(const MapServices& maps)
{
	return dynamic_cast<SrvNotifications*>(mapOfType(maps, TypeIndex::Notification));
}

// The map's services' notifier is its trigger from its start to its stop;
// a lone map (no catalogue's services) is no server's notifier.
void SrvNotifications::withdrawNotifier()
{
	if (trigger_ && services().notifier == trigger_.get())
		services().notifier = nullptr;
}

// Every start: the map becomes its server's notifier (command 1 needs
// permission 128 by the map's rules). Empty map: the default notifications,
// then the Syslog Rules init again (its rule names one of them), then
// "log to syslog" joins the configuration's notifyIDs.
void SrvNotifications::init()
{
	if (&services() != &standaloneMapServices())
		services().notifier = trigger_.get();
	if (size())
		return;
	addDefaults<Notification>(*this, kDefaultNotifications, [](const DefaultNotification& d, Notification& n) {
		n.typeID = d.type;
		n.logPrefix = d.logPrefix;
	});
	if (AMsgMap* rules = mapOfType(services(), TypeIndex::SyslogRule))
		rules->init();
	const BaseObject* syslog = findByName(kSyslogNotificationName);
	ServerConfiguration* config = serverConfig(services());
	if (syslog && config) {
		config->notifyIDs.push_back(syslog->id);
		configChanged(services(), config);
	}
}

void SrvNotifications::stop()
{
	withdrawNotifier();
	// Pending runs and Remote Action removals end with the server.
	trigger_.reset();
	makeRunners();
	Notifications::stop();
}

void SrvNotifications::makeRunners()
{
	executor_ = std::make_unique<NotificationExecutor>(*this, surroundings_);
	trigger_ = std::make_unique<NotificationTrigger>(*this, *executor_);
}

zt::message SrvNotifications::onRemove(Notification* notification, Notification*)
{
	trigger_->dropPending(notification->id);
	return accept();
}

zt::message SrvNotifications::handleCmd(const zt::message& request)
{
	if (request.get<uint32_t>(zt::SYS_COMMAND) == kNotificationTestCommand)
		return runNotificationTest(*this, *executor_, request);
	return Notifications::handleCmd(request);
}

// Empty map with a "log to syslog" notification: one rule that accepts
// every message and runs that notification.
void SrvSyslogRules::init()
{
	AMsgMap* notifications = mapOfType(services(), TypeIndex::Notification);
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

SrvSyslogRules* SrvSyslogRules::of(const MapServices& maps)
{
	return dynamic_cast<SrvSyslogRules*>(mapOfType(maps, TypeIndex::SyslogRule));
}

void SrvSyslogRules::stop()
{
	followSettings(false, listenerPort);
	SyslogRules::stop();
}

void SrvSyslogRules::followSettings(bool syslogEnabled, uint32_t syslogPort)
{
	updateSyslogSocket(
		*this, syslogEnabled, syslogPort,
		[this](uint32_t sender, std::string_view datagram) { received(sender, datagram); },
		[this] { return budget_.hasRoom(); });
}

void SrvSyslogRules::received(uint32_t sender, std::string_view datagram)
{
	SrvNotifications* notifications = SrvNotifications::of(services());
	if (!notifications)
		return;
	auto start = std::chrono::steady_clock::now();
	std::string text = syslogText(sender, datagram);
	matchSyslogRules(*this, patterns_, sender, text, [&](uint32_t notifyId) {
		if (auto* n = static_cast<Notification*>(notifications->find(notifyId)))
			notifications->executor().executeForMessage(*n, text, sender);
	});
	budget_.spent(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
}
