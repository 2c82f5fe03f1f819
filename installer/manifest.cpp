// The manifest: a transaction saved as text, one operation per line, so that
// a later run can commit or cancel what this one prepared.
#include "installer/file_transaction.h"

#include "installer/file_ops.h"
#include "installer/router_paths.h"
#include "installer/staged_files.h"
#include "platform/kitbag/files.h"

#include <fstream>

namespace installer {

namespace {

// Whether `source` is a temporary file that createFile made for `target`:
// named as mkstemp names them ("tmp" and six letters or digits), in /ram,
// in /tmp, or in a folder above the target.
bool isStagedTemporary(const std::string& source, const std::string& target)
{
	if (source.empty() || source[0] != '/' || !isTemporaryName(source))
		return false;
	std::string dir = parentDir(source);
	if (dir == "/ram" || dir == "/tmp")
		return true;
	for (std::string above = parentDir(target);; above = parentDir(above)) {
		if (above == dir)
			return true;
		if (above == "/" || above == ".")
			return false;
	}
}

}  // namespace

// A manifest cut short would commit only part of the plan: it is written
// beside its place and renamed into it.
bool FileTransaction::writeManifest(const std::string& path) const
{
	std::string text;
	for (const auto& [target, operation] : operations_) {
		switch (operation.kind) {
		case kRemove:
			text += "U " + target + "\n";
			break;
		case kLink:
			text += "L " + target + " " + operation.source + "\n";
			break;
		default:
			text += "M " + target + " " + operation.source + "\n";
			break;
		}
	}
	return zt::writeFileAtomic(hostPath(path), text);
}

bool FileTransaction::loadManifest(const std::string& path)
{
	std::ifstream in(hostPath(path));
	if (!in)
		return false;
	std::string line;
	for (;;) {
		if (!std::getline(in, line))
			return !operations_.empty();
		if (line.empty())
			return true;
		size_t first = line.find(' ');
		if (first == std::string::npos)
			return false;
		std::string word = line.substr(0, first);
		size_t second = line.find(' ', first + 1);
		std::string target = line.substr(first + 1,
			second == std::string::npos ? std::string::npos : second - first - 1);
		if (word == "U") {
			setOperation(target, {kRemove, ""});
			continue;
		}
		if (word != "L" && word != "M")
			continue;
		if (second == std::string::npos)
			return false;
		std::string source = line.substr(second + 1);
		Kind kind = word == "L" ? kLink : isStagedTemporary(source, target) ? kMoveTemporary : kMoveExisting;
		setOperation(target, {kind, source});
	}
}

}  // namespace installer
