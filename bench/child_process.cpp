#include "bench/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace bench {

pid_t forkChild()
{
	const pid_t parent = getpid();
	pid_t pid = fork();
	if (pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		// The benchmark may have ended before the line above took hold.
		if (getppid() != parent)
			_exit(127);
	}
	return pid;
}

bool FolderSweeper::start(const std::string& folder)
{
	int line[2];
	if (pipe2(line, O_CLOEXEC) != 0)
		return false;
	// A line on the pipe: stand down. Its end without one: this process is
	// gone. Written before the fork: the child of a process with threads
	// makes only system calls until it execs.
	// A program still ending may write in the folder again after a removal
	// (the server its shutdown files): the sweeper stops once the folder has
	// stayed away for 2 s, or after 15 s.
	static const char kScript[] = "read -r word || { i=0; calm=0; while [ $i -lt 30 ] && [ $calm -lt 4 ]; do"
								  " if [ -e \"$0\" ]; then rm -rf -- \"$0\"; calm=0; else calm=$((calm + 1)); fi;"
								  " i=$((i + 1)); sleep 0.5; done; }";
	pid_t pid = fork();
	if (pid == 0) {
		for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
			signal(signo, SIG_IGN);
		int quiet = open("/dev/null", O_WRONLY);
		dup2(line[0], 0);
		dup2(quiet, 1);
		dup2(quiet, 2);
		// Nothing of the benchmark's held open here: its peers wait for those to close.
		if (close_range(3, ~0u, 0) != 0)
			for (int fd = 3; fd < 1024; fd++)
				close(fd);
		execl("/bin/sh", "sh", "-c", kScript, folder.c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	close(line[0]);
	if (pid < 0) {
		close(line[1]);
		return false;
	}
	pid_ = pid;
	line_ = line[1];
	return true;
}

void FolderSweeper::standDown()
{
	if (line_ < 0)
		return;
	(void)!write(line_, "\n", 1);
	close(line_);
	waitpid(pid_, nullptr, 0);
	line_ = pid_ = -1;
}

}  // namespace bench
