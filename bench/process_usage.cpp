/*
 * Measures processes from two kernel sources: the text files under /proc for one that still runs,
 * and wait4 for a child that has ended. Two parsers, one for status and one for stat, feed the
 * small public readers. No reading is kept between calls, so a caller that wants the cost of a
 * span subtracts two of them. runMeasured goes through a helper process instead and takes its
 * figures from the report file, not from the helper's own usage.
 */
#include "bench/process_usage.h"

#include "bench/bench_processes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

long statusFieldKb(pid_t pid, const char* field)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	// The colon keeps a name from matching a longer one that starts with it.
	std::string prefix = std::string(field) + ":";
	while (std::getline(status, line))
		if (line.rfind(prefix, 0) == 0)
			return std::atol(line.c_str() + prefix.size());
	return 0;
}

}  // namespace

namespace {

// Fields 3 to 15 of /proc/PID/stat (state .. stime), by their number; empty
// when the file cannot be read.
std::vector<unsigned long long> statFields(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text;
	std::getline(stat, text);
	// The command name in parentheses may hold spaces: fields count from after it.
	size_t close = text.rfind(')');
	if (close == std::string::npos)
		return {};
	std::istringstream rest(text.substr(close + 2));
	std::string field;
	// Sixteen slots, so that an index is the field's number; 0 to 3 stay zero.
	std::vector<unsigned long long> fields(16, 0);
	// Field 3 is a letter, on which stoull would throw, so it is read but not stored.
	for (int i = 3; i <= 15 && rest >> field; i++)
		if (i > 3)
			fields[size_t(i)] = std::stoull(field);
	return fields;
}

}  // namespace

// For example, 250 user and 50 system ticks at 100 ticks a second give 3.0.
double cpuSeconds(pid_t pid)
{
	std::vector<unsigned long long> fields = statFields(pid);
	// utime is field 14, stime field 15.
	return fields.empty() ? 0 : double(fields[14] + fields[15]) / double(sysconf(_SC_CLK_TCK));
}

long long minorFaults(pid_t pid)
{
	std::vector<unsigned long long> fields = statFields(pid);
	return fields.empty() ? -1 : (long long)(fields[10]);  // minflt
}

double threadsCpuSeconds(pid_t pid)
{
	std::error_code ec;
	unsigned long long ns = 0;
	// Tells threads that have run 0 ns from no readable schedstat, which alone takes the fallback.
	bool read = false;
	for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
		std::ifstream schedstat(task.path() / "schedstat");
		unsigned long long ran = 0;
		if (schedstat >> ran) {
			ns += ran;
			read = true;
		}
	}
	return read ? double(ns) / 1e9 : cpuSeconds(pid);
}

double selfCpuSeconds()
{
	timespec t{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long peakResidentKb(pid_t pid) { return statusFieldKb(pid, "VmHWM"); }
long residentKb(pid_t pid) { return statusFieldKb(pid, "VmRSS"); }

ChildEnd reap(pid_t pid)
{
	ChildEnd end;
	int status = 0;
	struct rusage usage {};
	if (wait4(pid, &status, 0, &usage) != pid)
		return end;
	// A child ended by a signal counts as failed too.
	end.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
	end.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
	end.peakResidentKb = usage.ru_maxrss;
	return end;
}

MeasuredRun runMeasured(const std::string& measuredRunPath, const std::vector<std::string>& args,
	const std::string& reportPath)
{
	std::vector<std::string> command{measuredRunPath, reportPath};
	command.insert(command.end(), args.begin(), args.end());
	MeasuredRun run;
	ChildEnd helper = reap(BenchProcesses::start(command));
	std::ifstream report(reportPath);
	int status = -1;
	// A short report leaves exitedZero false.
	if (helper.exitedZero && report >> run.peakResidentKb >> run.cpuSeconds >> run.wallSeconds >> status)
		run.exitedZero = status == 0;
	return run;
}

}  // namespace bench
