#include "xml_check.h"

#include "tests/support/shell_command.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace ovk::test {

std::string xmllintErrors(const std::string& text, bool valid)
{
	char path[] = "/tmp/ovk-engine-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return "cannot make a temporary file";
	close(fd);
	std::ofstream(path) << text;
	// --nonet: a DOCTYPE's DTD comes from the local catalog or not at all.
	wardex::test::ShellResult r = wardex::test::shellCommand(
		std::string(XMLLINT) + " --noout --nonet " + (valid ? "--valid " : "") + path);
	std::remove(path);
	if (r.status != 0 && r.output.empty())
		return "xmllint failed";
	return r.output;
}

}  // namespace ovk::test
