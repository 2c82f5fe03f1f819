// Writing the content of "File" objects, and the convertor of their "data" field.
#include "base/schema/file_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/convert/factories.h"
#include "base/object/check.h"
#include "base/schema/config_types.h"
#include "base/schema/file_path.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/files.h"

namespace {

void warn(const File& file, const std::string& path, const std::string& reason)
{
	// The name comes from outside: keep control bytes out of the log.
	std::string shown = path;
	for (char& c : shown)
		if (static_cast<unsigned char>(c) < 0x20)
			c = '?';
	zt::lstream log{zt::LogLevel::Warning, {69, 4}};
	log << "file store: " << objectPrefix(&file) << "not written: \"" << shown << "\": " << reason << std::endl;
}

// The parts of a relative path, "" and "." dropped; an empty list with a
// reason when the path may not be written: what is left breaks the rule
// every File path passes, names the files folder itself, or lies in the
// packaged default files.
std::vector<std::string> confinedParts(const std::string& path, std::string& reason)
{
	std::vector<std::string> parts;
	std::string kept;
	size_t start = 0;
	while (start <= path.size()) {
		size_t slash = path.find('/', start);
		if (slash == std::string::npos)
			slash = path.size();
		std::string part = path.substr(start, slash - start);
		start = slash + 1;
		if (part.empty() || part == ".")
			continue;
		kept += (kept.empty() ? "" : "/") + part;
		parts.push_back(std::move(part));
	}
	if (parts.empty() && path[0] != '/') {
		reason = "the path names the files folder itself";
		return {};
	}
	if (std::optional<std::string> refusal = filePathRefusal(path[0] == '/' ? path : kept)) {
		reason = *refusal;
		return {};
	}
	// "default" is the link to the packaged default files (or their copy):
	// they belong to the package, not to the users.
	if (parts[0] == "default") {
		reason = "inside the packaged default files";
		return {};
	}
	return parts;
}

bool isDirectory(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The "data" field of "File": no value of its own. Its field sits at offset 0,
// so the value address handed in is the File object itself.
class FileDataConvertor : public IConvertor {
public:
	explicit FileDataConvertor(const FilesFolder& folder) : folder_(folder) {}
	std::string toText(const void*) const override { return {}; }
	void fromText(void* value, const std::string& text) const override
	{
		if (auto* file = dynamic_cast<File*>(static_cast<BaseObject*>(value)))
			storeFileContent(folder_, *file, text);
	}
	bool isValid(const std::string&) const override { return true; }
	std::string describe() const override { return "convertor"; }
	// Every value has the same (empty) text, so none is less than another.
	bool less(const void*, const void*) const override { return false; }

private:
	const FilesFolder& folder_;
};

}  // namespace

IConvertor* newFileDataConvertor(const FilesFolder& folder) { return new FileDataConvertor(folder); }

void FilesFolder::set(const std::string& path)
{
	path_ = path;
	if (!path_.empty() && path_.back() != '/')
		path_ += '/';
}

namespace {

// The path is fullName (its '\' before the File's own name read as '/', as
// older exports separated folders), or the name when fullName is empty;
// with both empty nothing happens. Refused, with a warning log line and
// nothing written: no files folder set, a path filePathRefusal refuses, a
// first part "default", and a path any existing part of which is a symbolic
// link. Only the immediate
// parent folder is made when missing.
bool writeFileContent(const FilesFolder& folder, const File& file, const std::string& text)
{
	std::string relative = file.fullName.empty() ? file.name : file.fullName;
	if (relative.empty())
		return false;
	// The File's own name is an entry of its folder: a '\' in it is an
	// ordinary character, written as it stands (as the files map reads it).
	const std::string& own = file.name;
	const bool endsWithOwn = relative.size() >= own.size() &&
		relative.compare(relative.size() - own.size(), own.size(), own) == 0;
	const size_t folders = endsWithOwn ? relative.size() - own.size() : relative.size();
	for (size_t i = 0; i < folders; i++)
		if (relative[i] == '\\')
			relative[i] = '/';
	const std::string& filesDirectory = folder.path();
	if (filesDirectory.empty()) {
		warn(file, relative, "no files folder set");
		return false;
	}
	std::string reason;
	std::vector<std::string> parts = confinedParts(relative, reason);
	if (parts.empty()) {
		warn(file, relative, reason);
		return false;
	}

	std::string parent = filesDirectory;
	for (size_t i = 0; i + 1 < parts.size(); i++)
		parent += parts[i] + '/';
	std::string path = parent + parts.back();

	// Every part that exists must be a real file or folder: a symbolic link
	// anywhere on the way could lead out of the files folder.
	std::string walked = filesDirectory;
	for (const std::string& part : parts) {
		walked += part;
		struct stat st;
		if (::lstat(walked.c_str(), &st) != 0)
			break;  // nothing further down exists either
		if (S_ISLNK(st.st_mode)) {
			warn(file, relative, "\"" + walked + "\" is a symbolic link");
			return false;
		}
		walked += '/';
	}

	if (file.type == File::kDirectory) {
		::mkdir(path.c_str(), 0777);
		return isDirectory(path);
	}
	// One level only: the folder's own File is made before its entries.
	::mkdir(parent.c_str(), 0777);
	// O_NOFOLLOW: a link put in place since the check above is not followed.
	int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
	if (fd < 0) {
		warn(file, relative, "cannot open: " + errnoText());
		return false;
	}
	bool ok = zt::writeAll(fd, text.data(), text.size());
	if (!ok)
		warn(file, relative, "cannot write: " + errnoText());
	::close(fd);
	return ok;
}

}  // namespace

bool storeFileContent(const FilesFolder& folder, const File& file, const std::string& text)
{
	bool written = writeFileContent(folder, file, text);
	if (!written)
		folder.countRefusedWrite();
	return written;
}
