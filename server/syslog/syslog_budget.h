// The share of one turn of the server's loop that syslog matching may take.
// The listener reads up to a batch of datagrams a turn, and every rule's
// pattern reads every byte of each: with many rules and long datagrams a
// flood would keep the loop from every other request. Once the datagrams of
// a turn have taken their share, the rest of that turn's datagrams are
// dropped (a loaded syslog receiver drops datagrams anyway) and counted; a
// warning says how many, at most once per interval.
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

	// Whether a datagram may be matched in this turn; counts it dropped when not.
	bool admit();
	// Adds what matching one datagram took.
	void spent(std::chrono::microseconds took);

	uint64_t dropped() const { return droppedTotal_; }

private:
	void endTurn();

	zt::ThinRunner* runner_ = nullptr;  // where the turn end is registered
	uint64_t turnEnd_ = 0;
	std::chrono::microseconds spentThisTurn_{0};
	uint64_t droppedUnreported_ = 0;
	uint64_t droppedTotal_ = 0;
	std::chrono::steady_clock::time_point lastReport_{};
};
