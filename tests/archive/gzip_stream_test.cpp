// The zlib streams in memory: round trips in every framing, when bytes reach
// the destination, closing, put-back and forward seeks, and damaged input.
#include "archive/gzip_stream.h"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Text-like bytes (compressible, several deflate blocks) or noise.
std::string sampleBytes(size_t size, bool noise = false)
{
	// The size is the seed, so the same size and kind give the same bytes each time, and a test
	// can call this again for what it expects.
	std::mt19937 random(size);
	std::string bytes(size, '\0');
	// The phrase has 23 characters, so `% 23` picks among them and leaves out the literal's
	// closing NUL. Noise takes the low byte of each random number, so values above 127 turn up as
	// well.
	for (size_t i = 0; i < size; ++i)
		bytes[i] = noise ? char(random()) : "wardex probes services "[random() % 23];
	return bytes;
}

std::string compress(const std::string& plain, ZFraming framing = ZFraming::gzip)
{
	std::ostringstream out;
	{
		// The inner scope matters: the destructor finishes the stream, so `out` holds the trailer
		// before str() copies it.
		ozstream z(out, framing);
		z.write(plain.data(), std::streamsize(plain.size()));
	}
	return out.str();
}

struct Inflated {
	std::string bytes;
	bool ended = false;
	std::string error;
};

// Takes a stream and not a string, so that tests can put their own source buffers under the
// inflater.
Inflated decompress(std::istream& in, ZFraming framing = ZFraming::gzip)
{
	izstream z(in, framing);
	Inflated result;
	// The iterators work on the stream buffer and stop at its first end, which damage causes too.
	// Only ended() and error(), asked after the last byte, tell a full stream from a broken one.
	result.bytes.assign(std::istreambuf_iterator<char>(z), {});
	result.ended = z.ended();
	result.error = z.error();
	return result;
}

Inflated decompress(const std::string& packed, ZFraming framing = ZFraming::gzip)
{
	std::istringstream in(packed);
	return decompress(in, framing);
}

TEST(GzipStream, RoundTripsEveryFramingAndSize)
{
	// The sizes sit around the 4096-byte buffer: one short of it, exactly full, one over, then
	// many bufferfuls. Noise hardly compresses, so the packed side grows past a bufferful too.
	for (ZFraming framing : {ZFraming::gzip, ZFraming::zlib, ZFraming::raw})
		for (size_t size : {0, 1, 4095, 4096, 4097, 100000}) {
			for (bool noise : {false, true}) {
				SCOPED_TRACE("framing " + std::to_string(int(framing)) + " size " + std::to_string(size));
				std::string plain = sampleBytes(size, noise);
				Inflated back = decompress(compress(plain, framing), framing);
				EXPECT_EQ(back.bytes, plain);
				EXPECT_TRUE(back.ended);
				EXPECT_EQ(back.error, "");
			}
		}
}

TEST(GzipStream, EmptyStreamIsACompleteGzipMember)
{
	std::string packed = compress("");
	ASSERT_GE(packed.size(), 18u);  // 10-byte header, empty deflate data, 8-byte trailer
	EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08", 3));
	EXPECT_EQ(packed.substr(packed.size() - 8), std::string(8, '\0'));  // CRC-32 and length of nothing
	EXPECT_TRUE(decompress(packed).ended);
}

TEST(GzipStream, NothingIsCompressedBeforeTheBufferIsFull)
{
	std::ostringstream out;
	ozstream z(out);
	std::string plain = sampleBytes(4095);
	z.write(plain.data(), std::streamsize(plain.size()));
	EXPECT_EQ(out.str().size(), 0u);
	z.put('x');  // the 4096th byte sends all of them to zlib
	// Asks only for some output: zlib may keep most of the data to itself until the stream is
	// finished.
	EXPECT_GT(out.str().size(), 0u);
}

TEST(GzipStream, SecondCloseFailsAndWritesNothing)
{
	std::ostringstream out;
	ozstream z(out);
	z << "some data";
	EXPECT_TRUE(z.close());
	// Measured after the first close, which writes the held data and trailer, so growth could only
	// come from the second close.
	size_t size = out.str().size();
	EXPECT_FALSE(z.close());
	EXPECT_EQ(out.str().size(), size);
	EXPECT_TRUE(z.put('x').fail());  // no bytes after the end
}

// Takes at most `room` bytes, then refuses.
class FullDestination : public std::stringbuf {
public:
	explicit FullDestination(size_t room) : room_(room) {}

protected:
	std::streamsize xsputn(const char* s, std::streamsize n) override
	{
		// A short count is how a stream buffer reports refusal. With room for 20, a write of 25
		// returns 20 and the next one returns 0.
		std::streamsize taken = std::min<std::streamsize>(n, std::streamsize(room_));
		room_ -= size_t(taken);
		return std::stringbuf::xsputn(s, taken);
	}

private:
	size_t room_;
};

TEST(GzipStream, CloseFailsWhenTheDestinationRefuses)
{
	FullDestination destination(20);
	std::ostream out(&destination);
	ozstream z(out);
	// 3000 bytes stay below the 4096-byte buffer, so nothing is sent before close(). As noise they
	// cannot shrink to 20 bytes, so close() must meet the refusal and report it.
	std::string plain = sampleBytes(3000, true);
	z.write(plain.data(), std::streamsize(plain.size()));
	EXPECT_FALSE(z.close());
	EXPECT_FALSE(decompress(destination.str()).ended);
}

