// A reply whose status line the host writes itself. libmicrohttpd always
// sends the standard reason phrase of a code, so a reply for which the
// servlet set a phrase of its own ("400 Session Expired") is written whole on
// the socket by the host instead, and the connection closes after it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Replies up to this size (head and body) may go out this way: they are
// written without waiting, so they must fit the socket's buffer.
constexpr size_t kOwnStatusLineMaxReply = 8192;

// The status line, the headers, Content-Length, Date and "Connection: close",
// and the empty line; the body follows unless withBody is false (HEAD).
std::string ownStatusLineReply(int status, const std::string& reason,
	const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body, bool withBody);

// Writes bytes on the non-blocking socket fd as far as it takes them now;
// true when all were written.
bool writeNow(int fd, const std::string& bytes);
