// Whole-file MIB reading and the IMPORTS clause.
#include "server/snmp/mib_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <new>

#include "platform/courier/lstream.h"
#include "server/files/filetool.h"

namespace {

// Zero bytes kept after the file's content in MibFile::bytes; MibFile::size leaves them out, so
// mfgetc never hands them out.
constexpr uint32_t kSlack = 8;

void complain(const std::string& path, const std::string& what)
{
	zt::logLine(zt::LogLevel::Warning, {}, "mfopen " + path + ": " + what);
}

// The words of a MIB text: identifiers and single punctuation, comments left out.
std::vector<std::string> words(const std::string& text)
{
	std::vector<std::string> out;
	size_t i = 0;
	while (i < text.size()) {
		unsigned char c = text[i];
		if (std::isspace(c)) {
			i++;
		} else if (text.compare(i, 2, "--") == 0) {
			size_t end = i + 2;
			while (end < text.size() && text[end] != '\n' && text.compare(end, 2, "--") != 0)
				end++;
			// A closing "--" is stepped over, while a newline is left for the whitespace branch; a
			// comment still open at the end of the text stops the scan there.
			i = end < text.size() && text[end] != '\n' ? end + 2 : end;
		} else if (std::isalnum(c) || c == '-' || c == '_') {
			size_t start = i;
			while (i < text.size() && (std::isalnum((unsigned char)text[i]) || text[i] == '-' || text[i] == '_'))
				i++;
			out.push_back(text.substr(start, i - start));
		} else {
			out.push_back(std::string(1, char(c)));
			i++;
		}
	}
	return out;
}

// Reads size bytes from fd into out; false when it ends or fails before.
bool readWhole(int fd, char* out, size_t size)
{
	while (size > 0) {
		ssize_t n = ::read(fd, out, size);
		if (n < 0 && errno == EINTR)
			continue;
		// A read may return fewer bytes than asked, hence the loop; 0 with bytes still wanted
		// means the file ended before the size measured, which counts as a failure.
		if (n <= 0)
			return false;
		out += n;
		size -= size_t(n);
	}
	return true;
}

}  // namespace

std::unique_ptr<MibFile> mfopen(const std::string& path)
{
	struct stat info {};
	if (::stat(path.c_str(), &info) != 0) {
		complain(path, "stat failed");
		return nullptr;
	}
	// A FIFO named like a MIB file would hold its open, and the load, for good.
	if (!S_ISREG(info.st_mode)) {
		complain(path, "not a regular file");
		return nullptr;
	}
	int fd = openRegularFile(path);
	// Measured again on the open descriptor, because the path may name another file since the
	// first stat; the size used below belongs to the file actually read.
	if (fd < 0 || ::fstat(fd, &info) != 0) {
		if (fd >= 0)
			::close(fd);
		complain(path, "fopen failed");
		return nullptr;
	}
	auto file = std::make_unique<MibFile>();
	uint64_t wanted = uint64_t(info.st_size) + kSlack;
	try {
		// Size and position are 32-bit, so a file whose size plus slack does not fit takes the
		// same way out as a failed allocation.
		if (wanted > 0xffffffffu)
			throw std::bad_alloc();
		file->bytes.assign(wanted, '\0');
	} catch (const std::bad_alloc&) {
		::close(fd);
		complain(path, "alloc " + std::to_string(uint32_t(wanted)) + " failed");
		return nullptr;
	}
	file->size = uint32_t(info.st_size);
	bool whole = readWhole(fd, file->bytes.data(), file->size);
	::close(fd);
	if (!whole) {
		complain(path, "read failed");
		return nullptr;
	}
	return file;
}

int mfgetc(MibFile& file)
{
	if (file.position >= file.size)
		return -1;
	// Through unsigned char, so that a 0xff byte comes out as 255 and not as the -1 that marks the
	// end.
	return static_cast<unsigned char>(file.bytes[file.position++]);
}

std::vector<MibImport> readMibImports(const std::string& text)
{
	std::vector<std::string> w = words(text);
	std::vector<MibImport> imports;
	size_t i = 0;
	while (i < w.size() && w[i] != "IMPORTS")
		i++;
	std::vector<std::string> pending;
	// Without an IMPORTS word i already equals w.size(), and the increment keeps the loop from
	// running. Labels wait in pending until a FROM names their module; those still waiting at the
	// ";" or at the end of the text are dropped.
	for (++i; i < w.size() && w[i] != ";"; ++i) {
		if (w[i] == ",")
			continue;
		if (w[i] == "FROM" && i + 1 < w.size()) {
			for (const std::string& label : pending)
				imports.push_back({w[i + 1], label});
			pending.clear();
			++i;
			continue;
		}
		pending.push_back(w[i]);
	}
	return imports;
}
