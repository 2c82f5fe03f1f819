// The server's own side of the bus under its request channel: requests leave
// from looper handler 7, the reply inbox, and everything that comes back to
// handler 7 goes to the channel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/handler.h"
#include "platform/courier/looper.h"
#include "server/link/msg_connection.h"

constexpr uint32_t HANDLER_REPLIES = 7;

class SrvConnection;

// Handler 7. The channel numbers its requests itself, so the inbox matches
// replies itself too: it takes every one addressed to it, and the channel
// checks that each comes from the party it asked.
class ReplyInbox : public zt::Handler {
public:
	explicit ReplyInbox(SrvConnection& connection) : connection_(connection) {}
	void handle(const zt::message& msg) override;
	bool matchesOwnReplies() const override { return true; }

private:
	SrvConnection& connection_;
};

class SrvConnection : public MsgConnection {
public:
	// Registers the inbox on looper as handler 7.
	explicit SrvConnection(zt::Looper& looper);

	std::string logPrefix() const override { return "SrvConnection: "; }
	// A sender path the message names that does not start at the inbox (a
	// listener of the channel, and the senders behind it) goes below the
	// inbox, where its answers come back.
	void send(zt::message msg) override;
	ReplyInbox& inbox() { return inbox_; }

private:
	ReplyInbox inbox_;  // leaves the looper with the connection
};
