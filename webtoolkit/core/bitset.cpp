/*
 * Sets and clears bits in a vector of 32-bit words while keeping the lowest and highest set index
 * current. Setting a bit widens the two marks directly; clearing a bit at either end makes findMin
 * or findMax walk inward to the next set bit. When that walk finds nothing the set resets, so both
 * marks return to -1 together.
 */
#include "webtoolkit/core/bitset.h"

#include "webtoolkit/core/debug_out.h"

namespace ovk {

void BitSet::setBit(unsigned bit, bool value)
{
	if (bit > kMaxBit)
		return;
	size_t word = bit / 32;
	// Bit 41, for example, is bit 9 of word 1.
	uint32_t mask = 1u << (bit % 32);
	if (word >= words_.size()) {
		if (!value)
			return;
		words_.resize(word + 1, 0);
	}
	if (value) {
		words_[word] |= mask;
		setMinMax(bit);
		return;
	}
	// A bit that is already clear cannot be an end of the set, so the marks stay.
	if (!(words_[word] & mask))
		return;
	words_[word] &= ~mask;
	if (static_cast<int>(bit) == min_)
		findMin();
	else if (static_cast<int>(bit) == max_)
		findMax();
}

bool BitSet::isSet(unsigned bit) const
{
	size_t word = bit / 32;
	return word < words_.size() && (words_[word] & (1u << (bit % 32)));
}

void BitSet::reset()
{
	words_.clear();
	words_.shrink_to_fit();
	min_ = max_ = -1;
}

void BitSet::debug() const
{
	debugOut("BitSet::getMaxIndex() = ", max_);
	debugOut("BitSet::getMinIndex() = ", min_);
	debugOut("BitSet::isEmpty() = ", isEmpty());
	for (unsigned bit : {0u, 3u, 41u, 101u})
		debugOut("BitSet::isSet(", bit, ") = ", isSet(bit));
}

void BitSet::setMinMax(unsigned bit)
{
	int b = static_cast<int>(bit);
	if (min_ == -1 || b < min_)
		min_ = b;
	if (b > max_)
		max_ = b;
}

void BitSet::findMin()
{
	for (int b = min_; b <= max_; ++b)
		if (isSet(static_cast<unsigned>(b))) {
			min_ = b;
			return;
		}
	reset();
}

void BitSet::findMax()
{
	for (int b = max_; b >= min_; --b)
		if (isSet(static_cast<unsigned>(b))) {
			max_ = b;
			return;
		}
	reset();
}

} // namespace ovk
