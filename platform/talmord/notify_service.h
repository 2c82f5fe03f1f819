// The host service [48]: command 2 takes a notification text and appends it
// as one line to the notification log; command 1 answers a script meant for
// a managed router with its scripted output (script_answers.h), never by
// running anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/courier/message.h"

namespace talmord {

constexpr uint32_t kNotifyService = 48;

// Commands on [48] itself.
constexpr uint32_t kCmdRunScript = 1;
constexpr uint32_t kCmdNotifyText = 2;

// Request keys.
constexpr uint32_t kNotifyText = 101;     // string: the notification text, or the script
constexpr uint32_t kNotifyTimeout = 117;  // u32: the sender's patience, ms; nothing here waits
// Reply key of command 1.
constexpr uint32_t kScriptOutput = 1;  // string

// The notification log, below the platform root.
constexpr const char* kNotifyLogPath = "/var/log/notify.log";

// Appends text to the file at path as one line: its line breaks and other
// control bytes are written escaped, so that a text cannot add lines of its
// own. Folders are made as needed. False with *error when it cannot write.
bool appendNotifyLine(const std::string& path, const std::string& text, std::string* error);

// Commands 1 and 2 addressed to [48]; nullopt for any other.
std::optional<zt::message> notifyCommand(const zt::message& request, uint32_t command);

}  // namespace talmord
