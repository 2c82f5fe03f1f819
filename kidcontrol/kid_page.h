// The kid-control page: the template text with its placeholders filled from
// the service's reply. %name% (the user, HTML-escaped), %status% ("paused",
// "blocked", "limited" or "active", in that precedence), %secs_left% (seconds
// to the end of the allowed time, or of the pause while paused; 'forever'
// without an end, 'unknown' once it has passed) and %% (one '%'). Any other
// '%' is dropped and what follows it is copied as text.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/courier/message.h"

namespace kidcontrol {

// Writes the page for reply to out; uptime is the router's uptime in seconds.
void renderKidPage(const zt::message& reply, std::string_view templateText, int32_t uptime, std::ostream& out);

}  // namespace kidcontrol
