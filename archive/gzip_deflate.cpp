// The compressing side of the zlib streams: DeflateStreamBuf and ozstream.
#include "archive/gzip_stream.h"

namespace {

constexpr int kMemoryLevel = 8;

}  // namespace

DeflateStreamBuf::DeflateStreamBuf(std::streambuf* destination, ZFraming framing) : destination_(destination)
{
	// The zlib form stores its data uncompressed (level 0).
	int level = framing == ZFraming::zlib ? Z_NO_COMPRESSION : Z_DEFAULT_COMPRESSION;
	ready_ = deflateInit2(&zs_, level, Z_DEFLATED, zlibWindowBits(framing), kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
	// The last byte stays free for the character handed to overflow.
	setp(buffer_, buffer_ + kBufferSize - 1);
}

DeflateStreamBuf::~DeflateStreamBuf()
{
	if (!closed_)
		close();
	if (ready_)
		deflateEnd(&zs_);
}

bool DeflateStreamBuf::put(const char* bytes, size_t count)
{
	return count == 0 || (destination_ && destination_->sputn(bytes, std::streamsize(count)) == std::streamsize(count));
}

bool DeflateStreamBuf::flushPending()
{
	if (pptr() == pbase())
		return true;
	if (!ready_)
		return false;
	char scratch[kBufferSize];
	zs_.next_in = reinterpret_cast<Bytef*>(pbase());
	zs_.avail_in = uInt(pptr() - pbase());
	bool ok = true;
	while (ok && zs_.avail_in > 0) {
		zs_.next_out = reinterpret_cast<Bytef*>(scratch);
		zs_.avail_out = sizeof scratch;
		ok = deflate(&zs_, Z_NO_FLUSH) == Z_OK && put(scratch, sizeof scratch - zs_.avail_out);
	}
	// Bytes already handed to zlib are not offered again after a failure.
	setp(buffer_, buffer_ + kBufferSize - 1);
	return ok;
}

int DeflateStreamBuf::sync()
{
	if (closed_)
		return -1;
	return flushPending() ? 0 : -1;
}

DeflateStreamBuf::int_type DeflateStreamBuf::overflow(int_type c)
{
	if (traits_type::eq_int_type(c, traits_type::eof()))
		return traits_type::eof();
	if (closed_)
		return traits_type::eof();
	// pptr() may equal epptr(): the spare last byte of the buffer takes c.
	*pptr() = traits_type::to_char_type(c);
	pbump(1);
	return flushPending() ? c : traits_type::eof();
}

bool DeflateStreamBuf::close()
{
	if (closed_)
		return false;
	if (sync() != 0 || !ready_)
		return false;
	char scratch[kBufferSize];
	int rc;
	do {
		zs_.next_out = reinterpret_cast<Bytef*>(scratch);
		zs_.avail_out = sizeof scratch;
		rc = deflate(&zs_, Z_FINISH);
		if (rc == Z_STREAM_ERROR || !put(scratch, sizeof scratch - zs_.avail_out))
			return false;
	} while (zs_.avail_out == 0);
	ready_ = false;
	closed_ = true;
	setp(nullptr, nullptr);  // every later write reaches overflow, which refuses it
	return deflateEnd(&zs_) == Z_OK && rc == Z_STREAM_END;
}

ozstream::ozstream(std::ostream& destination, ZFraming framing)
	: std::ostream(nullptr), buffer_(destination.rdbuf(), framing)
{
	rdbuf(&buffer_);
}

ozstream::~ozstream() { buffer_.close(); }
