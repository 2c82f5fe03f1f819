// The decompressing side of the zlib streams: InflateStreamBuf and izstream.
#include "archive/gzip_stream.h"

#include <algorithm>

InflateStreamBuf::InflateStreamBuf(std::streambuf* source, ZFraming framing) : source_(source)
{
	ready_ = inflateInit2(&zs_, zlibWindowBits(framing)) == Z_OK;
	if (!ready_)
		fail("inflate init failed");
	setg(get_ + 1, get_ + 1, get_ + 1);
}

InflateStreamBuf::~InflateStreamBuf()
{
	if (ready_)
		inflateEnd(&zs_);
}

void InflateStreamBuf::fail(const std::string& reason)
{
	if (error_.empty())
		error_ = reason;
}

InflateStreamBuf::int_type InflateStreamBuf::underflow()
{
	if (gptr() < egptr())
		return traits_type::to_int_type(*gptr());
	// Keep the last byte read, so that one character can be put back across
	// the refill.
	bool keep = gptr() > eback();
	if (keep)
		get_[0] = gptr()[-1];
	while (ready_ && !ended_ && error_.empty()) {
		if (zs_.avail_in == 0 && !sourceEnded_) {
			std::streamsize n = source_ ? source_->sgetn(in_, sizeof in_) : 0;
			if (n <= 0) {
				sourceEnded_ = true;
			} else {
				sourceBytes_ += uint64_t(n);
				zs_.next_in = reinterpret_cast<Bytef*>(in_);
				zs_.avail_in = uInt(n);
			}
		}
		zs_.next_out = reinterpret_cast<Bytef*>(get_ + 1);
		zs_.avail_out = kBufferSize;
		int rc = inflate(&zs_, Z_NO_FLUSH);
		size_t produced = kBufferSize - zs_.avail_out;
		if (rc == Z_STREAM_END)
			ended_ = true;
		else if (rc != Z_OK && rc != Z_BUF_ERROR)
			fail(zs_.msg ? zs_.msg : "damaged compressed data");
		else if (produced == 0 && zs_.avail_in == 0 && sourceEnded_)
			// A whole stream ends with its end marker (and trailer); a
			// source that stops before it holds a cut-off copy.
			fail("compressed data ends early");
		if (produced > 0) {
			total_ += produced;
			setg(keep ? get_ : get_ + 1, get_ + 1, get_ + 1 + produced);
			return traits_type::to_int_type(get_[1]);
		}
	}
	setg(keep ? get_ : get_ + 1, get_ + 1, get_ + 1);
	return traits_type::eof();
}

bool InflateStreamBuf::skip(uint64_t count)
{
	char discard[1024];
	while (count > 0) {
		std::streamsize piece = std::streamsize(std::min<uint64_t>(count, sizeof discard));
		if (xsgetn(discard, piece) != piece)
			return false;
		count -= uint64_t(piece);
	}
	return true;
}

InflateStreamBuf::pos_type InflateStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
	std::ios_base::openmode /*which*/)
{
	// The position is the count of bytes handed out so far.
	uint64_t position = total_ - uint64_t(egptr() - gptr());
	uint64_t target;
	if (direction == std::ios_base::cur && offset >= 0)
		target = position + uint64_t(offset);
	else if (direction == std::ios_base::beg && offset >= 0 && uint64_t(offset) >= position)
		target = uint64_t(offset);
	else
		return pos_type(off_type(-1));
	if (!skip(target - position))
		return pos_type(off_type(-1));
	return pos_type(off_type(target));
}

InflateStreamBuf::pos_type InflateStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
	return seekoff(off_type(position), std::ios_base::beg, which);
}

izstream::izstream(std::istream& source, ZFraming framing) : std::istream(nullptr), buffer_(source.rdbuf(), framing)
{
	rdbuf(&buffer_);
}

izstream::~izstream() = default;
