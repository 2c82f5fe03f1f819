// Reading, hashing and teeing the parts of a package file.
#include "archive/package_part_buf.h"

#include "archive/package_format.h"
#include "platform/cipherkit/build_keys.h"
#include "platform/cipherkit/curve25519.h"
#include "platform/cipherkit/eddsa.h"

#include <algorithm>

namespace zt {

namespace {

constexpr size_t kDiscardChunk = 16384;  // bytes read per step when data must be seen

const std::streambuf::pos_type kSeekFailed = std::streambuf::pos_type(std::streambuf::off_type(-1));

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t loadLittle32(const uint8_t* p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

PackagePartStreamBuf::PackagePartStreamBuf(std::streambuf* source, bool hashing, std::streambuf* tee)
	: source_(source), tee_(tee), hashing_(hashing)
{
}

// The common path for block reads: takes bytes from the source, then copies and hashes only those
// not seen before. The first reread_ bytes were put back earlier and are left out. With reread_ 3
// and 10 bytes read, the tee and the digest get the last 7. Callers lower remaining_ themselves by
// the count returned.
std::streamsize PackagePartStreamBuf::readRaw(char* to, std::streamsize count, bool hash)
{
	std::streamsize got = source_->sgetn(to, count);
	if (got <= 0)
		return 0;
	if (uint64_t(reread_) >= uint64_t(got)) {  // got > 0; streamsize is 32 bits on the device
		reread_ -= uint32_t(got);
		return got;
	}
	const char* fresh = to + reread_;
	std::streamsize freshCount = got - reread_;
	reread_ = 0;
	if (tee_)
		tee_->sputn(fresh, freshCount);
	if (hashing_ && hash)
		current_->update(fresh, size_t(freshCount));
	return got;
}

// Reads in chunks through readRaw so that the tee and the digest see the skipped bytes. A short
// read means the source ended inside the part; remaining_ then still counts the bytes that never
// came.
bool PackagePartStreamBuf::discard(uint64_t count)
{
	char chunk[kDiscardChunk];
	while (count > 0) {
		std::streamsize want = std::streamsize(std::min<uint64_t>(count, sizeof chunk));
		std::streamsize got = readRaw(chunk, want, true);
		remaining_ -= uint32_t(got);
		count -= uint64_t(got);
		if (got < want)
			return false;
	}
	return true;
}

void PackagePartStreamBuf::finishDigest()
{
	// A SHA-1 digest fills only 20 of the 32 bytes; the rest must be zeros,
	// not whatever an earlier digest left there, since the Ed25519 check
	// signs all 32.
	digest_.fill(0);
	current_->finish(digest_.data());
	// True means that a finished digest is waiting; takeDigest sets it back to false, so each
	// digest is handed out once.
	digestTaken_ = true;
}

bool PackagePartStreamBuf::readFileHeader(uint8_t* header)
{
	std::streamsize got = source_->sgetn(reinterpret_cast<char*>(header), kPackageFileHeaderSize);
	if (got > 0 && tee_)
		tee_->sputn(reinterpret_cast<char*>(header), got);
	if (got != std::streamsize(kPackageFileHeaderSize))
		return false;
	position_ = kPackageFileHeaderSize;
	return true;
}

int PackagePartStreamBuf::nextPart()
{
	if (remaining_ > 0) {
		bool skipped = false;
		// Seeking is allowed only when neither digest nor tee needs the bytes. A source that
		// cannot seek falls through to discard.
		if (!hashing_ && !tee_ &&
			source_->pubseekoff(remaining_, std::ios_base::cur, std::ios_base::in) != kSeekFailed) {
			remaining_ = 0;
			skipped = true;
		}
		if (!skipped && !discard(remaining_))
			return -1;
	}
	// Moves from the old part's data to its end; the header size is added below. After the file
	// header position_ is 8, so the first part's data starts at 14; if that is 20 bytes long, the
	// next part's data starts at 34 + 6 = 40.
	position_ += length_;
	length_ = 0;

	uint8_t header[kPackagePartHeaderSize];
	std::streamsize got = source_->sgetn(reinterpret_cast<char*>(header), sizeof header);
	if (got < std::streamsize(sizeof header)) {
		// The end of the file closes the last digest, which no further package header would do, so
		// takeDigest can still fetch it.
		finishDigest();
		return -1;
	}
	if (tee_)
		tee_->sputn(reinterpret_cast<char*>(header), sizeof header);
	uint16_t type = uint16_t(header[0] | header[1] << 8);
	if (hashing_) {
		// Both cases must come before the update: a SHA-256 switch part has its own header hashed
		// by the new digest, and a package header first closes the previous digest, so that its
		// own header opens the next one.
		if (type == kPartSha256)
			current_ = &sha256_;
		else if (type == kPartPackageHeader)
			finishDigest();
		current_->update(header, sizeof header);
	}
	position_ += sizeof header;
	length_ = remaining_ = loadLittle32(header + 2);
	return type;
}

// The digest is finished before the signature is read. It therefore covers the signature part's
// 6-byte header, which nextPart hashed, but not the signature bytes. The caller must be standing
// at the start of that part's data.
int PackagePartStreamBuf::verifySignature()
{
	if (!hashing_)
		return kSignatureNone;
	finishDigest();
	// Picks the largest form that fits: 132 or more bytes left read as 132, 68 to 131 as 68, and
	// fewer hold no signature.
	size_t size = remaining_ >= kEdDsaSignaturePartSize ? kEdDsaSignaturePartSize
		: remaining_ >= kCurveSignaturePartSize         ? kCurveSignaturePartSize
														: 0;
	if (size == 0)
		return kSignatureNone;
	uint8_t signature[kEdDsaSignaturePartSize];
	// Passing false keeps the signature out of the digest; the tee still receives it.
	std::streamsize got = readRaw(reinterpret_cast<char*>(signature), std::streamsize(size), false);
	remaining_ -= uint32_t(got);
	if (got < std::streamsize(size))
		return kSignatureNone;

	cipherkit::Bytes bytes(signature, size);
	if (size == kEdDsaSignaturePartSize &&
		cipherkit::eddsa::verify(cipherkit::packageEdDsaKey(), digest_, bytes.subspan(kCurveSignaturePartSize)))
		return kSignatureEdDsa;
	if (cipherkit::curve25519::verifySignature(cipherkit::packageCurveKey(),
			cipherkit::Bytes(digest_).first(cipherkit::curve25519::kDigestSize), bytes.first(kCurveSignaturePartSize)))
		return kSignatureCurve;
	return kSignatureNone;
}

bool PackagePartStreamBuf::takeDigest(uint8_t* out)
{
	if (!digestTaken_)
		return false;
	std::copy_n(digest_.begin(), cipherkit::Sha1::kSize, out);
	digestTaken_ = false;
	return true;
}

std::streamsize PackagePartStreamBuf::xsgetn(char_type* to, std::streamsize count)
{
	// Compared in 64 bits: a part's length past 2^31 is no streamsize on the device.
	std::streamsize want = count <= 0 ? 0 : std::streamsize(std::min<uint64_t>(uint64_t(count), remaining_));
	if (want <= 0)
		return 0;
	std::streamsize got = readRaw(to, want, true);
	remaining_ -= uint32_t(got);
	return got;
}

std::streamsize PackagePartStreamBuf::showmanyc()
{
	std::streamsize available = source_->in_avail();
	if (available < 0)
		return available;
	return std::streamsize(std::min<uint64_t>(uint64_t(available), remaining_));
}

// Only peeks: nothing is consumed, so nothing is counted, hashed or copied here. As this buffer
// sets up no get area, each single-character read comes through underflow or uflow.
PackagePartStreamBuf::int_type PackagePartStreamBuf::underflow()
{
	if (remaining_ == 0)
		return traits_type::eof();
	return source_->sgetc();
}

PackagePartStreamBuf::int_type PackagePartStreamBuf::uflow()
{
	if (remaining_ == 0)
		return traits_type::eof();
	--remaining_;
	int_type c = source_->sbumpc();
	if (traits_type::eq_int_type(c, traits_type::eof()))
		return c;
	// A byte that had been put back was hashed and copied on its first reading.
	if (reread_ > 0) {
		--reread_;
		return c;
	}
	char byte = traits_type::to_char_type(c);
	if (tee_)
		tee_->sputc(byte);
	if (hashing_)
		current_->update(&byte, 1);
	return c;
}

// Steps the source back by one byte, never past the start of the part's data. Whether it works
// depends on the put-back room of the source.
PackagePartStreamBuf::int_type PackagePartStreamBuf::pbackfail(int_type c)
{
	if (remaining_ >= length_)
		return traits_type::eof();  // nothing of the part read yet
	int_type back = traits_type::eq_int_type(c, traits_type::eof()) ? source_->sungetc()
																	: source_->sputbackc(traits_type::to_char_type(c));
	if (traits_type::eq_int_type(back, traits_type::eof()))
		return back;
	// Counted only when someone has already seen the byte; a plain reader may see it twice without
	// harm.
	if (hashing_ || tee_)
		++reread_;
	++remaining_;
	return back;
}

// Turns the offset into a position within the part and leaves the range check to seekpos. From the
// end, offset 10 in a part of 100 bytes gives position 90.
PackagePartStreamBuf::pos_type PackagePartStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
	std::ios_base::openmode which)
{
	off_type target = offset;
	bool overflow = false;
	if (direction == std::ios_base::cur)
		overflow = __builtin_add_overflow(offset, off_type(partRead()), &target);
	else if (direction == std::ios_base::end)
		overflow = __builtin_sub_overflow(off_type(length_), offset, &target);
	if (overflow)
		return kSeekFailed;
	return seekpos(pos_type(target), which);
}

PackagePartStreamBuf::pos_type PackagePartStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
	off_type target = off_type(position);
	if (!(which & std::ios_base::in) || target < 0 || target > off_type(length_))
		return kSeekFailed;
	uint32_t newRemaining = length_ - uint32_t(target);
	// Asking for the current position ends here, so telling the position works even while hashing,
	// without touching the source.
	if (newRemaining == remaining_)
		return position;
	// The distance is relative to the source's own position, so the source need not start at the
	// beginning of its file.
	off_type step = target - off_type(partRead());
	if (!hashing_ && !tee_ && source_->pubseekoff(step, std::ios_base::cur, std::ios_base::in) != kSeekFailed) {
		remaining_ = newRemaining;
		return position;
	}
	// Whatever must see the bytes sees them by reading, so only forward.
	if (step < 0 || !discard(uint64_t(step)))
		return kSeekFailed;
	remaining_ = newRemaining;
	return position;
}

}  // namespace zt
