// A growable set of bit indices with the lowest and highest set bit kept, so
// that a selection answers its ends and emptiness without a scan.
#pragma once

#include "webtoolkit/core/object.h"

#include <cstdint>
#include <vector>

namespace ovk {

class BitSet : public OVKObject {
public:
	// The largest index that can be set; larger ones are ignored.
	static constexpr unsigned kMaxBit = 33554432; // 2^25

	std::string getClassName() const override { return "BitSet"; }
	void setBit(unsigned bit, bool value);
	bool isSet(unsigned bit) const;
	void reset();
	int getMinIndex() const { return min_; }
	int getMaxIndex() const { return max_; }
	bool isEmpty() const { return max_ == -1; }
	size_t wordCount() const { return words_.size(); }
	// Seven debug lines: the marks, emptiness and bits 0, 3, 41 and 101.
	void debug() const;

private:
	void setMinMax(unsigned bit);
	void findMin();
	void findMax();

	std::vector<uint32_t> words_; // bit n is bit n % 32 of word n / 32
	int max_ = -1;
	int min_ = -1;
};

} // namespace ovk
