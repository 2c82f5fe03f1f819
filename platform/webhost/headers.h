// Headers: the header fields of one HTTP request or response, names compared
// without regard to case, in the order they were added.
#pragma once

#include <ctime>
#include <string>
#include <utility>
#include <vector>

class Headers {
public:
	virtual ~Headers() = default;

	// The first value of the header name; false (out untouched) when absent.
	bool getHeader(const std::string& name, std::string* out) const;
	// Adds a header; with replace, earlier headers of that name go first. A
	// name that is no HTTP token, or a value holding CR, LF or NUL (which would
	// end the header early and let the value forge headers of its own), is
	// refused: false, and nothing is added.
	bool addHeader(const std::string& name, const std::string& value, bool replace);
	// The same with a time (seconds since 1970, UTC) written as an HTTP date.
	bool addHeader(const std::string& name, int value, bool replace);

	const std::vector<std::pair<std::string, std::string>>& headerFields() const { return fields_; }

private:
	std::vector<std::pair<std::string, std::string>> fields_;
};

// "Sun, 06 Nov 1994 08:49:37 GMT" for a time in seconds since 1970, UTC.
std::string httpDate(time_t seconds);
// Whether text is an HTTP token (what a header name must be).
bool isHttpToken(const std::string& text);
