// webhost started by a test: a mount config in the test's platform root, the
// program on a free loopback port, and curl to ask it things.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_root.h"

namespace wardex::test {

struct CurlResult {
	int status = -1;     // curl's exit status
	std::string output;  // what curl wrote (the body, then whatever -w adds)
};

class WebhostProcess {
public:
	// Starts webhost in root with one mount per (prefix, plug-in path) and
	// waits until it listens; ok() tells whether it came up.
	WebhostProcess(const TestRoot& root, const std::vector<std::pair<std::string, std::string>>& mounts,
		const std::vector<std::string>& extraArgs = {});
	bool ok() const { return port_ != 0; }
	Process& process() { return *process_; }
	// "http://127.0.0.1:PORT" followed by path.
	std::string url(const std::string& path) const;
	// Runs curl with the arguments (a shell line fragment) and url(path) last.
	CurlResult curl(const std::string& arguments, const std::string& path) const;

private:
	std::unique_ptr<Process> process_;
	int port_ = 0;
};

// Quotes text for the shell.
std::string shellQuoted(const std::string& text);

}  // namespace wardex::test
