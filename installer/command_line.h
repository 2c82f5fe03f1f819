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

// What a run can be asked, printed for an argument that is no option
// ("--help" among them).
constexpr const char*
	kUsage = "usage: installer [-q] [-r <root>] [-]\n"
			 "       installer [-q] [-r <root>] [--safe] [-down] [--reinstall] [-]\n"
			 "       installer [-q] [-r <root>] --commit | --cancel | --show | --cleanup\n"
			 "  (none)       install the packages in /rw/pckg/.download/, /flash/rw/pckg/ and /flash/var/pckg/\n"
			 "  -            install one package read from standard input\n"
			 "  -q           print nothing, and keep nothing of this run in /flash/postlog\n"
			 "  -r <root>    chroot to <root> first\n"
			 "  --safe       save the changes to /ram/MANIFEST instead of applying them (not with -,\n"
			 "               whose package is installed at once)\n"
			 "  --commit     apply the changes that --safe saved\n"
			 "  --cancel     discard the changes that --safe saved\n"
			 "  --show       list the installed packages\n"
			 "  --cleanup    remove all but the kept packages\n"
			 "  -down        allow older versions than the installed ones\n"
			 "  --reinstall  accept the installed version again\n"
			 "Every path is below $ZT_ROOT (unset: /), where the package database folder\n"
			 "/flash/var/pdb/ must exist, and /ram/ too for --safe. The environment variable\n"
			 "arch (default i386) is the device's architecture: only packages made for it install.";

CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace installer
