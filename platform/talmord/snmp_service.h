// The SNMP client service [34]: a get or get-next of the asked OIDs at an
// agent in talmord's allow-list, answered with the agent's varbinds. The
// request arrives as command 2 on [34] or as any request without a command
// on [34, 2]; both are answered by the one who received them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/courier/handler.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/service_host.h"
#include "platform/talmord/snmp_exchange.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

class SnmpService : public zt::Handler {
public:
	// Requests running at once; more are refused until some end.
	static constexpr size_t kMaxRunning = 512;

	SnmpService(zt::AllowList allowed, zt::ThinRunner& runner);
	~SnmpService() override;

	// Sends request to its agent; the reply goes out through replier (the
	// handler the request reached) once the agent answered or the last try
	// timed out. Returns noReply(), or the error of a request that cannot go.
	zt::message begin(const zt::message& request, zt::Handler& replier);
	size_t running() const { return running_.size(); }

	// [34, 2]: no command, or command 2, is a request.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;

private:
	void finish(uint64_t id, const zt::message& request, zt::Handler& replier, zt::message reply);

	zt::AllowList allowed_;
	zt::ThinRunner& runner_;
	uint64_t lastId_ = 0;
	std::map<uint64_t, std::unique_ptr<SnmpExchange>> running_;
};

// Registers the service on its looper: [34] command 2 and [34, 2].
void installSnmpService(ServiceLooper& looper, const zt::AllowList& allowed);

}  // namespace talmord
