// The notification kinds that clients carry out, each with the Remote
// Action type it posts: one table for the tests of the executor and of the
// running server.
#pragma once

#include <cstdint>

#include "server/notify/notification_kinds.h"

namespace notifytest {

struct RemoteActionKind {
	const char* name;
	uint32_t kind;        // the Notification's typeID
	uint32_t actionType;  // the Remote Action's type
};

inline constexpr RemoteActionKind kRemoteActionKinds[] = {
	{"popup", NOTIFY_POPUP, ACTION_POPUP},
	{"flash", NOTIFY_FLASH, ACTION_FLASH},
	{"beep", NOTIFY_BEEP, ACTION_BEEP},
	{"sound", NOTIFY_SOUND, ACTION_SOUND},
	{"execute", NOTIFY_EXECUTE, ACTION_EXECUTE},
	{"speak", NOTIFY_SPEAK, ACTION_SPEAK},
};

}  // namespace notifytest
