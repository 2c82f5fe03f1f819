// Compressed streams over zlib: `ozstream` compresses what is written into it
// to another stream, `izstream` hands out what it decompresses from another.
// Used for backup archives and package contents; no file handling of its own.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

// How the deflate data is framed.
enum class ZFraming {
	gzip,  // gzip member: header, deflate data, CRC-32 and length trailer
	zlib,  // zlib header and Adler-32 trailer
	raw,   // deflate data alone
};

// zlib's window bits for a framing: 15 is a 32 KiB window, +16 asks for gzip
// framing (and nothing else when reading), a negative value for none.
inline int zlibWindowBits(ZFraming framing)
{
	return framing == ZFraming::gzip ? MAX_WBITS + 16 : framing == ZFraming::zlib ? MAX_WBITS : -MAX_WBITS;
}

// Compresses everything written into it and passes the compressed bytes to a
// destination buffer (not owned). Nothing is compressed before the put area
// is full, the buffer is synced or closed; sync does not force zlib to emit
// what it holds back, only close ends the stream.
class DeflateStreamBuf : public std::streambuf {
public:
	static constexpr size_t kBufferSize = 4096;  // bytes; the put area is one less

	// gzip: default level, 32 KiB window; zlib: level 0 (stored blocks).
	DeflateStreamBuf(std::streambuf* destination, ZFraming framing);
	~DeflateStreamBuf() override;  // closes the stream when not yet done
	DeflateStreamBuf(const DeflateStreamBuf&) = delete;
	DeflateStreamBuf& operator=(const DeflateStreamBuf&) = delete;

	// Compresses what is pending and ends the stream (trailer included).
	// False when already closed, when the destination refused bytes (the
	// stream then stays open) or when zlib could not end the stream.
	bool close();
	bool closed() const { return closed_; }

protected:
	int sync() override;
	int_type overflow(int_type c) override;

private:
	bool flushPending();
	bool put(const char* bytes, size_t count);

	char buffer_[kBufferSize];
	z_stream zs_{};
	std::streambuf* destination_;
	bool ready_ = false;  // zlib initialised
	bool closed_ = false;
};

// Decompresses bytes pulled from a source buffer (not owned). Reading ends at
// the end of the compressed stream, at an error, or when the source ends
// before the stream does; only the first is a clean end (ended()). With gzip
// framing zlib checks the header and the trailer's CRC-32 and length; bytes
// after the end of the stream are left unread.
class InflateStreamBuf : public std::streambuf {
public:
	static constexpr size_t kBufferSize = 4096;  // bytes, on each side

	InflateStreamBuf(std::streambuf* source, ZFraming framing);
	~InflateStreamBuf() override;
	InflateStreamBuf(const InflateStreamBuf&) = delete;
	InflateStreamBuf& operator=(const InflateStreamBuf&) = delete;

	// True once the compressed stream has ended with its trailer checked.
	bool ended() const { return ended_; }
	// Why reading stopped short ("" while all is well and at a clean end).
	const std::string& error() const { return error_; }
	// Decompressed bytes produced so far (including those not yet read).
	uint64_t total() const { return total_; }
	// Compressed bytes taken from the source so far.
	uint64_t sourceBytes() const { return sourceBytes_; }

protected:
	int_type underflow() override;
	// Forward only, by reading and discarding; -1 when that is not possible.
	pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
	pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
	bool skip(uint64_t count);
	void fail(const std::string& reason);

	char get_[1 + kBufferSize];  // one byte of put-back space, then the data
	char in_[kBufferSize];
	z_stream zs_{};
	std::streambuf* source_;
	uint64_t total_ = 0;
	uint64_t sourceBytes_ = 0;
	bool ready_ = false;        // zlib initialised
	bool sourceEnded_ = false;  // the source gave nothing on its last read
	bool ended_ = false;
	std::string error_;
};

// An output stream that compresses into another stream's buffer. The other
// stream must outlive this one; deleting this one ends the compressed data.
class ozstream : public std::ostream {
public:
	explicit ozstream(std::ostream& destination, ZFraming framing = ZFraming::gzip);
	~ozstream() override;

	bool close() { return buffer_.close(); }

private:
	DeflateStreamBuf buffer_;
};

// An input stream that decompresses from another stream's buffer, which must
// outlive this one.
class izstream : public std::istream {
public:
	explicit izstream(std::istream& source, ZFraming framing = ZFraming::gzip);
	~izstream() override;

	bool ended() const { return buffer_.ended(); }
	const std::string& error() const { return buffer_.error(); }
	uint64_t sourceBytes() const { return buffer_.sourceBytes(); }

private:
	InflateStreamBuf buffer_;
};
