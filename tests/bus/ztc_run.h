// Runs the ztc program as a script would and collects its exit status, output
// and the reply it printed, for black-box tests of the bus.
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/courier/message_json.h"

namespace wardex::test {

struct ZtcResult {
	int status = -1;    // exit status, -1 when it did not exit normally
	std::string out;    // standard output
	std::string err;    // standard error
	zt::message reply;  // the first output line read back as a message
};

inline ZtcResult runZtc(const std::vector<std::string>& args)
{
	ZtcResult r;
	int out[2], err[2];
	// Close-on-exec: a test may run ztc from two threads at once (a listener
	// beside the calls that change what it hears). Another run's child must
	// not keep this run's write ends open, or reading them here would wait
	// for that child to end instead of this one.
	if (pipe2(out, O_CLOEXEC) != 0)
		return r;
	if (pipe2(err, O_CLOEXEC) != 0) {
		close(out[0]);
		close(out[1]);
		return r;
	}
	// Built before fork: the child of a threaded parent may not allocate.
	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(ZTC_BIN));
	for (const auto& a : args)
		argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(out[1], 1);
		dup2(err[1], 2);
		for (int fd : {out[0], out[1], err[0], err[1]})
			close(fd);
		execv(ZTC_BIN, argv.data());
		_exit(127);
	}
	close(out[1]);
	close(err[1]);
	char buf[4096];
	ssize_t n;
	// ztc writes a line or two to standard error, well within a pipe's buffer.
	while ((n = read(out[0], buf, sizeof buf)) > 0)
		r.out.append(buf, size_t(n));
	while ((n = read(err[0], buf, sizeof buf)) > 0)
		r.err.append(buf, size_t(n));
	close(out[0]);
	close(err[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	std::string first = r.out.substr(0, r.out.find('\n'));
	if (!first.empty())
		zt::fromJson(first, r.reply, nullptr);
	return r;
}

}  // namespace wardex::test
