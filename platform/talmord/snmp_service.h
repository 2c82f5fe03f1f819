// The SNMP client service [34]: a get or get-next of the asked OIDs at an
// agent in talmord's allow-list, answered with the agent's varbinds. The
// request arrives as command 2 on [34] or as any request without a command
// on [34, 2]; both are answered by the one who received them. A request's
// size is bounded, and the requests running are charged per requester, per
// user and in all; a requester's requests end when it leaves the bus.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/courier/handler.h"
#include "platform/courier/reply_route.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/requester_work.h"
#include "platform/talmord/service_host.h"
#include "platform/talmord/snmp_exchange.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

class SnmpService : public zt::Handler {
public:
	// Requests running at once, and the bytes they hold; one user, or one
	// requester, half of either. More are refused until some end.
	static constexpr uint32_t kMaxRunning = 512;
	static constexpr uint64_t kMaxRunningBytes = 16u << 20;
	// The most one request may be (OIDs, community, v3 passwords).
	static constexpr size_t kMaxRequestBytes = 64 * 1024;

	// maxWaitMs: what all the tries of one request may wait together.
	SnmpService(zt::AllowList allowed, zt::ThinRunner& runner, uint32_t maxWaitMs = kMaxSnmpWaitMs);
	~SnmpService() override;

	// Sends request to its agent; the reply goes out through replier (the
	// handler the request reached) once the agent answered or the last try
	// timed out. Returns noReply(), or the error of a request that cannot go.
	zt::message begin(const zt::message& request, zt::Handler& replier);
	size_t running() const { return running_.size(); }
	const RequesterWork& work() const { return work_; }

	// [34, 2]: no command, or command 2, is a request.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	// The requester's requests end unanswered.
	void cmdDisconnected(const zt::Path& departed) override { work_.departed(departed); }

private:
	// What the reply needs of a request, kept instead of the request.
	struct Asked {
		zt::ReplyRoute route;
		std::string what;   // "snmp 127.0.0.1 1.3.6.1.2.1.1.5", for the log
		std::string shown;  // with debug lines on: the request, blanked and cut
	};
	void finish(uint64_t id, const Asked& asked, zt::Handler& replier, zt::message reply);

	zt::AllowList allowed_;
	zt::ThinRunner& runner_;
	uint32_t maxWaitMs_;
	RequesterWork work_;
	std::map<uint64_t, std::unique_ptr<SnmpExchange>> running_;  // by their work's id
};

// Registers the service on its looper: [34] command 2 and [34, 2].
void installSnmpService(ServiceLooper& looper, const zt::AllowList& allowed, uint32_t maxWaitMs = kMaxSnmpWaitMs);

}  // namespace talmord
