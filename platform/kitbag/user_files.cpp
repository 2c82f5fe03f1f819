#include "platform/kitbag/user_files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/bedrock/paths.h"

namespace zt {

namespace {

// realpath(3), or "" when the path cannot be resolved.
std::string realPath(const std::string& path)
{
	std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
	return resolved ? std::string(resolved.get()) : std::string();
}

bool isWithin(const std::string& path, const std::string& dir)
{
	if (path == dir)
		return true;
	if (dir == "/")
		return !path.empty() && path[0] == '/';
	return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

}  // namespace

std::string userFilesRoot() { return platformPath("/flash/user"); }

std::string lookupUserFile(const std::string& name)
{
	std::string refusal;
	return lookupUserFile(name, refusal);
}

std::string lookupUserFile(const std::string& name, std::string& refusal)
{
	// Each refusal says the rule it applies, for the user who typed the name.
	auto refuse = [&refusal](const char* rule) {
		refusal = rule;
		return std::string();
	};
	if (name.empty())
		return refuse("no file name given");
	if (name.size() > PATH_MAX)
		return refuse("the name is longer than a path may be");
	if (name[0] == '/')
		return refuse("an absolute path is not taken: give a name below the user-files area");
	if (name.find('\0') != std::string::npos)
		return refuse("the name holds a NUL byte");

	std::vector<std::string_view> parts;
	std::string_view rest = name;
	while (!rest.empty()) {
		size_t slash = rest.find('/');
		std::string_view part = rest.substr(0, slash);
		rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
		if (part.empty() || part == ".")
			continue;
		if (part == "..")
			return refuse("\"..\" is not taken: give a name below the user-files area");
		parts.push_back(part);
	}
	if (parts.empty())
		return refuse("the name comes to no file");

	const std::string root = userFilesRoot();
	// The lexical path, and with it the longest prefix that exists. lstat, not
	// stat: a dangling symlink exists and must be resolved, since writing
	// through it would create its target wherever that is.
	std::string path = root;
	std::string existing;
	bool missing = false;  // a part is missing: so is everything below it
	struct stat st;
	if (::lstat(root.c_str(), &st) == 0)
		existing = root;
	else if (errno == ENOENT)
		missing = true;
	else
		return refuse("the user-files area cannot be read");
	for (std::string_view part : parts) {
		path += '/';
		path += part;
		if (missing)
			continue;
		if (::lstat(path.c_str(), &st) == 0)
			existing = path;
		else if (errno == ENOENT || errno == ENOTDIR)
			missing = true;
		else
			return refuse("a folder on its way cannot be read");
	}

	// The root does not exist: nothing below it does, and the names were
	// checked above.
	if (existing.empty())
		return path;
	const std::string rootReal = realPath(root);
	const std::string existingReal = realPath(existing);
	if (rootReal.empty() || existingReal.empty() || !isWithin(existingReal, rootReal))
		return refuse("it leads outside the user-files area, or through a broken symbolic link");
	return path;
}

}  // namespace zt
