// The debug command's dumps of the running server's maps and objects, and
// the files they go to.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

#include "common/maps/catalogue.h"
#include "platform/bedrock/paths.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/files.h"
#include "server/backup/backup_jobs.h"
#include "server/core/server.h"
#include "server/diagnostics/diagnostics.h"
#include "server/files/filetool.h"

namespace {

// Each line escaped: a name with a line break in it cannot forge a line.
std::string escapedLines(const std::string& dump)
{
	std::string out;
	size_t start = 0;
	while (start < dump.size()) {
		size_t end = dump.find('\n', start);
		if (end == std::string::npos)
			end = dump.size();
		zt::appendLogEscaped(out, std::string_view(dump).substr(start, end - start));
		out += '\n';
		start = end + 1;
	}
	return out;
}

std::string pathText(const std::vector<uint32_t>& path)
{
	std::string text = "[";
	for (size_t i = 0; i < path.size(); i++)
		text += (i ? ", " : "") + std::to_string(path[i]);
	return text + "]";
}

constexpr const char* kDumpPrefix = "wardex-dump-";
constexpr const char* kDumpSuffix = ".txt";

// Removes the oldest dump files of dir while more than kMaxDebugDumpFiles
// are there. Names sort by their stamp once the suffix is left out (a
// second dump of one millisecond, "<stamp>-2", after "<stamp>").
void pruneDebugDumps(const std::string& dir)
{
	DIR* folder = ::opendir(dir.c_str());
	if (!folder)
		return;
	std::vector<std::string> stems;
	const size_t prefixLength = std::strlen(kDumpPrefix), suffixLength = std::strlen(kDumpSuffix);
	while (const dirent* entry = ::readdir(folder)) {
		std::string name = entry->d_name;
		if (name.size() > prefixLength + suffixLength && name.compare(0, prefixLength, kDumpPrefix) == 0 &&
			name.compare(name.size() - suffixLength, suffixLength, kDumpSuffix) == 0)
			stems.push_back(name.substr(0, name.size() - suffixLength));
	}
	if (stems.size() > kMaxDebugDumpFiles) {
		std::sort(stems.begin(), stems.end());
		for (size_t i = 0; i + kMaxDebugDumpFiles < stems.size(); i++)
			::unlinkat(::dirfd(folder), (stems[i] + kDumpSuffix).c_str(), 0);
	}
	::closedir(folder);
}

}  // namespace

std::string debugDump(Server* server, const std::vector<uint32_t>& path, uint32_t objectId, std::ostream& out)
{
	if (!server)
		return "the server is not running";
	out << "Server: debug " << pathText(path) << " " << objectId << std::endl;
	MapCatalogue* catalogue = server->catalogue();
	if (!catalogue || !catalogue->root())
		return "the server has no maps";
	if (path.empty()) {
		dumpMap(out, *catalogue->root());
		return "";
	}
	AMsgMap* map = server->findMap(path.front());
	if (!map) {
		std::string failure = "could not find handler " + pathText(path);
		out << "Server: " << failure << std::endl;
		return failure;
	}
	if (path.size() == 1) {
		dumpMap(out, *map);
		return "";
	}
	for (size_t i = 1; i < path.size(); i++) {
		out << "obj " << path[i] << " ";
		dumpObject(out, map->find(path[i]));
		out << std::endl;
	}
	return "";
}

std::string writeDebugDumpFile(const std::string& dump, std::string* error)
{
	std::string dir = zt::logDirectory();
	if (!createDirectoryParents(dir)) {
		*error = "cannot create " + dir;
		return "";
	}
	// Two dumps within a millisecond get a counter rather than one file.
	std::string base = dir + "/" + kDumpPrefix + zt::utcStamp(zt::clock().wallMs(), zt::StampForm::FileName);
	for (int n = 1; n < 100; n++) {
		std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
		int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
		if (fd < 0 && errno == EEXIST)
			continue;
		if (fd < 0) {
			*error = path + ": " + std::strerror(errno);
			return "";
		}
		std::string lines = escapedLines(dump);
		bool written = zt::writeAll(fd, lines.data(), lines.size());
		int writeErrno = errno;
		if (::close(fd) != 0 || !written) {
			*error = path + ": " + std::strerror(written ? errno : writeErrno);
			::unlink(path.c_str());
			return "";
		}
		pruneDebugDumps(dir);
		return path;
	}
	*error = "no free file name beside " + base + ".txt";
	return "";
}
