// File names given by clients.
#include "server/rules/file_rules.h"

#include "platform/courier/errors.h"

namespace {

constexpr const char* kCannotRemoveText = "could not remove file";

// The parts of text between separators, empty ones included.
std::vector<std::string> partsOf(const std::string& text, const std::string& separators)
{
	std::vector<std::string> parts(1);
	for (char c : text) {
		if (separators.find(c) != std::string::npos)
			parts.emplace_back();
		else
			parts.back() += c;
	}
	return parts;
}

}  // namespace

std::optional<std::string> fileNameRefusal(const std::string& name)
{
	if (name.empty() || name == "." || name == "..")
		return "\"" + name + "\" names no file";
	if (name.find('/') != std::string::npos)
		return std::string("\"/\" in the name");
	if (name.find('\0') != std::string::npos)
		return std::string("NUL byte in the name");
	for (const std::string& part : partsOf(name, "\\"))
		if (part.empty() || part == "..")
			return std::string("an empty or \"..\" folder in the name");
	return std::nullopt;
}

bool staysInsideFiles(const std::string& fullName)
{
	// Only "/" separates: "\" is an ordinary character of a name on this
	// system, and "..\x" an entry of the folder it is in.
	for (const std::string& part : partsOf(fullName, "/"))
		if (part.empty() || part == "." || part == "..")
			return false;
	return true;
}

zt::message FileRules::onSet(File* savedCopy, File* file, File* successor)
{
	if (file->name != savedCopy->name || file->parentID != savedCopy->parentID) {
		if (std::optional<std::string> refusal = fileNameRefusal(file->name))
			return zt::failedMsg(std::string(kBadFileNameText) + ": " + *refusal);
		// No path at all (a folder set inside itself) is the store's to refuse.
		std::string path = fullNameOf(*file);
		if (!path.empty() && !staysInsideFiles(path))
			return zt::failedMsg(std::string(kBadFileNameText) + ": outside the files folder");
	}
	return SrvFiles::onSet(savedCopy, file, successor);
}

zt::message FileRules::onRemove(File* file, File* successor)
{
	if (!staysInsideFiles(fullNameOf(*file)))
		return zt::failedMsg(std::string(kCannotRemoveText) + ": its path leads out of the files folder");
	return SrvFiles::onRemove(file, successor);
}
