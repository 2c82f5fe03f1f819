// The installer's command line: which flow a run takes and with what
// permissions. Arguments are matched in order; the first option that matches
// an argument decides, and some options end the scan.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace installer {

enum class Flow {
	Upgrade,  // install the packages of the repository directories
	Stdin,    // "-": one package image from standard input
	Cleanup,  // "--cleanup"
	Show,     // "--show": the package list
	Commit,   // "--commit": commit the saved manifest, at once
	Cancel,   // "--cancel": roll the saved manifest back, at once
	Usage,    // an argument that is no option
};

struct CommandLine {
	Flow flow = Flow::Upgrade;
	std::optional<std::string> root;  // "-r ROOT"
	bool quiet = false;
	bool safe = false;       // the upgrade writes a manifest instead of committing
	bool reinstall = false;  // also: no space check
	unsigned permissions = 0;
};

constexpr const char* kUsage = "usage: installer [-q] [-r <root>] [-]";

CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace installer
