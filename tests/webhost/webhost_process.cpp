/*
 * Starts the webhost program for a test and runs curl against it. The constructor writes the mount
 * file, launches the process and polls the port file; url and curl then use the port found there,
 * so they are of use only once ok() holds.
 */
#include "tests/webhost/webhost_process.h"

#include <cstdio>
#include <fstream>

#include "tests/support/shell_command.h"
#include "tests/support/waiting.h"

namespace wardex::test {

std::string shellQuoted(const std::string& text)
{
	// A quote inside the text closes the string, adds an escaped quote and reopens it: a'b becomes
	// 'a'\''b'.
	std::string quoted = "'";
	for (char c : text)
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return quoted + "'";
}

WebhostProcess::WebhostProcess(const TestRoot& root, const std::vector<std::pair<std::string, std::string>>& mounts,
	const std::vector<std::string>& extraArgs)
{
	std::string config;
	for (const auto& [prefix, plugin] : mounts)
		config += prefix + " " + plugin + "\n";
	root.writeFile("/etc/webhost/mounts", config);
	std::string portFile = root("/webhost.port");
	std::remove(portFile.c_str());  // left by a webhost started before in this root
	std::vector<std::string> args = {"--config", root("/etc/webhost/mounts"), "--port-file", portFile};
	args.insert(args.end(), extraArgs.begin(), extraArgs.end());
	process_ = std::make_unique<Process>(WEBHOST_BIN, args, root.path());
	// Ends early when the process dies; port_ then stays 0 and ok() is false.
	eventually([&] {
		std::ifstream in(portFile);
		return ((in >> port_) && port_ != 0) || !process_->running();
	});
}

std::string WebhostProcess::url(const std::string& path) const
{
	return "http://127.0.0.1:" + std::to_string(port_) + path;
}

CurlResult WebhostProcess::curl(const std::string& arguments, const std::string& path) const
{
	// Only the URL is quoted: arguments goes to the shell as it is, so it can hold several
	// options.
	ShellResult r = shellCommand(
		"curl -sS --no-progress-meter --max-time 60 " + arguments + " " + shellQuoted(url(path)));
	return {r.status, r.output};
}

}  // namespace wardex::test
