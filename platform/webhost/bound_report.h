// BoundReport: tells the log that one of the web server's bounds (or a
// servlet's) turned a client away. A flood hits a bound thousands of times a
// second, so the log gets the first time at once and then at most one line
// per interval, which counts the times in between.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

class BoundReport {
public:
	explicit BoundReport(std::chrono::seconds interval = std::chrono::seconds(10));
	BoundReport(const BoundReport&) = delete;
	BoundReport& operator=(const BoundReport&) = delete;

	// The bound was hit; line names it and what was done about it
	// ("connection table full (1000 connections): closed the oldest ...").
	void hit(const std::string& line);

private:
	const std::chrono::seconds interval_;
	std::mutex mutex_;
	bool reported_ = false;
	std::chrono::steady_clock::time_point last_;
	unsigned long long unreported_ = 0;
};
