// The weekly hour schedule.
#include "server/notify/schedule.h"

#include "platform/courier/clock.h"

namespace {

constexpr size_t kDaysInWeek = 7;

}  // namespace

bool scheduleAllows(const std::vector<uint32_t>& activity, const struct tm& local)
{
	// Fields out of range allow the notification, whereas a day missing from the list blocks it;
	// past this check the shift stays below 32.
	if (local.tm_wday < 0 || size_t(local.tm_wday) >= kDaysInWeek || local.tm_hour < 0 || local.tm_hour > 23)
		return true;
	size_t day = size_t(local.tm_wday);
	uint32_t word = day < activity.size() ? activity[day] : 0;
	// Monday 09:30 has tm_wday 1 and tm_hour 9, so bit 9 of activity[1] decides.
	return (word >> local.tm_hour) & 1;
}

bool scheduleActiveNow(const Notification& notification)
{
	time_t now = time_t(zt::wallSeconds());
	struct tm local {};
	if (!localtime_r(&now, &local))
		return true;
	return scheduleAllows(notification.activity, local);
}
