/*
 * Reads the arguments once, left to right, into a CommandLine; what was set before an argument
 * that ends the scan is kept, and what follows it is never looked at.
 */
#include "installer/command_line.h"

#include "installer/installer.h"

namespace installer {

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
	CommandLine line;
	// Flows that end the scan once chosen.
	auto ends = [&](Flow flow) {
		line.flow = flow;
		return line;
	};
	for (size_t n = 0; n < args.size(); ++n) {
		const std::string& a = args[n];
		if (a == "--cleanup")
			return ends(Flow::Cleanup);
		if (a == "--safe") {
			line.safe = true;
		} else if (a == "-r" && n + 1 < args.size()) {
			// Takes the value along, so it is not matched as an option itself; a final "-r"
			// without one ends in Usage.
			line.root = args[++n];
		} else if (a == "-") {
			return ends(Flow::Stdin);
		} else if (a == "-q") {
			line.quiet = true;
		} else if (a == "-down") {
			line.permissions |= kOlder;
		} else if (a == "--reinstall") {
			line.reinstall = true;
			line.permissions |= kSameVersion;
		} else if (a == "-b" || a == "--force" || a == "--noupgrade" || a == "-i") {
		} else if (a == "--commit") {
			return ends(Flow::Commit);
		} else if (a == "--cancel") {
			return ends(Flow::Cancel);
		} else if (a == "--show") {
			// The scan goes on, so in "--show -q" the quiet flag still counts.
			line.flow = Flow::Show;
		} else {
			return ends(Flow::Usage);
		}
	}
	return line;
}

}  // namespace installer
