// KidServlet: the page that tells a device's user how much time they have
// left. Each GET asks the kid-control service about the client's address and
// answers with the template page filled from the reply, or with the HTTP
// error for the service's error. An address the service does not know is a
// definite answer; any other failure is tried again a second later, up to
// five attempts, with the host calling again (no worker waits in between). It
// keeps no state between requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/webhost/servlet.h"

namespace kidcontrol {

constexpr int kAttempts = 5;
constexpr int kExchangeTimeoutMs = 6000;
constexpr int kRetryPauseMs = 1000;
constexpr const char* kTemplatePath = "/home/web/kid-control.html";
// A page is a few kilobytes; a larger template is refused, not held in full
// by every worker that serves it.
constexpr size_t kMaxTemplateBytes = 1u << 20;

// Whether an attempt that failed with the service's error code may succeed
// when tried again.
bool isWorthRetrying(uint32_t code);

class KidServlet : public Servlet {
public:
	// One attempt per call: a failure worth another attempt, before the
	// last, asks the host to call again after kRetryPauseMs.
	void doGet(Context& context, const Request& request, Response& response) override;

	// The template page for a successful reply; 404 without a body when the
	// template is missing or empty, and a 500 page saying why when it cannot be
	// read (a link, a FIFO or anything but a plain file, larger than
	// kMaxTemplateBytes). It is read whole, never waited on.
	void showInfo(const zt::message& reply, Response& response);
	// The page for reply from the template text [begin, end).
	void showInfo(const zt::message& reply, Response& response, const char* begin, const char* end);
};

}  // namespace kidcontrol
