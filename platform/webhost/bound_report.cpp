/*
 * Logs the first hit at once, then counts hits within the interval and adds that count to the next
 * line logged.
 */
#include "platform/webhost/bound_report.h"

#include "platform/courier/lstream.h"

BoundReport::BoundReport(std::chrono::seconds interval) : interval_(interval) {}

void BoundReport::hit(const std::string& line)
{
	std::string out;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		const auto now = std::chrono::steady_clock::now();
		if (reported_ && now - last_ < interval_) {
			unreported_++;
			return;
		}
		out = line;
		if (unreported_)
			out += " (and " + std::to_string(unreported_) + " times more since the last report)";
		reported_ = true;
		last_ = now;
		unreported_ = 0;
	}
	// Logged outside the lock, so concurrent hits do not wait on the log.
	zt::logWarning({}, out);
}
