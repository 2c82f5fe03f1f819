// Context: what the host offers a servlet beyond its request: a synchronous
// message exchange on the bus.
#pragma once

#include "platform/courier/message.h"

class Context {
public:
	virtual ~Context() = default;
	// Sends request on the bus and returns its reply, waiting at most
	// timeoutMs; without an answer in time the reply is an error (nonzero
	// SYS_ERROR), never an empty success.
	virtual zt::message exchangeMessage(const zt::message& request, int timeoutMs) = 0;
};
