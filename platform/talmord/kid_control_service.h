// The kid-control service [134, 3]: talmord stands in for the router's
// kid-control with scripted answers per client address, read from a file at
// every query, so that what the web page shows can be set up by a test.
//
// File form, one device a line: the client's address (IPv4 or IPv6), then
// tab-separated "key=value" items:
//   name=TEXT        the user assigned to the device (backslash escapes as in
//                    the script answers: \n \r \t \\)
//   flags=LIST       comma-separated: blocked, limited, paused
//   left=SECONDS     allowed time left from now (absent: no end)
//   pause-left=SECONDS  time left of the pause from now (absent: no end)
//   error=CODE       answer with this error code instead (decimal or 0x hex)
// Empty lines and lines starting with '#' are skipped. A line with an item
// that does not read is refused whole, with an error in the log. An address
// on no readable line gets error 0xfe000b; no file at all means kid-control
// is off (error 0xfe0004).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/courier/handler.h"
#include "platform/kitbag/address.h"
#include "platform/talmord/service_host.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

constexpr const char* kKidControlAnswersPath = "/etc/talmord/kid-control";

// The reply for client from the answers file's text, at uptime (seconds).
zt::message kidControlAnswer(std::string_view answers, const zt::IPv6& client, int32_t uptime);

// [134, 3]: command 4 answers kidControlAnswer for the query's address.
class KidControlHandler : public zt::Handler {
public:
	KidControlHandler();
	zt::message handleCmd(const zt::message& request) override;
};

// Registers the handler on the service's looper.
void installKidControlService(ServiceLooper& looper);

}  // namespace talmord
