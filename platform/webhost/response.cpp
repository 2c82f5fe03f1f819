/*
 * Gathers a servlet's answer as a status, a buffered body and a file path, and checks whether a
 * text fits a status line.
 */
#include "platform/webhost/response.h"

void Response::setStatus(int status, const std::string& text)
{
	status_ = status;
	statusText_ = text;
}

void Response::sendError(int status, const std::string& text)
{
	setStatus(status, text);
	addHeader("Content-Type", "text/plain; charset=utf-8", true);
	// A file named earlier would otherwise be sent in place of the error text.
	file_.clear();
	getBufferedOutput(true) << text << "\n";
}

std::ostream& Response::getBufferedOutput(bool restart)
{
	if (restart)
		body_.str("");
	return body_;
}

bool Response::hasContent() const { return !file_.empty() || !body_.view().empty(); }

bool isSafeReasonPhrase(const std::string& text)
{
	if (text.empty() || text.size() > 64)
		return false;
	// Bytes above 0x7f fail either way: where char is signed they are negative and fall below
	// 0x20.
	for (char c : text) {
		if (c < 0x20 || c > 0x7e)
			return false;
	}
	return true;
}
