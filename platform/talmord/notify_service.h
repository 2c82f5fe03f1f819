// The host service [48]: command 2 takes a notification text and appends it
// as one line to the notification log; command 1 answers a script meant for
// a managed router with its scripted output (script_answers.h), never by
// running anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/courier/message.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

// The notification log, below the platform root.
constexpr const char* kNotifyLogPath = "/var/log/notify.log";

// Appends text to the file at path as one line: its line breaks and other
// control bytes are written escaped, so that a text cannot add lines of its
// own. Folders are made as needed. False with *error when it cannot write.
bool appendNotifyLine(const std::string& path, const std::string& text, std::string* error);

// Commands 1 and 2 addressed to [48]; nullopt for any other.
std::optional<zt::message> notifyCommand(const zt::message& request, uint32_t command);

}  // namespace talmord
