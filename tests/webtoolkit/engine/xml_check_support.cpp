#include "xml_check.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace ovk::test {

std::string xmllintErrors(const std::string& text)
{
	char path[] = "/tmp/ovk-engine-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0)
		return "cannot make a temporary file";
	close(fd);
	std::ofstream(path) << text;
	std::string command = std::string(XMLLINT) + " --noout " + path + " 2>&1";
	std::string errors;
	if (FILE* pipe = popen(command.c_str(), "r")) {
		std::array<char, 512> buffer;
		while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
			errors.append(buffer.data(), n);
		if (pclose(pipe) != 0 && errors.empty())
			errors = "xmllint failed";
	}
	unlink(path);
	return errors;
}

}  // namespace ovk::test
