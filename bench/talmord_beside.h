// talmord on a benchmark's bus for the span of one case, so that the
// labels' SNMP reads wait for their time-outs as on a router.
#pragma once

#include <sys/types.h>

#include <string>

#include "bench/bench_processes.h"

namespace bench {

// talmord on the bus for one benchmark: the SNMP reads of the labels then
// reach its SNMP client, which sends them to devices that answer none and
// waits for each try's time-out (taking so many at once, refusing the rest),
// as on a user's router; without it they fail at once, no one serving the
// client's number. Stopped when it goes.
class TalmordBeside {
public:
	TalmordBeside(BenchProcesses& suite, const std::string& program);
	~TalmordBeside();
	TalmordBeside(const TalmordBeside&) = delete;
	TalmordBeside& operator=(const TalmordBeside&) = delete;

	// Whether its SNMP client answered before the wait ran out.
	bool serving() const { return serving_; }

private:
	pid_t pid_;
	bool serving_ = false;
};

}  // namespace bench
