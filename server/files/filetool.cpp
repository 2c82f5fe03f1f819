// Path operations, tree delete/copy/size, and the data directory's layout.
// Deleting and sizing trees use lstat throughout: a symbolic link is handled
// as itself, so deleting a data directory never reaches through "files/default"
// into the package's own files, and a link loop cannot recurse forever.
#include "server/files/filetool.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/tree_removal.h"
#include "archive/tree_walk.h"
#include "base/object/check.h"
#include "base/schema/common.h"
#include "base/schema/file_content.h"
#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/files.h"
#include "platform/kitbag/plain_file.h"
#include "server/files/dir_reader.h"
#include "server/log/source_log.h"

namespace {

// The package's own files, linked (or copied) as "files/default".
constexpr const char* kPackageFiles = "/pckg/wardex/files";

using zt::LogLevel;

// lstat's file type bits; 0 when nothing is there (or it cannot be read).
mode_t linkType(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// One level of a directory's entry names, read before anything is changed in it.
std::vector<std::string> entriesOf(const std::string& dir)
{
	std::vector<std::string> names;
	DirReader reader(dir, false);
	for (std::string name = reader.next(); !name.empty(); name = reader.next())
		names.push_back(name);
	return names;
}

// Cuts a path at "/" into its non-empty parts.
std::vector<std::string> pathParts(const std::string& path)
{
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t slash = path.find('/', start);
		if (slash == std::string::npos)
			slash = path.size();
		if (slash > start)
			parts.push_back(path.substr(start, slash - start));
		start = slash + 1;
	}
	return parts;
}

}  // namespace

