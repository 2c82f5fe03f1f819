// Response: what a servlet answers, gathered in memory; the host sends it once
// the servlet returns. A servlet that sets no status and writes nothing has
// not found what was asked for: the host answers 404 with an empty body.
#pragma once

#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>

#include "platform/webhost/headers.h"

class Response : public Headers {
public:
	// Sets the status; text becomes the reason phrase of the status line
	// when it is a safe one (printable, at most 64 bytes), else the standard
	// phrase of the code is sent.
	void setStatus(int status, const std::string& text);
	// The status and a short plain-text body carrying text; drops what was
	// written before.
	void sendError(int status, const std::string& text);
	// The body stream; with restart, what was written before is dropped.
	std::ostream& getBufferedOutput(bool restart);
	// Answers with the file's content instead of the buffered body.
	void sendFile(const std::string& path) { file_ = path; }
	// Asks the host to call the servlet again for the same request once
	// delayMs have passed, without holding a worker thread meanwhile; what
	// the response holds now is dropped. A host that is stopping answers 503.
	void retryAfter(int delayMs) { retryDelayMs_ = delayMs; }

	time_t expires = 0;     // "Expires" sent when nonzero (seconds since 1970)
	uint8_t cacheable = 1;  // cleared: the reply tells caches not to store it
	uint8_t keepAlive = 1;  // cleared: the connection closes after this reply

	// --- read by the host ---
	int status() const { return status_; }  // 0 while none was set
	const std::string& statusText() const { return statusText_; }
	std::string body() const { return body_.str(); }
	const std::string& file() const { return file_; }
	// Whether the servlet wrote or named anything to send.
	bool hasContent() const;
	// The delay retryAfter asked for; -1 when none was.
	int retryDelayMs() const { return retryDelayMs_; }

private:
	int status_ = 0;
	std::string statusText_;
	std::ostringstream body_;
	std::string file_;
	int retryDelayMs_ = -1;
};

// Whether text can stand as the reason phrase of a status line: printable
// ASCII (blanks allowed), not empty and at most 64 bytes.
bool isSafeReasonPhrase(const std::string& text);
