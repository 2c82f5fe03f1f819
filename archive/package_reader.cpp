// The package reader's file header check and part filter.
#include "archive/package_reader.h"

#include "archive/package_format.h"

#include <algorithm>

namespace zt {

// The base starts with a null buffer because parts_ is not yet constructed. Setting the real
// buffer clears the bad state this caused, so it must come before any setstate below.
PackageReader::PackageReader(std::istream& source, bool hashing, std::streambuf* tee)
	: std::istream(nullptr), parts_(source.rdbuf(), hashing, tee)
{
	rdbuf(&parts_);
	uint8_t header[kPackageFileHeaderSize];
	if (!source.rdbuf() || !parts_.readFileHeader(header)) {
		setstate(std::ios_base::badbit);
		return;
	}
	magic_ = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
	uint32_t length = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
		uint32_t(header[7]) << 24;
	// Added in 64 bits, so a length close to 2^32 does not wrap.
	totalLength_ = uint64_t(length) + kPackageFileHeaderSize;
	if (magic_ != kPackageMagic && magic_ != kPackageAlternateMagic)
		setstate(std::ios_base::badbit);
}

bool PackageReader::isAlternate() const { return magic_ == kPackageAlternateMagic; }

int PackageReader::nextPart()
{
	// Reading beyond a part's end sets the fail state as well as the end state; the caller must
	// clear it first, or the reader stops here.
	if (fail()) {
		type_ = -1;
		return -1;
	}
	clear(rdstate() & ~std::ios_base::eofbit);
	for (;;) {
		int type = parts_.nextPart();
		if (type < 0) {
			type_ = -1;
			setstate(std::ios_base::eofbit | std::ios_base::failbit);
			return -1;
		}
		// An unwanted part needs no skipping here: the next parts_.nextPart passes over its data.
		if (std::find(wanted_.begin(), wanted_.end(), uint32_t(type)) != wanted_.end()) {
			type_ = type;
			return type;
		}
	}
}

}  // namespace zt
