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
// Two lanes share those slots. Requests on their own clock (probes, link
// polls, discovery's checks, reads a user waits for) are sent here and go
// before any background read waiting. Background reads (labels' values and
// the like, which a silent device holds for many seconds each) go through
// background() and hold at most kBackgroundInFlight slots, so the others
// always find room. Within a lane, first come first served.
class ChannelSnmpSender : public SnmpSender {
public:
	static constexpr size_t kInFlight = 256;
	static constexpr size_t kBackgroundInFlight = 192;

	explicit ChannelSnmpSender(RequestChannel& channel);
	~ChannelSnmpSender() override;
	ChannelSnmpSender(const ChannelSnmpSender&) = delete;
	ChannelSnmpSender& operator=(const ChannelSnmpSender&) = delete;

	using SnmpSender::send;
	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override;
	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs, Went went) override;

	// The background lane of this sender; lives as long as it.
	SnmpSender& background();

	size_t inFlight() const;
	size_t waiting() const;
	size_t backgroundInFlight() const;
	size_t backgroundWaiting() const;

private:
	class Outgoing;
	class Gate;
	class BackgroundLane;
	ref<Gate> gate_;
	std::unique_ptr<BackgroundLane> background_;
};
