// The share of one turn of the server's loop that syslog matching may take.
// The listener reads up to a batch of datagrams a turn, and every rule's
// pattern reads every byte of each: with many rules and long datagrams a
// flood would keep the loop from every other request. Once the datagrams of
// a turn have taken their share, the listener reads no more in that turn:
// the rest wait in the socket for the next turns (and the kernel drops what
// its buffer cannot hold, as a loaded syslog receiver does). A warning says
// how many turns ran out of time, at most once per interval.
#pragma once

#include <chrono>
#include <cstdint>

namespace zt {
class ThinRunner;
}

class SyslogTurnBudget {
public:
	static constexpr std::chrono::microseconds kPerTurn{20000};
	static constexpr std::chrono::milliseconds kReportEvery{5000};

	SyslogTurnBudget() = default;
	~SyslogTurnBudget();
	SyslogTurnBudget(const SyslogTurnBudget&) = delete;
	SyslogTurnBudget& operator=(const SyslogTurnBudget&) = delete;

	// Whether another datagram may be read and matched in this turn; the
	// first refusal of a turn counts that turn as full.
	bool hasRoom();
	// Adds what matching one datagram took.
	void spent(std::chrono::microseconds took);

	// Turns whose share ran out with datagrams still waiting.
	uint64_t fullTurns() const { return fullTurnsTotal_; }

private:
	void endTurn();

	zt::ThinRunner* runner_ = nullptr;  // where the turn end is registered
	uint64_t turnEnd_ = 0;
	std::chrono::microseconds spentThisTurn_{0};
	bool refusedThisTurn_ = false;
	uint64_t fullTurnsUnreported_ = 0;
	uint64_t fullTurnsTotal_ = 0;
	std::chrono::steady_clock::time_point lastReport_{};
};
