// Execution of a notification: the row of its kind names its sender.
#include "server/notify/notification_executor.h"

#include <set>
#include <vector>

#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/maps/log_entries.h"
#include "common/maps/neighbour_maps.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/clock.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "server/monitor/device_work.h"
#include "server/notify/mail_request.h"
#include "server/notify/notification_kinds.h"
#include "server/notify/schedule.h"

// One execute call: the event, and the groups entered so far, so that a
// group that contains itself ends instead of recursing.
struct NotificationExecutor::Run {
	const NotificationEvent& event;
	std::set<uint32_t> groupsEntered;
};

// One row per kind of base/enum/kind_names.h, in its order.
struct NotificationExecutor::KindRow {
	NotificationKind kind;
	void (NotificationExecutor::*run)(const Notification&, Run&, const KindRow&);
	uint32_t action = BADID;  // the Remote Action type postAction posts
	bool command = false;     // textIsCommand
};

const NotificationExecutor::KindRow* NotificationExecutor::kindRow(uint32_t typeID)
{
	using E = NotificationExecutor;
	static constexpr KindRow kRows[] = {
		{NOTIFY_MAIL, &E::sendMail},
		{NOTIFY_SYSLOG, &E::sendSyslog},
		{NOTIFY_POPUP, &E::postAction, ACTION_POPUP},
		{NOTIFY_FLASH, &E::postAction, ACTION_FLASH},
		{NOTIFY_BEEP, &E::postAction, ACTION_BEEP},
		{NOTIFY_SOUND, &E::postAction, ACTION_SOUND},
		{NOTIFY_HOST_TEXT, &E::sendHostText},
		{NOTIFY_EXECUTE, &E::postAction, ACTION_EXECUTE, true},
		{NOTIFY_GROUP, &E::runGroup},
		{NOTIFY_LOG, &E::writeLog},
		{NOTIFY_SPEAK, &E::postAction, ACTION_SPEAK},
	};
	static_assert(keyedByKinds(kRows, kNotificationKinds),
		"every notification kind named in base/enum/kind_names.h has its row here, in the same order");
	for (const KindRow& row : kRows)
		if (row.kind == typeID)
			return &row;
	return nullptr;
}

bool NotificationExecutor::textIsCommand(uint32_t typeID)
{
	const KindRow* kind = kindRow(typeID);
	return kind && kind->command;
}

NotificationExecutor::NotificationExecutor(AMsgMap& notifications, const NotificationSurroundings& surroundings)
	: notifications_(notifications),
	  surroundings_(surroundings),
	  actions_(notifications.services()),
	  messageLines_([this](const std::string& line) { writeEventsLog(line); })
{
}

std::string NotificationExecutor::expand(const NotificationEvent& event, const std::string& text,
	ValueQuoting quoting) const
{
	const TemplateVars* vars = surroundings_.templateVars ? surroundings_.templateVars() : nullptr;
	return expandNotificationText(vars, notifications_.services(), event, text, quoting);
}

void NotificationExecutor::execute(const Notification& notification, const NotificationEvent& event)
{
	Run run{event, {}};
	runOne(notification, run);
}

void NotificationExecutor::executeForMessage(const Notification& notification, const std::string& text, uint32_t sender)
{
	if (!notification.enabled || !scheduleActiveNow(notification))
		return;
	// A copy for this run: the stored notification keeps its templates.
	ref<Notification> run(new Notification);
	run->copyFrom(notification);
	run->mailSubject = text;
	// A received datagram never becomes a command.
	if (!textIsCommand(run->typeID))
		run->textTemplate = text;
	ref<NotificationEvent> event(new NotificationEvent);
	event->address = sender;
	forMessage_ = true;
	execute(*run, *event);
	forMessage_ = false;
}

void NotificationExecutor::runOne(const Notification& n, Run& run)
{
	if (const KindRow* kind = kindRow(n.typeID))
		(this->*kind->run)(n, run, *kind);
}

// A command is built with every substituted value quoted as one word.
std::string NotificationExecutor::textOf(const Notification& n, const Run& run, const KindRow& kind) const
{
	return expand(run.event, n.textTemplate, kind.command ? ValueQuoting::Shell : ValueQuoting::Plain);
}

void NotificationExecutor::sendMail(const Notification& n, Run& run, const KindRow& kind)
{
	std::string text = textOf(n, run, kind);
	send(mailRequest(n, expand(run.event, n.mailSubject), text));
}

