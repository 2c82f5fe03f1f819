// The weekly schedule of a notification: seven 32-bit words, Sunday first,
// bit h of a day's word set when the notification may run during hour h of
// that day, local time.
#pragma once

#include <ctime>
#include <vector>

#include "base/schema/rule_types.h"

// Whether the schedule allows the hour of local (a word missing from a short list is 0).
bool scheduleAllows(const std::vector<uint32_t>& activity, const struct tm& local);
// The same for the local time now; true when now cannot be told as a calendar time.
bool scheduleActiveNow(const Notification& notification);
