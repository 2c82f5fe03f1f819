// The rule for paths below the files folder.
#include "base/schema/file_path.h"

namespace {

// Why one part between "/" cannot name an entry inside its folder.
std::optional<std::string> partRefusal(const std::string& part)
{
	if (part.empty())
		return std::string("an empty name");
	if (part == "." || part == "..")
		return "\"" + part + "\" names no entry below the files folder";
	if (part.find('\0') != std::string::npos)
		return std::string("NUL byte in the name");
	return std::nullopt;
}

}  // namespace

std::optional<std::string> entryNameRefusal(const std::string& name)
{
	// Checked here because partRefusal() expects a part already split at "/" and does not look for
	// one.
	if (name.find('/') != std::string::npos)
		return std::string("\"/\" in the name");
	return partRefusal(name);
}

std::optional<std::string> filePathRefusal(const std::string& path)
{
	// Without this, "/a" would still be refused, but as "an empty name".
	if (!path.empty() && path[0] == '/')
		return std::string("an absolute path");
	size_t start = 0;
	// "<=" gives the part after the last "/" its turn: "a/" splits into "a" and "", and "" itself
	// is one empty part, so both are refused.
	while (start <= path.size()) {
		size_t slash = path.find('/', start);
		if (slash == std::string::npos)
			slash = path.size();
		if (std::optional<std::string> refusal = partRefusal(path.substr(start, slash - start)))
			return refusal;
		start = slash + 1;
	}
	return std::nullopt;
}
