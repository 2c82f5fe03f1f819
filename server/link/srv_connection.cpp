// The server's own connection and its reply inbox.
#include "server/link/srv_connection.h"

void ReplyInbox::handle(const zt::message& msg) { connection_.deliver(msg); }

SrvConnection::SrvConnection(zt::Looper& looper) : inbox_(*this) { looper.addHandler(HANDLER_REPLIES, &inbox_); }
