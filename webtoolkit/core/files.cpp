/*
 * Reads and removes files and lists directories through POSIX calls, reporting failure by return
 * value or by leaving the list as it was. A listing compiles its pattern once and uses it for the
 * whole recursive walk.
 */
#include "webtoolkit/core/files.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <regex.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ovk {

bool deleteFile(const std::string& path)
{
	return unlink(path.c_str()) != 0;
}

bool getFileContents(const std::string& path, std::string& text)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream all;
	all << in.rdbuf();
	text = all.str();
	return true;
}

namespace {

void listInto(const std::string& base, const regex_t& pattern, std::vector<std::string>& out, bool recursive,
	const std::string& subPath)
{
	// The parts are joined as they stand, so base, and subPath unless empty, must end in "/" for
	// the stat below to find the entries. A directory that cannot be opened adds nothing.
	DIR* dir = opendir((base + subPath).c_str());
	if (!dir)
		return;
	std::vector<std::string> names;
	while (dirent* entry = readdir(dir))
		if (entry->d_name[0] != '.')
			names.push_back(entry->d_name);
	// Closed before the walk goes deeper, so only one directory is open at a time.
	closedir(dir);
	// Directory order is the file system's; a sorted walk gives stable lists.
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		struct stat st;
		// stat follows symbolic links: a link to a directory is entered, and a dangling one is
		// skipped.
		if (stat((base + subPath + name).c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			if (recursive)
				listInto(base, pattern, out, recursive, subPath + name + "/");
		} else if (S_ISREG(st.st_mode) && regexec(&pattern, name.c_str(), 0, nullptr, 0) == 0) {
			out.push_back(subPath + name);
		}
	}
}

} // namespace

void getDirList(const std::string& base, const std::string& pattern, std::vector<std::string>& out, bool recursive,
	const std::string& subPath)
{
	regex_t compiled;
	// The pattern matches anywhere in a name unless anchored: "a" also finds "bar". One that does
	// not compile leaves out unchanged.
	if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
		return;
	listInto(base, compiled, out, recursive, subPath);
	regfree(&compiled);
}

} // namespace ovk
