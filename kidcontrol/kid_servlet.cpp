/*
 * Answers a GET by asking the kid-control service about the client's address and rendering the
 * template from the reply. An error code leads either to another attempt later or to an HTTP
 * error, so the template is read only after a successful reply.
 */
#include "kidcontrol/kid_servlet.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "kidcontrol/kid_page.h"
#include "kidcontrol/kid_query.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/plain_file.h"

namespace kidcontrol {

// Only an unknown address is final at once; other errors get further attempts.
bool isWorthRetrying(uint32_t code) { return code != KID_ERR_UNKNOWN_ADDRESS; }

void KidServlet::doGet(Context& context, const Request& request, Response& response)
{
	zt::message reply = context.exchangeMessage(kidQuery(request.getRemoteAddr()), kExchangeTimeoutMs);
	uint32_t code = zt::getError(reply);
	if (code == 0) {
		showInfo(reply, response);
		return;
	}
	if (isWorthRetrying(code) && request.getAttempt() < kAttempts) {
		response.retryAfter(kRetryPauseMs);
		return;
	}
	HttpError error = httpErrorFor(code);
	response.sendError(error.status, error.text);
}

void KidServlet::showInfo(const zt::message& reply, Response& response)
{
	std::string path = zt::findFile(kTemplatePath, true);
	// Read whole into memory: a mapped file made shorter by a copy over it
	// while the page was rendered ended the whole host with SIGBUS.
	std::string text, why;
	if (!zt::readPlainFile(path, kMaxTemplateBytes, text, &why)) {
		struct stat st;
		// A missing template is a 404, any other read failure a 500 with its reason. As lstat does
		// not follow links, a dangling symlink counts as existing.
		if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
			response.setStatus(404, "");
		else
			response.sendError(500, "Kid-control: the page's template cannot be read: " + why);
		return;
	}
	// An empty template is treated like a missing one.
	if (text.empty()) {
		response.setStatus(404, "");
		return;
	}
	showInfo(reply, response, text.data(), text.data() + text.size());
}

void KidServlet::showInfo(const zt::message& reply, Response& response, const char* begin, const char* end)
{
	response.addHeader("Content-Type", "text/html", false);
	renderKidPage(reply, std::string_view(begin, size_t(end - begin)), zt::getUptime(),
		response.getBufferedOutput(true));
}

}  // namespace kidcontrol
