// A MIB file read whole into memory and handed out byte by byte, for MIB
// parsing that reads character by character. Failures are written to the
// log with the path, and give no file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MibFile {
	uint32_t size = 0;        // bytes of the file
	uint32_t position = 0;    // the next byte to hand out
	std::vector<char> bytes;  // size + 8 bytes, the tail zero
};

// The whole file at path; none (and a "mfopen <path>: ..." log line) when
// it cannot be stat'ed, is no regular file, or cannot be opened, held or
// read. Nothing but a regular file is opened.
std::unique_ptr<MibFile> mfopen(const std::string& path);
// The next byte as 0 to 255; -1 at the end.
int mfgetc(MibFile& file);

// One descriptor a MIB module imports, and the module it names.
struct MibImport {
	std::string module;
	std::string label;
	friend bool operator==(const MibImport&, const MibImport&) = default;
};
// The IMPORTS clause of a module's text: "a, b FROM M1 c FROM M2;" gives
// {M1 a}, {M1 b}, {M2 c}. Comments ("--" to the end of the line or to the
// next "--") are skipped; no clause gives none.
std::vector<MibImport> readMibImports(const std::string& text);
