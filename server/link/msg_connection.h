// MsgConnection: one connection under a request channel — the server's own
// side of the bus, or a management connection to a router. It sends what the
// channel gives it, hands every message that arrives for it to the channel,
// and reports its failures to its status listeners, always later, never from
// inside the call that failed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/object/refobject.h"
#include "common/msgmap/amap.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"

// One listener of a connection's failure reports; holding it is the
// registration.
class StatusListenerRecord : public RefObject {
public:
	using Callback = std::function<void(const std::string& text)>;
	explicit StatusListenerRecord(Callback callback) : callback(std::move(callback)) {}
	Callback callback;
};

class MsgConnection : public RefObject {
public:
	using Receiver = std::function<void(const zt::message&)>;
	using StatusListeners = CallbackList<StatusListenerRecord>;
	using StatusListener = ref<StatusListenerRecord>;

	MsgConnection();
	~MsgConnection() override;
	MsgConnection(const MsgConnection&) = delete;
	MsgConnection& operator=(const MsgConnection&) = delete;

	// Text that starts the connection's log lines.
	virtual std::string logPrefix() const = 0;
	// Hands msg to the other side.
	virtual void send(zt::message msg) = 0;
	// The bus connection whose answers to msg are genuine: the first element
	// of its path, unless the connection sends through another party.
	virtual uint32_t answeringPeer(const zt::message& msg) const;

	// Who gets every message that arrives (the channel over this connection);
	// replaces the earlier one.
	void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
	// For the concrete connection: a message arrived for it.
	void deliver(const zt::message& msg);

	// A listener of the next failure report; dropping the record unregisters it.
	[[nodiscard]] StatusListener addStatusListener(StatusListenerRecord::Callback callback);
	// Reports text to every status listener at the loop's next turn, and ends
	// their registrations: a listener hears one report. A second report before
	// then replaces the first.
	void notifyListenersLater(const std::string& text);

private:
	Receiver receiver_;
	ref<StatusListeners> statusListeners_;
	std::unique_ptr<zt::Timer> deferredReport_;  // 0 ms, pending until the next turn
};
