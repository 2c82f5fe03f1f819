// What the processes of a benchmark cost, each measured on its own: the CPU
// time of a running process read from /proc, and the CPU time and peak
// resident memory of a child reaped with wait4 (its rusage only, not the
// benchmark's and not its other children's).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// User plus system CPU seconds a running process has used so far (/proc/PID/stat,
// in clock ticks of 10 ms on this kernel); 0 when it cannot be read.
double cpuSeconds(pid_t pid);
// The same to the nanosecond: what the process's live threads have run so
// far (/proc/PID/task/*/schedstat); for a process whose threads outlive the
// span measured. Falls back to cpuSeconds where schedstat is missing.
double threadsCpuSeconds(pid_t pid);
// The page faults a running process has taken so far that read no disk
// (minflt of /proc/PID/stat): mostly its first writes to fresh memory; -1
// when it cannot be read.
long long minorFaults(pid_t pid);
// This process's own CPU seconds, every thread counted.
double selfCpuSeconds();
// Peak and current resident memory of a running process (VmHWM, VmRSS), KiB.
long peakResidentKb(pid_t pid);
long residentKb(pid_t pid);

struct ChildEnd {
	bool exitedZero = false;
	double cpuSeconds = 0;  // user + system
	long peakResidentKb = 0;
};
// Waits for the child and returns what it used. Its peak memory counts what
// the child held before any exec too: for a fork of this process, read
// peakResidentKb while it runs, or start it through measured_run.
ChildEnd reap(pid_t pid);

// Runs args through the measured_run program at measuredRunPath and returns
// what the program alone used; wallSeconds is its own run time.
struct MeasuredRun : ChildEnd {
	double wallSeconds = 0;
};
MeasuredRun runMeasured(const std::string& measuredRunPath, const std::vector<std::string>& args,
	const std::string& reportPath);

}  // namespace bench
