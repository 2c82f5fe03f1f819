// The manifest: a transaction saved as text, one operation per line, so that
// a later run can commit or cancel what this one prepared.
#include "installer/file_transaction.h"

#include "installer/file_ops.h"
#include "installer/router_paths.h"

#include <cctype>
#include <fstream>

namespace installer {

namespace {

// Whether `source` is a temporary file that createFile made for `target`:
// named as mkstemp names them ("tmp" and six letters or digits), in /ram,
// in /tmp, or in a folder above the target.
bool isStagedTemporary(const std::string& source, const std::string& target)
{
	if (source.empty() || source[0] != '/' || source.back() == '/')
		return false;
	std::string dir = parentDir(source);
	std::string name = source.substr(source.rfind('/') + 1);
	if (name.size() != 9 || name.compare(0, 3, "tmp") != 0)
		return false;
	for (size_t n = 3; n < name.size(); ++n)
		if (!std::isalnum(static_cast<unsigned char>(name[n])))
			return false;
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

bool FileTransaction::writeManifest(const std::string& path) const
{
	std::ofstream out(hostPath(path), std::ios::trunc);
	for (const auto& [target, operation] : operations_) {
		switch (operation.kind) {
		case kRemove:
			out << "U " << target << "\n";
			break;
		case kLink:
			out << "L " << target << " " << operation.source << "\n";
			break;
		default:
			out << "M " << target << " " << operation.source << "\n";
			break;
		}
	}
	out.close();
	return bool(out);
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