bool pathExists(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSymlink(const std::string& path) { return linkType(path) == S_IFLNK; }

int64_t fileSize(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

int openRegularFile(const std::string& path) { return zt::openPlainFile(path); }

int renameWithoutReplacing(const std::string& from, const std::string& to)
{
	if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
		return 0;
	// A kernel or a file system without the flag: the check and the rename
	// are then two steps, which only another writer of the tree could split.
	if (errno != EINVAL && errno != ENOSYS)
		return errno;
	struct stat st;
	if (::lstat(to.c_str(), &st) == 0)
		return EEXIST;
	if (errno != ENOENT)
		return errno;
	return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || isDirectory(path); }

std::string parentDirectory(const std::string& path)
{
	std::string p = path;
	if (!p.empty() && p.back() == '/')
		p.pop_back();
	size_t slash = p.rfind('/');
	return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string withTrailingSlash(const std::string& path)
{
	return !path.empty() && path.back() == '/' ? path : path + "/";
}

std::string getDataDirectory()
{
	Common* common = Common::current();
	return common ? common->dataDirectory : std::string();
}

bool createDirectoryParents(const std::string& path)
{
	std::string prefix = !path.empty() && path[0] == '/' ? "/" : "";
	for (const std::string& part : pathParts(path)) {
		prefix += part;
		if (pathExists(prefix)) {
			if (!isDirectory(prefix)) {
				sayPlain(LogLevel::Warning,
					"filetool: createDirectoryParents(" + path + "): not a directory: " + prefix);
				return false;
			}
		} else if (!makeDirectory(prefix)) {
			sayPlain(LogLevel::Warning,
				"filetool: createDirectoryParents(" + path + "): could not create directory: " + prefix);
			return false;
		}
		prefix += "/";
	}
	return true;
}

bool probeDataDirectory(const std::string& path)
{
	// An empty name is what a refused user file name resolves to: it must not
	// turn into a probe of "/".
	if (path.empty() || !createDirectoryParents(path))
		return false;
	std::string probe = path + "/.test";
	if (!zt::writeFile(probe, ""))
		return false;
	deleteNode(probe);
	return true;
}

bool deleteFile(const std::string& path)
{
	if (linkType(path) == 0)
		return true;
	if (::unlink(path.c_str()) == 0)
		return true;
	sayPlain(LogLevel::Warning, "delete file " + path + ": " + errnoText());
	return false;
}

void clearDirectory(const std::string& path)
{
	sayPlain(LogLevel::Debug, "filetool: clearDirectory: " + path);
	if (path.empty() || isSymlink(path))
		return;
	std::string base = withTrailingSlash(path);
	for (const std::string& name : entriesOf(path))
		removeTreeInSlices(base + name, {});
}

bool deleteDirectory(const std::string& path)
{
	sayPlain(LogLevel::Debug, "filetool: deleteDirectory: " + path);
	return removeTreeInSlices(path, {});
}

bool deleteNode(const std::string& path, std::string* why)
{
	sayPlain(LogLevel::Debug, "filetool: deleteNode " + path);
	// Relative to each folder on the way down, so that a tree deeper than a
	// path may be long goes whole; a failure is logged with its reason.
	return removeTreeInSlices(path, {}, why);
}

bool copyDirectory(const std::string& from, const std::string& to)
{
	if (!isDirectory(from))
		return zt::copyFile(from, to);
	if (!makeDirectory(to))
		return false;
	bool ok = true;
	std::string source = withTrailingSlash(from);
	std::string destination = withTrailingSlash(to);
	for (const std::string& name : entriesOf(from)) {
		// A link to a directory inside the tree is not followed: it may point
		// back up the tree and make the copy endless.
		if (isSymlink(source + name) && isDirectory(source + name)) {
			sayPlain(LogLevel::Debug, "filetool: copyDirectory: not following link " + source + name);
			ok = false;
			continue;
		}
		if (!copyDirectory(source + name, destination + name))
			ok = false;
	}
	return ok;
}

uint64_t longestPathBelow(const std::string& path)
{
	uint64_t bytes = 0;
	forEachEntryBelow(path,
		[&bytes](const TreeEntry& entry) { bytes = std::max<uint64_t>(bytes, 1 + entry.path.size()); });
	return bytes;
}

std::string pathLengthRefusal(uint64_t bytes)
{
	if (bytes < PATH_MAX)
		return {};
	return "it would make a path of " + std::to_string(bytes) + " bytes, longer than the " +
		std::to_string(PATH_MAX - 1) + " a path may have";
}

int64_t directorySize(const std::string& path)
{
	if (!isDirectory(path))
		return fileSize(path);
	int64_t total = 0;
	std::string base = withTrailingSlash(path);
	for (const std::string& name : entriesOf(path)) {
		std::string entry = base + name;
		if (isSymlink(entry) && isDirectory(entry))
			continue;
		int64_t size = directorySize(entry);
		if (size > 0)
			total += size;
	}
	return total;
}

bool linkOrCopy(const std::string& target, const std::string& name, LinkMaker makeLink)
{
	deleteNode(name);
	if ((makeLink ? makeLink : ::symlink)(target.c_str(), name.c_str()) == 0)
		return true;
	sayPlain(LogLevel::Error, "setDataDirectory: " + zt::sysctlErrorStr("symlink", errno));
	if (copyDirectory(target, name))
		return true;
	sayPlain(LogLevel::Error, "setDataDirectory: could not copy " + target + " to " + name);
	return false;
}

void setDataDirectory(const std::string& dir)
{
	Common* common = Common::current();
	WDX_ASSERT(common);
	WDX_ASSERT(common->dataDirectory.empty());
	WDX_ASSERT(!dir.empty());
	common->dataDirectory = dir;
	createDirectoryParents(dir);
	common->dataDirectory = withTrailingSlash(dir);
	const std::string& dataDirectory = common->dataDirectory;
	deleteNode(dataDirectory + ".type");
	createDirectoryParents(dataDirectory + "files/");
	linkOrCopy(zt::platformPath(kPackageFiles), dataDirectory + "files/default");
	// File contents written through the "data" field land in this folder.
	common->filesFolder().set(dataDirectory + "files/");
	sayPlain(LogLevel::Info, "data directory: " + dataDirectory);
}
