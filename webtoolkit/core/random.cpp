/*
 * Serves random bytes, numbers and text from one shared state behind one mutex. Bytes are read
 * through a descriptor that is opened on first use and then kept; numbers come from a Mersenne
 * Twister whose whole state such bytes replace from time to time. readSecure expects its caller to
 * hold the lock, since the mutex is not recursive. lrand uses none of this and draws on the C
 * library instead.
 */
#include "webtoolkit/core/random.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace ovk {

void Mt19937::seed32(uint32_t seed)
{
	state_[0] = seed;
	for (int i = 1; i < kWords; ++i)
		state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
	// Marks the block as used up, so the first next() twists before it hands out a word.
	index_ = kWords;
	twists_ = 0;
}

void Mt19937::setState(const uint32_t words[kWords])
{
	std::memcpy(state_, words, sizeof state_);
	index_ = kWords;
	twists_ = 0;
}

void Mt19937::twist()
{
	// Works in place, so the order matters: from i = 227 on, (i + 397) % 624 wraps round to words
	// this pass has already replaced.
	for (int i = 0; i < kWords; ++i) {
		uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % kWords] & 0x7fffffffu);
		state_[i] = state_[(i + 397) % kWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
	}
	index_ = 0;
	++twists_;
}

uint32_t Mt19937::next()
{
	if (index_ >= kWords)
		twist();
	uint32_t y = state_[index_++];
	y ^= y >> 11;
	y ^= (y << 7) & 0x9d2c5680u;
	y ^= (y << 15) & 0xefc60000u;
	y ^= y >> 18;
	return y;
}

namespace {

// Reads that come up short are retried; this many in a row means the device
// does not deliver and the caller gets a failure instead of a hang.
constexpr int kMaxFailedReads = 4;
constexpr unsigned kTwistsPerSeed = 1024;

struct RandomState {
	std::mutex mutex;
	std::string path = "/dev/urandom";
	int fd = -1;
	Mt19937 generator;
	bool seeded = false;
};

RandomState& randomState()
{
	static RandomState state;
	return state;
}

int readSecure(RandomState& s, void* buffer, size_t size)
{
	if (s.fd < 0) {
		s.fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
		if (s.fd < 0)
			return -1;
	}
	for (int attempt = 0; attempt < kMaxFailedReads; ++attempt) {
		// Each try asks for the full size at the start of the buffer, so a short read is
		// discarded, not continued.
		ssize_t n = read(s.fd, buffer, size);
		if (n == static_cast<ssize_t>(size))
			return static_cast<int>(size);
		if (n == 0 || (n < 0 && errno != EINTR)) {
			// A file at its end (or a broken descriptor) will not recover by
			// itself: reopen on the next try.
			close(s.fd);
			s.fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
			if (s.fd < 0)
				return -1;
		}
	}
	return -1;
}

} // namespace

int getSecureRandom(void* buffer, size_t size)
{
	RandomState& s = randomState();
	std::lock_guard<std::mutex> lock(s.mutex);
	return readSecure(s, buffer, size);
}

void setSecureRandomSource(const std::string& path)
{
	RandomState& s = randomState();
	std::lock_guard<std::mutex> lock(s.mutex);
	if (s.fd >= 0)
		close(s.fd);
	s.fd = -1;
	s.path = path;
	s.seeded = false;
}

uint32_t getRndU32()
{
	RandomState& s = randomState();
	std::lock_guard<std::mutex> lock(s.mutex);
	// The state is replaced only between blocks; once seeded, 1024 * 624 = 638976 numbers are
	// handed out before the next read.
	if (s.generator.exhausted() && (!s.seeded || s.generator.twists() >= kTwistsPerSeed)) {
		uint32_t words[Mt19937::kWords];
		if (readSecure(s, words, sizeof words) == static_cast<int>(sizeof words)) {
			s.generator.setState(words);
			s.seeded = true;
		}
	}
	return s.generator.next();
}

std::string getRndString(size_t length)
{
	static const char kAllowed[] = "23456789abcdefghijkmnpqrstuvwxyz";
	std::string text;
	while (text.size() < length) {
		char c = static_cast<char>((getRndU32() >> 16) & 0xff);
		// strchr also finds the terminating zero, hence the test of c. 32 of the 256 byte values
		// pass, about one draw in eight, and dropping the others keeps the 32 equally likely.
		if (c && std::strchr(kAllowed, c))
			text += c;
	}
	return text;
}

uint64_t lrand()
{
	uint64_t high = static_cast<uint32_t>(std::rand());
	return high << 32 | static_cast<uint32_t>(std::rand());
}

} // namespace ovk
