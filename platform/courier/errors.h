// Error replies: one way to make them and one way to read them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace zt {

// An error reply with the general failure code and a text.
message failedMsg(const std::string& text);
// An error reply with a given code (nonzero) and a text.
message errorMsg(uint32_t code, const std::string& text);
// True when the message carries a nonzero SYS_ERROR.
bool isError(const message& reply);
// The error code of a reply, 0 for success.
uint32_t getError(const message& reply);
// The error text of a reply, empty when none.
std::string getErrorText(const message& reply);
// The short name of an error code ("not found"), empty for codes without one.
const char* errorName(uint32_t code);

}  // namespace zt
