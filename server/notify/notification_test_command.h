// The Notifications map's test command: a notification described in the
// request (its fields, mask 5) runs once. An e-mail waits for the e-mail
// service, whose reply (or the time-out) becomes the command's reply; every
// other kind runs for an empty event and is answered at once.
#pragma once

#include <cstdint>

#include "platform/courier/message.h"

class AMsgMap;
class NotificationExecutor;

constexpr uint32_t kNotificationTestCommand = 1;
constexpr uint32_t kMailTestTimeoutMs = 10000;

// The reply to send now, or zt::Handler::noReply() when notifications answers later.
zt::message runNotificationTest(AMsgMap& notifications, NotificationExecutor& executor, const zt::message& request);
