// A stream buffer that shows one part of a package file at a time, keeps the
// running digest of everything it reads (SHA-1, SHA-256 after a switch part),
// optionally copies every byte it reads to a second buffer, and checks the
// signature part. It has no buffer of its own: it reads through the source's.
#pragma once

#include "platform/cipherkit/digest.h"

#include <array>
#include <cstdint>
#include <streambuf>

namespace zt {

class PackagePartStreamBuf : public std::streambuf {
public:
	// Neither buffer is owned. `tee` may be null.
	PackagePartStreamBuf(std::streambuf* source, bool hashing, std::streambuf* tee);

	// Reads the 8-byte file header into `header`: copied to the tee, never
	// hashed. False when the source ends first.
	bool readFileHeader(uint8_t* header);

	// Passes over what is left of the current part and reads the next part
	// header; its type, or -1 at the end of the file (fewer than 6 bytes left,
	// or a part whose data ends early). Unread data is hashed and copied when
	// hashing or teeing, else skipped by seeking the source.
	int nextPart();

	// Checks the signature part the buffer stands on against the digest of
	// everything since the last package header; one of SignatureCheck.
	int verifySignature();

	// The first 20 bytes of a digest finished and not yet taken.
	bool takeDigest(uint8_t* out);

	uint64_t partOffset() const { return position_; }  // file offset of the data
	uint32_t partLength() const { return length_; }    // bytes

protected:
	// Positions count bytes from the start of the current part's data. An
	// offset from the end counts back from the end (length - offset).
	pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
	pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
	std::streamsize showmanyc() override;
	std::streamsize xsgetn(char_type* to, std::streamsize count) override;
	int_type underflow() override;
	int_type uflow() override;
	int_type pbackfail(int_type c) override;

private:
	std::streamsize readRaw(char* to, std::streamsize count, bool hash);
	bool discard(uint64_t count);  // reads, hashes and copies; lowers remaining_
	void finishDigest();
	uint32_t partRead() const { return length_ - remaining_; }

	std::streambuf* source_;
	std::streambuf* tee_;
	cipherkit::Sha1 sha1_;
	cipherkit::Sha256 sha256_;
	cipherkit::Hash* current_ = &sha1_;
	bool hashing_;
	bool digestTaken_ = false;
	uint64_t position_ = 0;             // file offset of the current part's data
	uint32_t length_ = 0;               // bytes of the current part's data
	uint32_t remaining_ = 0;            // bytes of it not yet read
	uint32_t reread_ = 0;               // bytes put back: read again, they are not hashed or copied twice
	std::array<uint8_t, 32> digest_{};  // a SHA-1 digest fills the first 20
};

}  // namespace zt
