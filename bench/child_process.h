// What a benchmark leaves behind when it is cut short (Ctrl-C, a kill, a
// crash): nothing. The children it forks end with it, and its scratch
// folders are removed once it is gone. It still stops its children and
// removes its folders itself when it ends as it should.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// fork(); the child gets SIGTERM when the thread that forked it ends (the
// benchmarks fork from their main thread: when the benchmark ends), and
// ends at once if the benchmark already has.
pid_t forkChild();

// A small process that removes a folder once this process has ended,
// however it ended, and the children it forked without exec (which hold
// the line to it) with it. It ignores the signals of a Ctrl-C or of a kill
// of the whole process group, and removes the folder again for a few
// seconds while the programs that wrote in it end.
class FolderSweeper {
public:
	// Starts the sweeper for folder; false when it could not start.
	bool start(const std::string& folder);
	// The folder stays as it is (removed already, or kept for a look) and
	// the sweeper leaves.
	void standDown();

private:
	pid_t pid_ = -1;
	int line_ = -1;  // the pipe's write end: its last close is the sign to sweep
};

}  // namespace bench
