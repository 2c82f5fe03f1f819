// The server's SNMP sender over its request channel.
#include "server/snmp/snmp_sender.h"

#include <memory>

#include "server/link/request_channel.h"

namespace {

// Holds the channel's record; the callback runs at most once, so that the
// channel's "late answer after a time-out" never reaches a caller twice.
class OnceRequest : public RefObject {
public:
	ref<PendingRequest> pending;
	SnmpSender::Reply reply;
};

}  // namespace

ref<RefObject> ChannelSnmpSender::send(zt::message request, Reply reply, uint32_t timeoutMs)
{
	ref<OnceRequest> once(new OnceRequest);
	once->reply = std::move(reply);
	OnceRequest* raw = once.get();
	once->pending = channel_.sendRequest(
		std::move(request),
		[raw](const zt::message& answer) {
			Reply callback = std::move(raw->reply);
			raw->reply = nullptr;
			if (callback)
				callback(answer);
		},
		timeoutMs);
	return once;
}
