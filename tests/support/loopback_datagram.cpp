/*
 * Sends one UDP datagram to a loopback port, opening a temporary socket when the caller passes
 * none.
 */
#include "tests/support/loopback_datagram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wardex::test {

ssize_t sendToLoopback(int socket, uint16_t port, const std::string& text)
{
	// Stays -1 when the caller gave a socket, so the close below leaves that one open.
	int own = socket < 0 ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
	int from = socket < 0 ? own : socket;
	if (from < 0)
		return -1;
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	to.sin_port = htons(port);
	ssize_t sent = ::sendto(from, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
	if (own >= 0)
		::close(own);
	return sent;
}

}  // namespace wardex::test
