// Bounding the program log lines of received messages.
#include "server/notify/message_log_throttle.h"

#include "platform/courier/clock.h"

// Passes lines to the writer until the interval's allowance is spent, then only counts them. The
// first line after a close opens the next interval; the timer, or failing that a late line, closes
// it.
MessageLogThrottle::MessageLogThrottle(Write write, uint32_t linesPerInterval, std::chrono::milliseconds interval)
	: write_(std::move(write)),
	  linesPerInterval_(linesPerInterval),
	  interval_(interval),
	  timer_([this] { endInterval(); })
{
}

std::string MessageLogThrottle::summary(uint64_t heldBack, std::chrono::milliseconds interval)
{
	return std::to_string(heldBack) + " syslog lines held back from this log in the last " +
		std::to_string(interval.count() / 1000) + " s";
}

void MessageLogThrottle::offer(const std::string& line)
{
	uint64_t now = zt::clock().monotonicMs();
	if (intervalEndMs_ && now >= intervalEndMs_)
		endInterval();
	if (!intervalEndMs_) {
		intervalEndMs_ = now + uint64_t(interval_.count());
		if (zt::getRunner())
			timer_.start(interval_);
	}
	if (written_ < linesPerInterval_) {
		written_++;
		write_(line);
	} else {
		heldBack_++;
	}
}

void MessageLogThrottle::endInterval()
{
	// When offer closes a late interval the timer may still be armed, and would cut the next
	// interval short.
	timer_.stop();
	uint64_t held = heldBack_;
	intervalEndMs_ = 0;
	written_ = 0;
	heldBack_ = 0;
	if (held)
		write_(summary(held, interval_));
}
