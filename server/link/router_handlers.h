// The handlers through which management peers reach managed routers:
// forwarding to devices and agents (78, device_forwarder.h) and the two
// registries of mirrored router handlers (79, 80, tal_handlers.h). They serve only senders
// with bit 0x400 or 0x80000000.
#pragma once

#include <cstdint>

#include "platform/courier/handler.h"
#include "platform/courier/origin.h"

constexpr uint32_t HANDLER_DEVICE_FORWARD = 78;
constexpr uint32_t HANDLER_TAL_HANDLERS = 79;
constexpr uint32_t HANDLER_TAL_MIRRORS = 80;
constexpr uint32_t kRouterPeerBits = 0x80000400;

class RouterPeerHandler : public zt::Handler {
public:
	bool isAllowed(const zt::message& request) override { return (zt::senderBits(request) & kRouterPeerBits) != 0; }
};
