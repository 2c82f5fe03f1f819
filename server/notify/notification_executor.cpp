// Execution of a notification, kind by kind.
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

namespace {

// Which Remote Action a kind posts.
struct ActionKind {
	uint32_t notification;
	uint32_t action;
};
constexpr ActionKind kActionKinds[] = {
	{NOTIFY_POPUP, ACTION_POPUP},
	{NOTIFY_FLASH, ACTION_FLASH},
	{NOTIFY_BEEP, ACTION_BEEP},
	{NOTIFY_SOUND, ACTION_SOUND},
	{NOTIFY_EXECUTE, ACTION_EXECUTE},
	{NOTIFY_SPEAK, ACTION_SPEAK},
};

const ActionKind* actionKindOf(uint32_t typeID)
{
	for (const ActionKind& kind : kActionKinds)
		if (kind.notification == typeID)
			return &kind;
	return nullptr;
}

}  // namespace

// One execute call: the event, and the groups entered so far, so that a
// group that contains itself ends instead of recursing.
struct NotificationExecutor::Run {
	const NotificationEvent& event;
	std::set<uint32_t> groupsEntered;
};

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
	if (run->typeID != NOTIFY_EXECUTE)
		run->textTemplate = text;
	ref<NotificationEvent> event(new NotificationEvent);
	event->address = sender;
	forMessage_ = true;
	execute(*run, *event);
	forMessage_ = false;
}

void NotificationExecutor::runOne(const Notification& n, Run& run)
{
	if (n.typeID == NOTIFY_GROUP) {
		runGroup(n, run);
		return;
	}
	// A command is built with every substituted value quoted as one word.
	ValueQuoting quoting = n.typeID == NOTIFY_EXECUTE ? ValueQuoting::Shell : ValueQuoting::Plain;
	std::string text = expand(run.event, n.textTemplate, quoting);
	if (const ActionKind* kind = actionKindOf(n.typeID)) {
		postAction(n, run.event, kind->action, text);
		return;
	}
	switch (n.typeID) {
	case NOTIFY_MAIL:
		send(mailRequest(n, expand(run.event, n.mailSubject), text));
		break;
	case NOTIFY_SYSLOG: {
		zt::message m;
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{probeagent::SERVICE_PROBE_AGENT});
		m.insert(zt::SYS_COMMAND, probeagent::AGENT_CMD_UDP_SEND);
		m.insert(probeagent::AGENT_ADDRESS, zt::Be32{n.syslogServer});
		m.insert(probeagent::AGENT_PORT, n.syslogPort);
		// One datagram is one syslog line: a line break from a device's name
		// or a received message must not make the collector write two.
		m.insert(probeagent::AGENT_PAYLOAD, zt::escapeLogText(text));
		send(std::move(m));
		break;
	}
	case NOTIFY_HOST_TEXT: {
		zt::message m;
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kHostTextService});
		m.insert(zt::SYS_COMMAND, kHostTextCommand);
		m.insert(kHostTextHoldKey, kHostTextHoldValue);
		m.insert(kHostTextKey, text);
		send(std::move(m));
		break;
	}
	case NOTIFY_LOG:
		log(n, run.event, text);
		break;
	default:
		break;  // another kind does nothing
	}
}

void NotificationExecutor::runGroup(const Notification& group, Run& run)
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

void NotificationExecutor::postAction(const Notification& n, const NotificationEvent& event, uint32_t type,
	const std::string& text)
{
	ref<RemoteAction> action(new RemoteAction);
	action->type = type;
	if (event.device)
		action->deviceID = event.device->id;
	switch (type) {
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

void NotificationExecutor::log(const Notification& n, const NotificationEvent& event, const std::string& text)
{
	std::string line = n.logPrefix.empty() ? text : n.logPrefix + ": " + text;
	// A reader of the log must not take a tried notification for an event.
	if (event.test)
		line = kTestTextPrefix + line;
	if (forMessage_)
		messageLines_.offer(line);
	else
		writeEventsLog(line);
	if (auto* entries = dynamic_cast<LogEntries*>(neighbourMap(&notifications_, TypeIndex::LogEntry)))
		entries->addEntry(line);
}
