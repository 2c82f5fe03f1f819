// SnmpExchange: one request of the SNMP client on a runner. It has a net-snmp
// session of its own whose socket the runner watches, and a timer that runs
// the library's retries, so nothing ever waits on the loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/courier/message.h"
#include "platform/courier/runner.h"
#include "platform/talmord/snmp_request.h"

struct snmp_session;
struct snmp_pdu;

namespace talmord {

class SnmpExchange {
public:
	// Gets the reply to give the caller: the varbinds, or an error (the
	// time-out after the last try is ERR_TIMEOUT). It runs once, on the
	// runner's thread, and may destroy the exchange.
	using Done = std::function<void(zt::message reply)>;

	// Opens the session and sends the request; nullptr with *error when
	// either fails (done then never runs).
	static std::unique_ptr<SnmpExchange> start(const SnmpRequest& request, zt::ThinRunner& runner, Done done,
		std::string* error);
	~SnmpExchange();
	SnmpExchange(const SnmpExchange&) = delete;
	SnmpExchange& operator=(const SnmpExchange&) = delete;

private:
	SnmpExchange(zt::ThinRunner& runner, Done done, const SnmpRequest& request);
	bool open(const SnmpRequest& request, std::string* error);
	bool send(const SnmpRequest& request, std::string* error);
	void onReadable();
	void onTimer();
	// Arms the timer for the library's next retry or time-out.
	void rearm();
	// Hands an answer that arrived to done; true when it did (this may be gone).
	bool finishIfAnswered();
	static int onPdu(int operation, snmp_session* session, int requestId, snmp_pdu* pdu, void* self);

	zt::ThinRunner& runner_;
	Done done_;
	std::string target_;
	uint32_t tries_;
	void* session_ = nullptr;
	int fd_ = -1;
	zt::Timer timer_;
	std::optional<zt::message> answer_;
};

}  // namespace talmord
