// Triggering of notifications: status lists, schedules, delays and repeats.
#include "server/notify/notification_trigger.h"

#include <algorithm>
#include <chrono>

#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "common/msgmap/amsgmap.h"
#include "server/notify/notification_executor.h"
#include "server/notify/schedule.h"

struct NotificationTrigger::Pending {
	ref<NotificationEvent> event;
	uint32_t runsLeft = 0;  // repeats still owed, counted as the notification's repeatCount is
	zt::Timer timer;
};

NotificationTrigger::NotificationTrigger(AMsgMap& notifications, NotificationExecutor& executor)
	: notifications_(notifications), executor_(executor)
{
}

NotificationTrigger::~NotificationTrigger() = default;

void NotificationTrigger::notify(const std::vector<uint32_t>& ids, const ref<NotificationEvent>& event)
{
	if (!event || !event->service)
		return;
	uint32_t serviceId = event->service->id;
	uint32_t code = (event->oldStatus << 16) | event->service->status;
	for (uint32_t id : ids) {
		auto* n = static_cast<Notification*>(notifications_.find(id));
		if (!n || std::find(n->statusList.begin(), n->statusList.end(), code) == n->statusList.end())
			continue;
		if (!n->enabled || !scheduleActiveNow(*n))
			continue;
		Key key{id, serviceId};
		pending_.erase(key);
		if (n->delayInterval) {
			arm(key, event, n->repeatCount, n->delayInterval);
			continue;
		}
		if (n->repeatCount >= 2)
			arm(key, event, n->repeatCount - 1, n->repeatInterval);
		// Held: the run may remove the notification, and with it this object.
		ref<Notification> keep(n);
		executor_.execute(*n, *event);
	}
}

void NotificationTrigger::dropPending(uint32_t notificationId)
{
	std::erase_if(pending_, [notificationId](const auto& entry) { return entry.first.first == notificationId; });
}

void NotificationTrigger::arm(const Key& key, ref<NotificationEvent> event, uint32_t runsLeft, uint32_t seconds)
{
	auto entry = std::make_unique<Pending>();
	entry->event = std::move(event);
	entry->runsLeft = runsLeft;
	entry->timer.setCallback([this, key] { firePending(key); });
	entry->timer.start(std::chrono::milliseconds(uint64_t(seconds) * 1000));
	pending_[key] = std::move(entry);
}

// Runs the entry's notification; when runs are still owed after this one,
// the timer is armed again for the repeat interval, otherwise the entry goes.
void NotificationTrigger::firePending(const Key& key)
{
	auto it = pending_.find(key);
	if (it == pending_.end())
		return;
	ref<Notification> n(static_cast<Notification*>(notifications_.find(key.first)));
	if (!n) {
		pending_.erase(it);
		return;
	}
	ref<NotificationEvent> event = it->second->event;
	uint32_t owed = it->second->runsLeft;
	if (owed > 1) {
		it->second->runsLeft = owed - 1;
		it->second->timer.start(std::chrono::milliseconds(uint64_t(n->repeatInterval) * 1000));
	} else {
		pending_.erase(it);
	}
	executor_.execute(*n, *event);
}
