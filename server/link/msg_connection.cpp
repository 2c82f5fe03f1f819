// Connections under request channels: receiving, and the deferred failure reports.
#include "server/link/msg_connection.h"

#include <chrono>

#include "platform/courier/keys.h"

namespace {

// The deferred report of one text. It lives in the connection's own timer, so
// it holds the connection's listener list and not the connection, which a
// reference from there would keep alive for ever.
class DeferredListenerText {
public:
	DeferredListenerText(ref<MsgConnection::StatusListeners> listeners, std::string text)
		: listeners_(std::move(listeners)), text_(std::move(text))
	{
	}

	void operator()() const
	{
		// A listener may drop the connection: the list stays alive for the walk.
		ref<MsgConnection::StatusListeners> listeners = listeners_;
		std::string text = text_;
		listeners->fireOnce(text);
	}

private:
	ref<MsgConnection::StatusListeners> listeners_;
	std::string text_;
};

}  // namespace

MsgConnection::MsgConnection() : statusListeners_(new StatusListeners) {}

uint32_t MsgConnection::answeringPeer(const zt::message& msg) const
{
	std::vector<uint32_t> to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	return to.empty() ? zt::BUS_BROKER : to.front();
}

MsgConnection::~MsgConnection()
{
	deferredReport_.reset();
	receiver_ = nullptr;
}

void MsgConnection::deliver(const zt::message& msg)
{
	// The receiver may replace itself while it runs.
	Receiver receiver = receiver_;
	if (receiver)
		receiver(msg);
}

MsgConnection::StatusListener MsgConnection::addStatusListener(StatusListenerRecord::Callback callback)
{
	return statusListeners_->add(std::move(callback));
}

void MsgConnection::notifyListenersLater(const std::string& text)
{
	deferredReport_ = std::make_unique<zt::Timer>(DeferredListenerText(statusListeners_, text));
	deferredReport_->start(std::chrono::milliseconds(0));
}
