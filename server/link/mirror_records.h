// The records of a mirror's merged listings and counts (private to the
// mirror's files).
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/courier/handler.h"
#include "platform/courier/keys.h"
#include "server/link/tal_handlers.h"

struct TalHandler::Listing {
	uint32_t number = 0;
	zt::Timer expiry;
	zt::message waiting;                              // the client's page request; empty while none waits
	std::optional<uint32_t> fieldMask;                // the client's, asked of every router
	std::map<uint32_t, ref<PendingRequest>> routers;  // still to answer, by device id
	std::deque<std::string> items;                    // flattened, in arrival order
};

struct TalHandler::Count {
	zt::message request;
	uint32_t total = 0;
	std::map<uint32_t, ref<PendingRequest>> routers;  // still to answer, by device id
};

// A router's answer as a mirror passes it on: the router's own fields and
// its error, without the routing of the exchange it came by.
inline zt::message routerAnswer(const zt::message& reply)
{
	zt::message out = zt::withoutSystemFields(reply);
	if (reply.has(zt::SYS_ERROR)) {
		out.insert(zt::SYS_ERROR, reply.get<uint32_t>(zt::SYS_ERROR));
		out.insert(zt::SYS_ERROR_TEXT, reply.get<std::string>(zt::SYS_ERROR_TEXT));
	}
	return out;
}

// The mirror kinds.
class ObjectMirror : public TalHandler {
public:
	using TalHandler::TalHandler;

protected:
	void handleCommand(const zt::message& msg, uint32_t command) override;
	void fetchForList(Listing& listing, uint32_t device, uint32_t continuation) override;
	void onDeviceNotify(uint32_t device, const zt::message& msg) override;
	void fetchInitial(uint32_t device, uint32_t continuation) override;

private:
	void perObject(const zt::message& msg, uint32_t command);
	void add(const zt::message& msg);
	// The items of a router's page, as the mirror shows them.
	std::vector<zt::message> shown(uint32_t device, const zt::message& page);
};

class ValueMirror : public TalHandler {
public:
	using TalHandler::TalHandler;

protected:
	void handleCommand(const zt::message& msg, uint32_t command) override;
	void fetchForList(Listing& listing, uint32_t device, uint32_t continuation) override;
	void onDeviceNotify(uint32_t device, const zt::message& msg) override;
	void fetchInitial(uint32_t device, uint32_t continuation) override;
};
