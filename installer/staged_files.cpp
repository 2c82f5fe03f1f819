#include "installer/staged_files.h"

#include "installer/router_paths.h"
#include "platform/kitbag/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>

namespace installer {

namespace {

// The sources of the moves ("M target source") of a saved transaction.
void addMovedSources(const std::string& manifest, std::set<std::string>& out)
{
	std::ifstream in(hostPath(manifest));
	std::string line;
	while (std::getline(in, line)) {
		size_t blank = line.compare(0, 2, "M ") == 0 ? line.find(' ', 2) : std::string::npos;
		if (blank != std::string::npos)
			out.insert(line.substr(blank + 1));
	}
}

}  // namespace

bool isTemporaryName(const std::string& path)
{
	std::string name = path.substr(path.rfind('/') + 1);
	if (name.size() != 9 || name.compare(0, 3, "tmp") != 0)
		return false;
	for (size_t n = 3; n < name.size(); ++n)
		if (!std::isalnum(static_cast<unsigned char>(name[n])))
			return false;
	return true;
}

void noteStaged(const std::string& temporary)
{
	// Without the list (no database folder yet, a full flash) the run goes
	// on: only the clean-up after a run cut short misses the file.
	int fd = ::open(hostPath(kStagedList).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	std::string line = temporary + "\n";
	zt::writeAll(fd, line.data(), line.size());
	::close(fd);
}

void sweepStaged()
{
	std::ifstream list(hostPath(kStagedList));
	if (!list)
		return;
	std::set<std::string> moved;
	addMovedSources(kManifest, moved);
	addMovedSources(kCommitJournal, moved);
	std::set<std::string> kept;
	std::string path;
	while (std::getline(list, path)) {
		// The list is data on flash: it only ever deletes temporaries.
		if (!isTemporaryName(path))
			continue;
		if (!moved.count(path))
			::unlink(hostPath(path).c_str());
		else if (pathExists(path))
			kept.insert(path);
	}
	list.close();
	std::string text;
	for (const std::string& p : kept)
		text += p + "\n";
	if (text.empty())
		std::remove(hostPath(kStagedList).c_str());
	else
		zt::writeFileAtomic(hostPath(kStagedList), text);
}

}  // namespace installer
