// The kinds of notification (a Notification's typeID: their rows are in
// base/enum/kind_names.h, what the server does for each in the executor's
// table, notification_executor.cpp) and the bus services that carry out the
// ones the server hands on.
#pragma once

#include <cstdint>

#include "base/enum/kind_names.h"
#include "platform/wire/probe_agent_wire.h"
#include "platform/wire/talmord_wire.h"

// Remote Action types (RemoteActionTypeEnum).
enum RemoteActionKind : uint32_t {
	ACTION_POPUP = 0,
	ACTION_FLASH = 1,
	ACTION_BEEP = 2,
	ACTION_SOUND = 3,
	ACTION_EXECUTE = 4,
	ACTION_SPEAK = 5,
};

// The host's e-mail service [40] and its send command.
constexpr uint32_t kMailService = talmord::kMailService;
constexpr uint32_t kMailSendCommand = talmord::kCmdSendMail;
// The host's text service [48], its command and the value it is handed under key 117.
constexpr uint32_t kHostTextService = talmord::kNotifyService;
constexpr uint32_t kHostTextCommand = talmord::kCmdNotifyText;
constexpr uint32_t kHostTextHoldKey = talmord::kNotifyTimeout;
constexpr uint32_t kHostTextHoldValue = 360000;
constexpr uint32_t kHostTextKey = talmord::kNotifyText;
// What a tried notification's text starts with, so that its reader does not
// take it for an event.
constexpr const char* kTestTextPrefix = "test: ";
// How long a Remote Action stays in its map for clients to see it.
constexpr uint32_t kRemoteActionLifetimeMs = 1000;
