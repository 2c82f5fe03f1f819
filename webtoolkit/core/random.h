// Random numbers and identifiers: secure bytes from /dev/urandom, and an
// MT19937 generator that those bytes reseed now and then. Safe to call from
// several request threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovk {

// The published MT19937 generator; the toolkit's shared one reseeds itself.
class Mt19937 {
public:
	static constexpr int kWords = 624;
	explicit Mt19937(uint32_t seed = 5489u) { seed32(seed); }
	void seed32(uint32_t seed);
	void setState(const uint32_t words[kWords]);
	uint32_t next();
	// Twists done since the state was last set or seeded.
	unsigned twists() const { return twists_; }
	bool exhausted() const { return index_ >= kWords; }

private:
	void twist();
	uint32_t state_[kWords];
	int index_ = kWords;
	unsigned twists_ = 0;
};

// Fills the buffer from /dev/urandom and returns size, or -1 when the device
// cannot be opened or a few reads in a row fail to deliver.
int getSecureRandom(void* buffer, size_t size);
// The path the secure bytes come from; tests point it at a file of their own.
void setSecureRandomSource(const std::string& path);

// The next number of the shared generator: seeded from secure bytes on first
// use and after every 1024 twists.
uint32_t getRndU32();
// length characters of "2"-"9" and "a"-"z" without "l" and "o".
std::string getRndString(size_t length);
uint64_t lrand();

} // namespace ovk
