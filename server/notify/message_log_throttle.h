// How many lines about received messages reach the program log. Every
// syslog datagram a rule sends to a log notification makes a line, and a
// peer that floods the listener would otherwise write every one of them
// into the program's log. Up to a number of lines an interval pass; the rest
// are counted, and once the interval is over one line says how many were
// held back. The Log Entries keep every line, within their own cap.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/courier/runner.h"

class MessageLogThrottle {
public:
	static constexpr uint32_t kLinesPerInterval = 20;
	static constexpr std::chrono::milliseconds kInterval{5000};

	using Write = std::function<void(const std::string& line)>;
	explicit MessageLogThrottle(Write write, uint32_t linesPerInterval = kLinesPerInterval,
		std::chrono::milliseconds interval = kInterval);
	MessageLogThrottle(const MessageLogThrottle&) = delete;
	MessageLogThrottle& operator=(const MessageLogThrottle&) = delete;

	// Writes line, or counts it when this interval's lines are used up.
	void offer(const std::string& line);

	// "<count> syslog lines held back from this log in the last <seconds> s"
	static std::string summary(uint64_t heldBack, std::chrono::milliseconds interval);

private:
	// Writes the summary of the interval that ended, when lines were held back.
	void endInterval();

	Write write_;
	uint32_t linesPerInterval_;
	std::chrono::milliseconds interval_;
	// Ends the interval even when no further line comes; without a runner
	// (in-process tests) the next line after the interval does.
	zt::Timer timer_;
	uint64_t intervalEndMs_ = 0;  // 0: no interval open
	uint32_t written_ = 0;
	uint64_t heldBack_ = 0;
};