void NotificationExecutor::sendSyslog(const Notification& n, Run& run, const KindRow& kind)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{probeagent::SERVICE_PROBE_AGENT});
	m.insert(zt::SYS_COMMAND, probeagent::AGENT_CMD_UDP_SEND);
	m.insert(probeagent::AGENT_ADDRESS, zt::Be32{n.syslogServer});
	m.insert(probeagent::AGENT_PORT, n.syslogPort);
	// One datagram is one syslog line: a line break from a device's name
	// or a received message must not make the collector write two.
	m.insert(probeagent::AGENT_PAYLOAD, zt::escapeLogText(textOf(n, run, kind)));
	send(std::move(m));
}

void NotificationExecutor::sendHostText(const Notification& n, Run& run, const KindRow& kind)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kHostTextService});
	m.insert(zt::SYS_COMMAND, kHostTextCommand);
	m.insert(kHostTextHoldKey, kHostTextHoldValue);
	m.insert(kHostTextKey, textOf(n, run, kind));
	send(std::move(m));
}

void NotificationExecutor::runGroup(const Notification& group, Run& run, const KindRow&)
{
	if (!run.groupsEntered.insert(group.id).second)
		return;
	for (uint32_t id : group.groupNotifyIDs) {
		auto* member = static_cast<const Notification*>(notifications_.find(id));
		if (member && member->enabled && scheduleActiveNow(*member))
			runOne(*member, run);
	}
}

uint32_t NotificationExecutor::statusColor(const NotificationEvent& event) const
{
	const ServerConfiguration* config = configBeside(&notifications_);
	if (!event.service || !config)
		return 0;
	switch (event.service->status) {
	case SERVICE_UNKNOWN:
		return config->mapUnknownColor;
	case SERVICE_UP:
		return config->mapUpColor;
	case SERVICE_DOWN:
		return config->mapDownCompleteColor;
	case SERVICE_ACKED:
		return config->mapAckedColor;
	case SERVICE_UNSTABLE:
		return config->mapDownPartialColor;
	default:
		return 0;
	}
}

void NotificationExecutor::postAction(const Notification& n, Run& run, const KindRow& kind)
{
	const NotificationEvent& event = run.event;
	std::string text = textOf(n, run, kind);
	ref<RemoteAction> action(new RemoteAction);
	action->type = kind.action;
	if (event.device)
		action->deviceID = event.device->id;
	switch (kind.action) {
	case ACTION_POPUP:
		action->popupTime = uint32_t(zt::wallSeconds());
		action->popupText = text;
		action->popupColor = n.logUseColor ? n.logColor : statusColor(event);
		break;
	case ACTION_SOUND:
		action->soundFileID = n.soundFileID;
		break;
	case ACTION_EXECUTE:
		action->executeCommand = text;
		break;
	case ACTION_SPEAK:
		action->speakText = text;
		action->speakRate = n.speakRate;
		action->speakVolume = n.speakVolume;
		break;
	default:
		break;  // flash and beep carry the device only
	}
	actions_.post(action);
}

void NotificationExecutor::send(zt::message msg)
{
	if (notifications_.looper())
		notifications_.sendMessage(std::move(msg));
}

// A line break in the text (a received syslog message may hold any byte)
// stays written out on its line instead of forging a line of its own. The
// text's own backslashes are doubled first, so that a sender's backslash
// and n never reads as an escaped line break.
void NotificationExecutor::writeEventsLog(const std::string& line)
{
	if (!surroundings_.eventsLog)
		return;
	std::string doubled;
	doubled.reserve(line.size());
	for (char c : line) {
		doubled += c;
		if (c == '\\')
			doubled += c;
	}
	*surroundings_.eventsLog << zt::escapeLogText(doubled) << std::endl;
}

void NotificationExecutor::writeLog(const Notification& n, Run& run, const KindRow& kind)
{
	std::string text = textOf(n, run, kind);
	std::string line = n.logPrefix.empty() ? text : n.logPrefix + ": " + text;
	// A reader of the log must not take a tried notification for an event.
	if (run.event.test)
		line = kTestTextPrefix + line;
	if (forMessage_)
		messageLines_.offer(line);
	else
		writeEventsLog(line);
	if (auto* entries = dynamic_cast<LogEntries*>(neighbourMap(&notifications_, TypeIndex::LogEntry)))
		entries->addEntry(line);
}
