// The mount table: which plug-in serves which path prefix, read from the
// host's config file. One mount a line, "PREFIX PLUGIN": the prefix starts
// with '/' and has no trailing '/' (except "/" itself); the plug-in is the
// path of a shared object, relative ones taken from the config file's folder.
// Empty lines and lines starting with '#' are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Mount {
	std::string prefix;
	std::string plugin;
};

// The mounts in text; nullopt with the line number and reason in *error for
// a line that does not read or a prefix mounted twice.
std::optional<std::vector<Mount>> parseMountTable(std::string_view text, const std::string& baseDir,
	std::string* error);

// The index of the mount with the longest prefix that covers path (the path
// itself or a path below it), and the part of path below that prefix ("" for
// the prefix itself). nullopt when no mount covers the path.
struct MountMatch {
	size_t index;
	std::string relative;
};
std::optional<MountMatch> findMount(const std::vector<Mount>& mounts, const std::string& path);
