// An input stream over a package file: checks the file header, steps from part
// to part through a filter of wanted types, and reads the current part's data
// with the ordinary stream calls (they end at the end of the part).
#pragma once

#include "archive/package_part_buf.h"

#include <istream>
#include <vector>

namespace zt {

class PackageReader : public std::istream {
public:
	// Reads the 8-byte file header from `source`. A short file or a magic that
	// is neither package magic leaves the reader bad: nextPart gives -1. With
	// `hashing`, every byte after the file header feeds the digests that
	// verifySignature checks; with a `tee`, every byte read from the source
	// (file header included) is copied to it. Neither is owned.
	PackageReader(std::istream& source, bool hashing, std::streambuf* tee = nullptr);

	// The part types nextPart stops at; fill before the first nextPart. An
	// empty filter accepts no part.
	std::vector<uint32_t>& wantedParts() { return wanted_; }

	// Moves to the next part whose type is wanted, passing over the others
	// (hashed and copied all the same); its type, or -1 when the reader is
	// failed or the file has no further part (the reader is then failed and
	// at its end). Clears the end state left by reading a part to its end.
	int nextPart();

	// Reads and checks the signature part the reader stands on; one of
	// SignatureCheck (0 without hashing).
	int verifySignature() { return parts_.verifySignature(); }

	// Copies the first 20 bytes of a finished, not yet taken digest.
	bool takeDigest(uint8_t* out) { return parts_.takeDigest(out); }

	int partType() const { return type_; }                       // -1 before the first part and at the end
	uint32_t partLength() const { return parts_.partLength(); }  // bytes
	uint64_t partOffset() const { return parts_.partOffset(); }  // file offset of the part's data
	uint32_t magic() const { return magic_; }
	uint64_t totalLength() const { return totalLength_; }  // the header's length + 8
	bool isAlternate() const;

private:
	PackagePartStreamBuf parts_;
	std::vector<uint32_t> wanted_;
	int type_ = -1;
	uint32_t magic_ = 0;
	uint64_t totalLength_ = 0;
};

}  // namespace zt
