// The kinds of notification (a Notification's typeID) and the bus services
// that carry out the ones the server hands on.
#pragma once

#include <cstdint>

#include "platform/wire/probe_agent_wire.h"
#include "platform/wire/talmord_wire.h"

enum NotificationKind : uint32_t {
	NOTIFY_MAIL = 1,    // e-mail through the host's e-mail service [40]
	NOTIFY_SYSLOG = 2,  // one syslog datagram, sent by the probe agent
	NOTIFY_POPUP = 3,   // remote actions, carried out by the clients
	NOTIFY_FLASH = 4,
	NOTIFY_BEEP = 5,
	NOTIFY_SOUND = 6,
	NOTIFY_HOST_TEXT = 7,  // a text handed to the host service [48]
	NOTIFY_EXECUTE = 8,    // a command the clients run
	NOTIFY_GROUP = 9,      // other notifications
	NOTIFY_LOG = 10,       // the events log and the Log Entries
	NOTIFY_SPEAK = 11,
};

// Remote Action types (RemoteActionTypeEnum).
enum RemoteActionKind : uint32_t {
	ACTION_POPUP = 0,
	ACTION_FLASH = 1,
	ACTION_BEEP = 2,
	ACTION_SOUND = 3,
	ACTION_EXECUTE = 4,
	ACTION_SPEAK = 5,
};

// The host's e-mail service and its send command.
constexpr uint32_t kMailService = talmord::kMailService;
constexpr uint32_t kMailSendCommand = talmord::kCmdSendMail;
// The host's text service, its command and the value it is handed under key 117.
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
