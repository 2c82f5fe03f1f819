// What the processes of a benchmark cost, each measured on its own: the CPU
// time of a running process read from /proc, and the CPU time and peak
// resident memory of a child reaped with wait4 (its rusage only, not the
// benchmark's and not its other children's).
#pragma once

#include <sys/types.h>

namespace bench {

// User plus system CPU seconds a running process has used so far (/proc/PID/stat,
// in clock ticks of 10 ms on this kernel); 0 when it cannot be read.
double cpuSeconds(pid_t pid);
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
// Waits for the child and returns what it used.
ChildEnd reap(pid_t pid);

}  // namespace bench
