// A non-blocking outgoing TCP connection on the event runner: connects with a
// 10 s limit, queues what is sent (without copying it: the caller keeps the
// bytes), hands over what arrives, and reports its first error once, a loop
// turn later. Writes never raise SIGPIPE.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/courier/runner.h"

namespace probeagent {

class TcpConnection {
public:
	// data is empty once, when the connection has come up.
	using ReceiveCallback = std::function<void(std::string_view data)>;
	using CloseCallback = std::function<void(const std::string& text)>;

	static constexpr std::chrono::milliseconds kConnectTimeout{10000};
	static constexpr size_t kReceiveBytes = 8192;  // read at most per event

	explicit TcpConnection(zt::ThinRunner& runner);
	~TcpConnection();
	TcpConnection(const TcpConnection&) = delete;
	TcpConnection& operator=(const TcpConnection&) = delete;

	void setCallbacks(ReceiveCallback onReceive, CloseCallback onClose);
	// Starts connecting to addressBe (IPv4, network order) : port. The
	// connection is reported through the callbacks, never from inside open():
	// a connect that completes at once is delivered at the next loop turn.
	// limitConnect false: no connect time-out of its own, for a caller whose
	// own time-out, armed before and no longer, always ends it first.
	void open(uint32_t addressBe, uint16_t port, bool limitConnect = true);
	// Queues data and sends what the socket takes once connected. Ignored
	// after an error. data is not copied: its bytes must stay as they are
	// until they have left or the connection is closed (a probe's texts are
	// kept once, by its stages).
	void queueSend(std::string_view data);
	// Closes the socket without calling anything back.
	void close();

	bool connected() const { return connected_; }
	const std::string& errorText() const { return error_; }
	size_t queuedBytes() const;

private:
	void onConnected(uint32_t events);
	void onEvent(uint32_t events);
	bool sendNow();
	void receive();
	void closeWithError(const std::string& text);
	void dropSocket();

	zt::ThinRunner& runner_;
	int fd_ = -1;
	zt::Timer connectTimer_;
	zt::Timer deferredClose_;  // no delay: the close callback runs outside the failing call
	std::string error_;        // the first error; set once, never changed
	bool connected_ = false;
	std::vector<std::string_view> queue_;  // the caller's bytes waiting to be sent, in order
	size_t sentOfFirst_ = 0;               // bytes of queue_.front() already sent
	ReceiveCallback onReceive_;
	CloseCallback onClose_;
};

}  // namespace probeagent
