// Archive entries come from files users upload: any bytes must read as
// entries or stop with an error, never crash, and no accepted entry name may
// lead out of the directory it is extracted into, whether it came from the
// header, a long-name entry or a pax header. The pax records are also read
// from the bytes on their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/tar_reader.h"

namespace {

void checkName(const std::string& name)
{
	std::vector<std::string> parts;
	if (!splitTarEntryName(name, parts).empty())
		return;
	for (const std::string& part : parts)
		if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos)
			std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	size_t at = 0;
	TarReader reader([&](char* out, size_t count) {
		size_t n = std::min(count, size - at);
		if (n > 0)
			std::memcpy(out, data + at, n);
		at += n;
		return long(n);
	});
	TarHeader entry;
	bool readNext = false;
	while (reader.next(entry)) {
		checkName(entry.name);
		if (entry.name.find('\0') != std::string::npos)
			std::abort();
		// Every other file's data is read, the rest skipped by next().
		readNext = !readNext;
		TarBlock block;
		long n = 0;
		while (readNext && (n = reader.readData(block)) > 0)
			if (n > long(kTarBlockSize))
				std::abort();
	}
	checkName(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 256)));

	PaxFields fields;
	if (readPaxRecords(std::string_view(reinterpret_cast<const char*>(data), size), fields).empty()) {
		for (const std::optional<std::string>& field : {fields.path, fields.linkPath})
			if (field && (field->empty() || field->find('\0') != std::string::npos))
				std::abort();
	}
	return 0;
}
