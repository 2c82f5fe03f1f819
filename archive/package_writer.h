// Writes the framing of a package file: the file header and the parts, each
// begun and ended around the data the caller writes into the stream.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace zt {

class PackageWriter : public std::ofstream {
public:
	// Creates or truncates `path`. `alternate` picks the magic of packages
	// that the installer keeps out of its package database.
	explicit PackageWriter(const std::string& path, bool alternate = false);
	~PackageWriter() override;  // writes the file header when still open

	// One part at a time: beginPart leaves room for the part header, the
	// caller writes the data, endPart fills the header in.
	void beginPart(uint16_t type);
	void endPart();
	// beginPart, the data, endPart.
	void writePart(uint16_t type, std::string_view data);

	// Writes magic and length at the front; the length covers everything
	// after the 8 header bytes.
	void writeFileHeader();
	// The file header, then closes the file.
	void close();

private:
	void writeAt(std::streamoff offset, const uint8_t* bytes, size_t size);

	uint32_t magic_;
	uint16_t type_ = 0;
	std::streamoff headerOffset_ = 0;  // of the current part's header; 0 before the first part
};

}  // namespace zt
