// Whole-file MIB reading and the IMPORTS clause.
#include "server/snmp/mib_file_reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <new>

#include "platform/courier/lstream.h"

namespace {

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

}  // namespace

std::unique_ptr<MibFile> mfopen(const std::string& path)
{
	struct stat info {};
	if (::stat(path.c_str(), &info) != 0) {
		complain(path, "stat failed");
		return nullptr;
	}
	FILE* stream = std::fopen(path.c_str(), "rb");
	if (!stream) {
		complain(path, "fopen failed");
		return nullptr;
	}
	auto file = std::make_unique<MibFile>();
	uint64_t wanted = uint64_t(info.st_size) + kSlack;
	try {
		if (wanted > 0xffffffffu)
			throw std::bad_alloc();
		file->bytes.assign(wanted, '\0');
	} catch (const std::bad_alloc&) {
		std::fclose(stream);
		complain(path, "alloc " + std::to_string(uint32_t(wanted)) + " failed");
		return nullptr;
	}
	file->size = uint32_t(info.st_size);
	if (std::fread(file->bytes.data(), 1, file->size, stream) != file->size) {
		std::fclose(stream);
		complain(path, "read failed");
		return nullptr;
	}
	std::fclose(stream);
	return file;
}

int mfgetc(MibFile& file)
{
	if (file.position >= file.size)
		return -1;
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
