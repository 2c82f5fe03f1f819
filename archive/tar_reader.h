// Reads the entries of a tar archive from a source of decompressed bytes:
// headers, GNU long names, POSIX extended (pax) headers and data, skipping
// zero blocks and the data of entries the caller does not read. Touches no
// files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/tar_format.h"

// Fills bytes with up to count bytes: the number read, fewer only at the end
// of the data, 0 at the end, -1 when there is no data at all.
using TarSource = std::function<long(char* bytes, size_t count)>;

class TarReader {
public:
	explicit TarReader(TarSource source) : source_(std::move(source)) {}

	// The next entry of any type. Long-name entries and pax headers are taken
	// in: their name or path becomes the entry's (a pax path before a long
	// name), and a pax linkpath its link name. A global pax header that names
	// a path, for every later entry, is refused. False at the end of the
	// data, or on a fault: then error() says which.
	bool next(TarHeader& entry);
	// The next piece of the current entry's data, read as a whole block: its
	// length (512, less for the last piece), 0 when the data is done, -1 when
	// the block could not be read whole ("read failed").
	long readData(TarBlock& block);

	const std::string& error() const { return error_; }
	// Bytes of the archive read so far, whole blocks: the headers of every
	// entry (those taken in too), their data read or skipped, zero blocks.
	uint64_t consumed() const { return consumed_; }

private:
	long readBlock(TarBlock& block);
	bool fail(const std::string& reason);
	// The data of a long-name entry or pax header, of at most kTarMaxLongName
	// bytes; false on a fault.
	bool readMetadata(const TarHeader& entry, const char* what, std::string& data);
	bool takePaxHeader(const TarHeader& entry);

	TarSource source_;
	uint64_t remaining_ = 0;  // bytes of the current entry's data not yet read
	uint64_t consumed_ = 0;
	std::string longName_;  // from a long-name entry, for the next header
	bool haveLongName_ = false;
	PaxFields pax_;  // from the pax headers before the next header
	std::string error_;
};

// The parts of an entry name below the directory it is extracted into, "."
// and empty parts dropped: "" when the name is safe, else why it is refused
// (an absolute name, a ".." part). parts is empty for the directory itself.
std::string splitTarEntryName(const std::string& name, std::vector<std::string>& parts);
