// When notifications run after a service changed status: the status list,
// the enabled flag and the weekly schedule decide whether; the delay and the
// repeats decide when. Each (notification, service) pair has at most one
// pending entry with its own timer and its own count of runs left, so a
// later notification of the same change never cancels an earlier one's runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/courier/runner.h"
#include "server/monitor/monitor_hooks.h"

class AMsgMap;
class NotificationExecutor;

class NotificationTrigger : public StatusNotifier {
public:
	// notifications: the Notifications map; executor runs what is due.
	NotificationTrigger(AMsgMap& notifications, NotificationExecutor& executor);
	~NotificationTrigger() override;

	// For each id in order: a notification whose status list holds the change,
	// enabled and in schedule, runs now (and arms its repeats) or after its
	// delay. A new matching change of a service replaces that service's pending runs.
	void notify(const std::vector<uint32_t>& notificationIds, const ref<NotificationEvent>& event) override;

	// Drops the notification's pending runs (it is being removed).
	void dropPending(uint32_t notificationId);
	// Entries waiting for a delay or a repeat.
	size_t pendingCount() const { return pending_.size(); }

private:
	struct Pending;
	using Key = std::pair<uint32_t, uint32_t>;  // notification id, service id
	void arm(const Key& key, ref<NotificationEvent> event, uint32_t runsLeft, uint32_t seconds);
	void firePending(const Key& key);

	AMsgMap& notifications_;
	NotificationExecutor& executor_;
	std::map<Key, std::unique_ptr<Pending>> pending_;
};
