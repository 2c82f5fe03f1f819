// FrameLink: one TCP connection between routers that carries bus messages in
// the bus's own framing (length prefix, flattened message). It serves on the
// runner of the thread that made it; sending never blocks. Both ends of a
// management connection use it: the connection service that opens it and the
// management port that accepts it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/courier/frame.h"
#include "platform/courier/runner.h"
#include "platform/kitbag/address.h"

namespace talmord {

// The largest frame a management connection takes: the bus's own limit.
constexpr uint32_t kLinkMaxFrame = zt::BUS_MAX_FRAME;

class FrameLink {
public:
	using MessageCallback = std::function<void(zt::message msg)>;
	// reason: why the link ended ("" when the peer closed it in order).
	using ClosedCallback = std::function<void(const std::string& reason)>;
	using ConnectedCallback = std::function<void(const std::string& error)>;

	// Takes an accepted, connected descriptor.
	FrameLink(zt::ThinRunner& runner, int fd);
	// Starts connecting to address:port; connected runs once, with "" on
	// success or the reason of the failure (after which the link is closed),
	// which names the address and port: "connect to 10.0.0.1:8291: ...".
	FrameLink(zt::ThinRunner& runner, zt::IPv4 address, uint16_t port, ConnectedCallback connected);
	~FrameLink();  // closes the descriptor; no callback runs afterwards
	FrameLink(const FrameLink&) = delete;
	FrameLink& operator=(const FrameLink&) = delete;

	// Every message read, in order. A frame that does not read as a message
	// ends the link: the peer no longer speaks the protocol.
	void onMessage(MessageCallback callback) { onMessage_ = std::move(callback); }
	void onClosed(ClosedCallback callback) { onClosed_ = std::move(callback); }
	// Runs after queued bytes went out to the peer (queuedBytes() fell).
	void onWritten(std::function<void()> callback) { onWritten_ = std::move(callback); }

	// Queues msg; false when the link is closed or msg is above the frame limit.
	bool send(const zt::message& msg);
	bool isOpen() const { return fd_ >= 0 && !connecting_; }
	// Bytes queued for the peer that it has not taken yet (frames whole,
	// length prefixes included); zero once the link is closed.
	uint64_t queuedBytes() const { return fd_ >= 0 ? socket_->queuedBytes() : 0; }

private:
	void watch();
	void onEvents(uint32_t events);
	void finishConnect();
	void close(const std::string& reason);
	// Stops watching the open descriptor and closes it.
	void release();
	void updateInterest();

	zt::ThinRunner& runner_;
	int fd_ = -1;
	bool connecting_ = false;
	std::unique_ptr<zt::FrameSocket> socket_;
	MessageCallback onMessage_;
	ClosedCallback onClosed_;
	ConnectedCallback onConnected_;
	std::function<void()> onWritten_;
	std::string peer_;                                            // "address:port" of a connection this end opened
	std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // callbacks check it: one may delete the link
};

}  // namespace talmord
