// measured_run REPORT CMD [ARG...]: runs CMD and writes to the file REPORT
// one line "PEAK_KB CPU_SECONDS WALL_SECONDS EXIT_STATUS" about CMD alone.
// A benchmark starts the programs it compares itself with through this small
// process: a child forked straight from the benchmark would count the
// benchmark's own resident memory as its peak (the peak of a process spans
// its exec).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "bench/child_process.h"

int main(int argc, char** argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: measured_run REPORT CMD [ARG...]\n");
		return 2;
	}
	auto start = std::chrono::steady_clock::now();
	pid_t pid = bench::forkChild();
	if (pid == 0) {
		execvp(argv[2], argv + 2);
		_exit(127);
	}
	int status = 0;
	struct rusage usage {};
	if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
		return 1;
	double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
		double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	FILE* report = std::fopen(argv[1], "w");
	if (!report)
		return 1;
	std::fprintf(report, "%ld %.6f %.6f %d\n", usage.ru_maxrss, cpu, wall,
		WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
	return std::fclose(report) == 0 ? 0 : 1;
}
