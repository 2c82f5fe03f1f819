// The 512-byte header blocks of backup archives: old-style tar headers (no
// "ustar" magic) with modes for the owner alone and owner root, GNU long-name
// entries for long names and GNU base-256 sizes for large files. Read back
// too: POSIX ustar headers with their name prefix, and the records of POSIX
// extended (pax) headers, which other tars write for long names. Blocks and
// records only; no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr size_t kTarBlockSize = 512;            // bytes
constexpr size_t kTarNameWidth = 100;            // bytes of the name field
constexpr uint64_t kTarMaxLongName = 64 * 1024;  // bytes; longer long-name and pax entries are refused

// Type flags.
constexpr char kTarFile = '0';
constexpr char kTarDirectory = '5';
constexpr char kTarLongName = 'L';   // GNU: the data is the next entry's name
constexpr char kTarPaxHeader = 'x';  // POSIX: records for the next entry
constexpr char kTarPaxGlobal = 'g';  // POSIX: records for every later entry
constexpr const char* kTarLongNameEntry = "././@LongLink";

using TarBlock = std::array<char, kTarBlockSize>;

struct TarHeader {
	// Up to the first zero byte of the name field; in a POSIX ustar header
	// after its prefix field and a "/" when the prefix is not empty.
	std::string name;
	std::string linkName;  // of a link: what it points to
	char type = kTarFile;
	uint64_t size = 0;  // bytes of data that follow

	// Old tars mark regular files with a zero byte, some with '7' (contiguous).
	bool isFile() const { return type == kTarFile || type == '\0' || type == '7'; }
	bool isDirectory() const { return type == kTarDirectory; }
};

// One header block: the name ('\' written as '/', cut to 99 bytes), mode
// 0700 for a directory and 0600 for anything else, owner and group 0, size, mtime (seconds since 1970), type flag,
// and the checksum over signed bytes.
TarBlock tarHeaderBlock(const std::string& name, char type, uint64_t size, uint64_t mtime);

enum class TarHeaderStatus {
	valid,
	zero,         // an all-zero block: end marker or padding
	badChecksum,  // neither the signed nor the unsigned byte sum matches
	badSize,
};

// Reads a header block. Either checksum form is accepted: ours and old
// tars sum signed bytes, POSIX tars unsigned ones.
TarHeaderStatus parseTarHeader(const TarBlock& block, TarHeader& header);

// What the records of a pax header say about the entry: a "path" or
// "linkpath" record with an empty value takes back an earlier one. Other
// keywords (times, owners, sizes) are not read.
struct PaxFields {
	std::optional<std::string> path;
	std::optional<std::string> linkPath;
};

// Reads the records of a pax header's data ("<length> <keyword>=<value>\n",
// the length counting the whole record in decimal) into fields: "" when they
// all read, else what is wrong with the first that does not. A path holding a
// zero byte is refused: no file name can hold one.
std::string readPaxRecords(std::string_view data, PaxFields& fields);

// Number fields: octal digits ended by a zero byte or space, or GNU base-256
// (first byte 0x80) where octal runs out of digits. False when the text is
// neither or the value does not fit.
bool writeTarNumber(char* field, size_t width, uint64_t value);
bool readTarNumber(const char* field, size_t width, uint64_t& value);

// Blocks needed for size bytes of data.
inline uint64_t tarBlocks(uint64_t size) { return size / kTarBlockSize + (size % kTarBlockSize != 0); }

// The progress text for done out of total: "%u%% complete", at most 100 %
// and 100 % when total is 0.
std::string tarProgressText(uint64_t done, uint64_t total);
