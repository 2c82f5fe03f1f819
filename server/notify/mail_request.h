// The request to the host's e-mail service for a notification: the server,
// login and addresses of the notification with a subject and a text.
#pragma once

#include <string>

#include "base/schema/rule_types.h"
#include "platform/courier/message.h"

// {SYS_TO [40], SYS_COMMAND 123} with the notification's mail keys, subject and text.
// Header values (addresses, subject) lose their CR and LF: no value adds a header line.
zt::message mailRequest(const Notification& notification, const std::string& subject, const std::string& text);

// value with every CR and LF turned into a blank.
std::string headerSafe(std::string value);
