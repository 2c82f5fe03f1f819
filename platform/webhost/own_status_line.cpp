/*
 * Builds a whole reply as one string and sends it without waiting for the socket.
 */
#include "platform/webhost/own_status_line.h"

#include <sys/socket.h>

#include <cerrno>
#include <ctime>

#include "platform/webhost/headers.h"

std::string ownStatusLineReply(int status, const std::string& reason,
	const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body, bool withBody)
{
	std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
	for (const auto& [name, value] : headers)
		out += name + ": " + value + "\r\n";
	// Counts the body even when it is left out, so HEAD reports the length GET would.
	out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
	out += "Date: " + httpDate(time(nullptr)) + "\r\n";
	out += "Connection: close\r\n\r\n";
	if (withBody)
		out += body;
	return out;
}

bool writeNow(int fd, const std::string& bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n < 0 && errno == EINTR)
			continue;
		// A full socket buffer ends the attempt too; bytes already sent stay sent, so the peer may
		// hold a partial reply.
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}
