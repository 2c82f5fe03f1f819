// RequesterWork: the work a talmord service runs for its requesters (mails
// on their way, SNMP exchanges), each charged to one account under its
// requester (the sender path) and user, and ended without an answer when the
// requester leaves the bus. The service keeps the work itself; this keeps
// the charges and how to end each.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/courier/handler.h"
#include "platform/courier/message.h"
#include "platform/kitbag/client_account.h"

namespace talmord {

class RequesterWork {
public:
	// Ends the work at once without answering (its requester has gone).
	using End = std::function<void()>;

	// what: the work's name in refusals ("mails on their way").
	RequesterWork(std::string what, zt::AccountBounds bounds) : account_(std::move(what), bounds) {}

	// Charges the request's work of bytes to its sender and user; "" with
	// *id set, else the refusal naming the bound (nothing charged).
	std::string admit(const zt::message& request, uint64_t bytes, uint64_t* id);
	// How to end the work should its requester leave; none set: only its charge goes.
	void onEnd(uint64_t id, End end);
	// The work has answered (or failed): its charge goes.
	void done(uint64_t id);
	// A peer left the bus: each work of a requester at or below departed ends
	// and its charge goes. The number ended.
	size_t departed(const zt::Path& departed);

	const zt::ClientAccount& account() const { return account_; }

private:
	struct Work {
		zt::Path requester;
		zt::ClientAccount::Ticket charge;
		End end;
	};
	zt::ClientAccount account_;
	std::map<uint64_t, Work> works_;
	uint64_t lastId_ = 0;
};

}  // namespace talmord