TEST(GzipStream, RawStreamEndsAtItsEndMarkerWhateverFollows)
{
	std::string plain = sampleBytes(10000);
	// Raw deflate has no trailer. Its last block marks the end, and the bytes after that must not
	// be taken for data or for an error.
	std::istringstream in(compress(plain, ZFraming::raw) + "TRAILING BYTES");
	Inflated back = decompress(in, ZFraming::raw);
	EXPECT_EQ(back.bytes, plain);
	EXPECT_TRUE(back.ended);
}

// Gives one byte per read: the reader must keep refilling until it has output.
class TrickleSource : public std::streambuf {
public:
	explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
	// Only bulk reads are served, as underflow() is not overridden. Returning 0 means the end, and
	// the check on `n` keeps an empty buffer from being written to.
	std::streamsize xsgetn(char* s, std::streamsize n) override
	{
		if (n == 0 || at_ == bytes_.size())
			return 0;
		*s = bytes_[at_++];
		return 1;
	}

private:
	std::string bytes_;
	size_t at_ = 0;
};

TEST(GzipStream, ReadsASourceThatGivesOneByteAtATime)
{
	std::string plain = sampleBytes(50000);
	// The ten bytes of the gzip header alone mean ten reads that yield no output. A refill that
	// gave up after one of them would look like the end of the data.
	TrickleSource source(compress(plain));
	std::istream in(&source);
	Inflated back = decompress(in);
	EXPECT_EQ(back.bytes, plain);
	EXPECT_TRUE(back.ended);
}

TEST(GzipStream, OneCharacterCanBePutBackAcrossARefill)
{
	std::string plain = sampleBytes(20000);
	std::istringstream in(compress(plain));
	izstream z(in);
	std::string first(4096, '\0');
	ASSERT_TRUE(z.read(first.data(), 4096));
	// peek() gives an int and the sample a char; they compare equal because the text sample is
	// plain ASCII and never negative.
	EXPECT_EQ(z.peek(), plain[4096]);  // refills
	ASSERT_TRUE(z.unget());
	EXPECT_EQ(z.get(), plain[4095]);
	EXPECT_EQ(z.get(), plain[4096]);
}

TEST(GzipStream, SeeksOnlyForwardByReading)
{
	std::string plain = sampleBytes(20000);
	std::istringstream in(compress(plain));
	izstream z(in);
	// Seeks go to the buffer directly, so a refusal shows as -1 and sets no fail state on `z` that
	// would spoil the later reads.
	EXPECT_EQ(z.rdbuf()->pubseekoff(0, std::ios::end), std::streampos(-1));
	EXPECT_EQ(z.rdbuf()->pubseekoff(1000, std::ios::cur), std::streampos(1000));
	EXPECT_EQ(z.get(), plain[1000]);
	EXPECT_EQ(z.rdbuf()->pubseekpos(500), std::streampos(-1));  // behind us
	EXPECT_EQ(z.rdbuf()->pubseekpos(9000), std::streampos(9000));
	EXPECT_EQ(z.get(), plain[9000]);
	// The position is 9001 here, so this asks for 29001 in a stream of 20000 bytes.
	EXPECT_EQ(z.rdbuf()->pubseekoff(20000, std::ios::cur), std::streampos(-1));  // past the end
}

TEST(GzipStream, DamagedOrCutDataNeverEndsCleanly)
{
	const std::string good = compress(sampleBytes(100000));
	const size_t n = good.size();
	auto cut = [&](size_t keep) { return good.substr(0, keep); };
	auto flip = [&](size_t at) {
		std::string bad = good;
		// Flipping one bit guarantees a byte that differs from the old one, whatever it was.
		bad[at] = char(bad[at] ^ 0x10);
		return bad;
	};
	struct Case {
		const char* what;
		std::string bytes;
		const char* error;  // "" when any reason will do
	};
	// The last eight bytes of a gzip member are the CRC-32 and then the length, four bytes each: n
	// - 6 falls in the first and n - 2 in the second. A flip in the middle can break the block
	// structure or only the data, so its message is left open.
	const Case cases[] = {
		{"empty", "", "compressed data ends early"},
		{"header only", cut(10), "compressed data ends early"},
		{"cut in the data", cut(n / 2), "compressed data ends early"},
		{"trailer missing", cut(n - 8), "compressed data ends early"},
		{"last byte missing", cut(n - 1), "compressed data ends early"},
		{"bad magic", flip(0), "incorrect header check"},
		{"bad method", flip(2), "unknown compression method"},
		{"flipped data", flip(n / 2), ""},
		{"flipped crc", flip(n - 6), "incorrect data check"},
		{"flipped length", flip(n - 2), "incorrect length check"},
		{"not gzip", "this is a plain text file, not an archive\n", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Inflated back = decompress(c.bytes);
		EXPECT_FALSE(back.ended);
		EXPECT_NE(back.error, "");
		if (*c.error) {
			EXPECT_EQ(back.error, c.error);
		}
	}
}

}  // namespace
