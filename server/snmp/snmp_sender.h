// SnmpSender: how the SNMP side of the server hands a request to [34] and
// gets its answer back. The server's sender goes through its request channel;
// tests put in a sender that answers like an agent would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/object/refobject.h"
#include "platform/courier/message.h"

class RequestChannel;

class SnmpSender {
public:
	using Reply = std::function<void(const zt::message& reply)>;
	virtual ~SnmpSender() = default;
	// Sends request (built by snmpRequest) and calls reply once with the
	// answer, or with an ERR_TIMEOUT error after timeoutMs (0: never). The
	// record lives while held; dropping it cancels the request, and no
	// callback runs afterwards.
	[[nodiscard]] virtual ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) = 0;
};

// Through the server's request channel. A late answer after a time-out is
// never delivered: the request is cancelled when its time-out comes.
// The router's SNMP client takes a few hundred requests at once and refuses
// the rest at once; a refused read would count as the device's failure and
// be kept for minutes. So at most kInFlight requests are out at once and
// the others wait in the order they came, their time-out running from when
// they go.
class ChannelSnmpSender : public SnmpSender {
public:
	static constexpr size_t kInFlight = 256;

	explicit ChannelSnmpSender(RequestChannel& channel);
	~ChannelSnmpSender() override;
	ChannelSnmpSender(const ChannelSnmpSender&) = delete;
	ChannelSnmpSender& operator=(const ChannelSnmpSender&) = delete;

	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override;

	size_t inFlight() const;
	size_t waiting() const;

private:
	class Outgoing;
	class Gate;
	ref<Gate> gate_;
};
