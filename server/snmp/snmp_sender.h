// SnmpSender: how the SNMP side of the server hands a request to [34] and
// gets its answer back. The server's sender goes through its request channel;
// tests put in a sender that answers like an agent would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/object/refobject.h"
#include "platform/courier/message.h"

class RequestChannel;

class SnmpSender {
public:
	using Reply = std::function<void(const zt::message& reply)>;
	using Went = std::function<void()>;
	virtual ~SnmpSender() = default;
	// Sends request (built by snmpRequest) and calls reply once with the
	// answer, or with an ERR_TIMEOUT error after timeoutMs (0: never). The
	// record lives while held; dropping it cancels the request, and no
	// callback runs afterwards.
	[[nodiscard]] virtual ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) = 0;
	// The same, and went runs when the request leaves for the client (before
	// this returns when it goes at once): a caller that times its answer
	// counts from there, not from a wait its own device did not cause. A
	// sender that never holds requests back sends at once.
	[[nodiscard]] virtual ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs, Went went);
};

// Through the server's request channel. A late answer after a time-out is
// never delivered: the request is cancelled when its time-out comes.
// The router's SNMP client takes a few hundred requests at once and refuses
// the rest at once; a refused read would count as the device's failure and
// be kept for minutes. So at most kInFlight requests are out at once and
// the others wait, their time-out running from when they go.
// Two lanes share those slots, named after who is in them. Scheduled
// requests, each on a clock of its own (probes, link polls, discovery's
// checks, table reads and the MAC-mapping poll), are sent here and go
// before any expression read waiting. Expression reads, every read of the
// expression language (labels' values, tooltips, function probes), go
// through expressionReads() and hold at most kExpressionReadsInFlight
// slots: a silent device holds each of them for its whole time-out, and a
// store of them would otherwise leave the scheduled requests no room.
// Within a lane, first come first served.
class ChannelSnmpSender : public SnmpSender {
public:
	static constexpr size_t kInFlight = 256;
	static constexpr size_t kExpressionReadsInFlight = 192;

	explicit ChannelSnmpSender(RequestChannel& channel);
	~ChannelSnmpSender() override;
	ChannelSnmpSender(const ChannelSnmpSender&) = delete;
	ChannelSnmpSender& operator=(const ChannelSnmpSender&) = delete;

	using SnmpSender::send;
	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override;
	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs, Went went) override;

	// The expression reads' lane of this sender; lives as long as it.
	SnmpSender& expressionReads();

	size_t inFlight() const;
	size_t waiting() const;
	size_t expressionReadsInFlight() const;
	size_t expressionReadsWaiting() const;

private:
	class Outgoing;
	class Gate;
	class ExpressionReadsLane;
	ref<Gate> gate_;
	std::unique_ptr<ExpressionReadsLane> expressionReads_;
};
