// The server's own connection and its reply inbox.
#include "server/link/srv_connection.h"

// What reaches handler 7 is delivered to the channel, and what the channel sends leaves through
// the same inbox.
void ReplyInbox::handle(const zt::message& msg) { connection_.deliver(msg); }

SrvConnection::SrvConnection(zt::Looper& looper) : inbox_(*this) { looper.addHandler(HANDLER_REPLIES, &inbox_); }

void SrvConnection::send(zt::message msg)
{
	std::vector<uint32_t> source = msg.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	// A source of [1001] leaves as [7, 1001]; an empty one stays empty.
	if (!source.empty() && source.front() != inbox_.number()) {
		source.insert(source.begin(), inbox_.number());
		msg.insert_vector(zt::SYS_SOURCE, std::move(source));
	}
	inbox_.sendNumberedRequest(std::move(msg));
}
