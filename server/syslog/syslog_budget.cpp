// Keeping syslog matching within its share of a loop turn.
#include "server/syslog/syslog_budget.h"

#include <string>

#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"

// Sums the matching time that spent() reports and has admit() refuse datagrams once it reaches
// kPerTurn; a turn-end hook, registered at the first admit() that finds a runner, sets the sum
// back to zero.
SyslogTurnBudget::~SyslogTurnBudget()
{
	if (runner_ && runner_ == zt::getRunner())
		runner_->removeTurnEnd(turnEnd_);
}

bool SyslogTurnBudget::admit()
{
	if (!runner_ && (runner_ = zt::getRunner()))
		turnEnd_ = runner_->addTurnEnd([this] { endTurn(); });
	// Only time already spent counts: at 19999 microseconds another datagram is admitted, however
	// long it takes.
	if (spentThisTurn_ < kPerTurn)
		return true;
	droppedUnreported_++;
	droppedTotal_++;
	auto now = std::chrono::steady_clock::now();
	if (now - lastReport_ >= kReportEvery) {
		zt::logWarning({},
			"syslog: " + std::to_string(droppedUnreported_) +
				" datagrams dropped: matching them took the rules' share of the server's time");
		droppedUnreported_ = 0;
		lastReport_ = now;
	}
	return false;
}

void SyslogTurnBudget::spent(std::chrono::microseconds took) { spentThisTurn_ += took; }

void SyslogTurnBudget::endTurn() { spentThisTurn_ = std::chrono::microseconds(0); }
