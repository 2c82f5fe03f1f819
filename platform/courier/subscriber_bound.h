// The refusal of a subscription past the bound of subscriber paths one
// connection may hold on one handler, for every handler that keeps them.
#pragma once

#include <string>

#include "platform/courier/subscribers.h"

namespace zt {

// "too many subscriber paths of one connection (64)".
std::string tooManySubscriberPathsText();

}  // namespace zt
