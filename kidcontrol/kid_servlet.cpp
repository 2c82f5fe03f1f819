#include "kidcontrol/kid_servlet.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "kidcontrol/kid_page.h"
#include "kidcontrol/kid_query.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/sysutil.h"
#include "platform/webhost/tdout.h"

namespace kidcontrol {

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
	struct stat st;
	int fd = -1;
	void* map = MAP_FAILED;
	// An empty file cannot be mapped: it fails here like a missing one.
	if (::stat(path.c_str(), &st) == 0 && (fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) >= 0)
		map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
	if (map == MAP_FAILED) {
		if (fd >= 0)
			::close(fd);
		response.setStatus(404, "");
		return;
	}
	const char* text = static_cast<const char*>(map);
	showInfo(reply, response, text, text + st.st_size);
	if (::munmap(map, size_t(st.st_size)) != 0) {
		int error = errno;
		tdoutWrite(std::string("ERROR: munmap failed:") + std::strerror(error));
	}
	::close(fd);
}

void KidServlet::showInfo(const zt::message& reply, Response& response, const char* begin, const char* end)
{
	response.addHeader("Content-Type", "text/html", false);
	renderKidPage(reply, std::string_view(begin, size_t(end - begin)), zt::getUptime(),
		response.getBufferedOutput(true));
}

}  // namespace kidcontrol
