// Package framing written in place: headers are filled in once their lengths
// are known.
#include "archive/package_writer.h"

#include "archive/package_format.h"

#include <limits>

namespace zt {

namespace {

// Lowest byte first: 0x0102 with size 2 is stored as 02 01.
void storeLittle(uint8_t* to, uint64_t value, size_t size)
{
	for (size_t i = 0; i < size; ++i)
		to[i] = uint8_t(value >> (8 * i));
}

}  // namespace

PackageWriter::PackageWriter(const std::string& path, bool alternate)
	: std::ofstream(path, std::ios_base::binary | std::ios_base::trunc),
	  magic_(alternate ? kPackageAlternateMagic : kPackageMagic)
{
}

// After close the file is no longer open, so the header is not written twice.
PackageWriter::~PackageWriter()
{
	if (is_open())
		writeFileHeader();
}

// Overwrites bytes already written, then returns to the previous position so that later writes
// carry on from there.
void PackageWriter::writeAt(std::streamoff offset, const uint8_t* bytes, size_t size)
{
	std::streamoff end = tellp();
	seekp(offset);
	write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
	seekp(end);
}

void PackageWriter::beginPart(uint16_t type)
{
	if (fail())
		return;
	// Leaves the first 8 bytes for the file header, which writeFileHeader fills in last. Real part
	// headers therefore start at 8 or later, and a headerOffset_ of 0 can mean that no part was
	// begun.
	if (headerOffset_ == 0 && tellp() < std::streamoff(kPackageFileHeaderSize))
		seekp(kPackageFileHeaderSize);
	type_ = type;
	headerOffset_ = tellp();
	const char room[kPackagePartHeaderSize] = {};
	write(room, sizeof room);
}

void PackageWriter::endPart()
{
	if (fail() || headerOffset_ == 0)
		return;
	// Everything since the part header, less the header itself: begun at 8 with 10 bytes of data,
	// the position is 24 and the length 24 - 8 - 6 = 10. The position must be at the end of the
	// data.
	uint64_t length = uint64_t(std::streamoff(tellp()) - headerOffset_) - kPackagePartHeaderSize;
	if (length > std::numeric_limits<uint32_t>::max()) {
		setstate(std::ios_base::failbit);  // the part format has 32 bits for it
		return;
	}
	uint8_t header[kPackagePartHeaderSize];
	storeLittle(header, type_, 2);
	storeLittle(header + 2, length, 4);
	writeAt(headerOffset_, header, sizeof header);
}

void PackageWriter::writePart(uint16_t type, std::string_view data)
{
	beginPart(type);
	write(data.data(), std::streamsize(data.size()));
	endPart();
}

void PackageWriter::writeFileHeader()
{
	if (fail())
		return;
	// A package without parts is the header alone: its length is 0, not
	// the current offset minus 8.
	if (tellp() < std::streamoff(kPackageFileHeaderSize))
		seekp(kPackageFileHeaderSize);
	// Counts part headers and data but not these 8 bytes; that one part of 10 bytes gives 24 - 8 =
	// 16.
	uint64_t length = uint64_t(std::streamoff(tellp())) - kPackageFileHeaderSize;
	if (length > std::numeric_limits<uint32_t>::max()) {
		setstate(std::ios_base::failbit);
		return;
	}
	uint8_t header[kPackageFileHeaderSize];
	storeLittle(header, magic_, 4);
	storeLittle(header + 4, length, 4);
	writeAt(0, header, sizeof header);
}

void PackageWriter::close()
{
	// Must come first, as the header can only be filled in while the file is open. In a failed
	// state it writes nothing, and the file is closed all the same.
	writeFileHeader();
	std::ofstream::close();
}

}  // namespace zt
