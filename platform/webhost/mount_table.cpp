/*
 * Turns the config text into a list of mounts and picks the one that serves a path. Parsing stops
 * at the first bad line and returns no partial table. Lookup scans the whole list for the longest
 * covering prefix, and prefixes are unique, so the order of the lines does not matter.
 */
#include "platform/webhost/mount_table.h"

#include <sstream>

namespace {

std::string lineError(size_t number, const std::string& why) { return "line " + std::to_string(number) + ": " + why; }

bool validPrefix(const std::string& prefix)
{
	if (prefix.empty() || prefix.front() != '/')
		return false;
	return prefix == "/" || prefix.back() != '/';
}

// The prefix must end at a path segment: "/api" covers "/api" and "/api/x" but not "/apix".
bool covers(const std::string& prefix, const std::string& path)
{
	if (prefix == "/")
		return true;
	return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

}  // namespace

std::optional<std::vector<Mount>> parseMountTable(std::string_view text, const std::string& baseDir, std::string* error)
{
	std::vector<Mount> mounts;
	std::istringstream lines{std::string(text)};
	std::string line;
	for (size_t number = 1; std::getline(lines, line); number++) {
		std::istringstream words(line);
		Mount mount;
		std::string extra;
		if (!(words >> mount.prefix) || mount.prefix.front() == '#')
			continue;
		if (!(words >> mount.plugin) || (words >> extra)) {
			*error = lineError(number, "expected \"PREFIX PLUGIN\"");
			return std::nullopt;
		}
		if (!validPrefix(mount.prefix)) {
			*error = lineError(number, "the prefix must start with '/' and not end with '/'");
			return std::nullopt;
		}
		for (const Mount& other : mounts) {
			if (other.prefix == mount.prefix) {
				*error = lineError(number, mount.prefix + " is mounted twice");
				return std::nullopt;
			}
		}
		// With folder ".", "a.so" becomes "./a.so"; dlopen would look up a name without a slash in
		// the library search path instead.
		if (mount.plugin.front() != '/' && !baseDir.empty())
			mount.plugin = baseDir + "/" + mount.plugin;
		mounts.push_back(std::move(mount));
	}
	return mounts;
}

std::optional<MountMatch> findMount(const std::vector<Mount>& mounts, const std::string& path)
{
	std::optional<MountMatch> best;
	size_t bestLength = 0;
	for (size_t i = 0; i < mounts.size(); i++) {
		const std::string& prefix = mounts[i].prefix;
		if (!covers(prefix, path) || (best && prefix.size() <= bestLength))
			continue;
		bestLength = prefix.size();
		// Under "/api", "/api/x" gives "/x" and "/api/" gives "/". Under "/" the path stays whole,
		// except that "/" itself gives "".
		std::string relative = prefix == "/" ? path : path.substr(prefix.size());
		best = MountMatch{i, relative == "/" && prefix == "/" ? "" : relative};
	}
	return best;
}
