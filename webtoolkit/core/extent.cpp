/*
 * Does the arithmetic of CSS lengths: reading and writing their text, converting between print
 * units, comparing and adding. A unit is a single bit, and the bit's position picks its suffix
 * from one table, which serves both directions of the text conversion. Conversions use whole
 * numbers and cut off fractions, so equality relies on a separate table of exact ratios instead.
 * Addition converts only when the units differ.
 */
#include "webtoolkit/core/extent.h"

#include "webtoolkit/core/text_convert.h"

#include <algorithm>
#include <climits>

namespace ovk {

namespace {

// In the order of the bits in Extent::Unit: "pt" is at index 2 and PT is 1 << 2 = 4. Reordering
// either one alone gives lengths the wrong suffix.
constexpr const char* kSuffixes[] = {"px", "%", "pt", "cm", "mm", "in", "em", "ex", "pc"};

struct CrossUnit {
	int units;  // the smaller unit
	int per;    // how many of it make one of the larger
	int largerUnits;
};
// The only cross-unit equalities: exact ratios, no rounding.
constexpr CrossUnit kCrossUnits[] = {
	{Extent::PT, 72, Extent::IN},
	{Extent::PT, 12, Extent::PC},
	{Extent::PC, 6, Extent::IN},
	{Extent::MM, 10, Extent::CM},
};

// Extents come from style sheets and browsers: sums and conversions of the
// largest ones are worked out wide and held at the ends of int instead of
// overflowing.
int clamped(long long value) { return int(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

}  // namespace

namespace extent {

const char* unitLegend(int units)
{
	for (int bit = 0; bit < 9; ++bit)
		if (units & (1 << bit))
			return kSuffixes[bit];
	return kSuffixes[0];
}

int unitOfSuffix(const std::string& suffix)
{
	for (int bit = 0; bit < 9; ++bit)
		if (suffix == kSuffixes[bit])
			return 1 << bit;
	return -1;
}

}  // namespace extent

bool Extent::isPrint() const { return units_ == PT || units_ == CM || units_ == MM || units_ == IN || units_ == PC; }

bool Extent::isEnglish() const { return units_ == PT || units_ == IN || units_ == PC; }

int Extent::toMm() const
{
	const long long wide = value_;
	switch (units_) {
	case MM:
		return value_;
	case CM:
		return clamped(wide * 10);
	case PT:
		// An inch is 72 points or 25.4 mm, kept whole as 254 / 720 per point. Multiplying first
		// saves precision: 72pt gives 18288 / 720 = 25, the fraction dropped.
		return clamped(wide * 254 / 720);
	case IN:
		return clamped(wide * 254 / 10);
	case PC:
		return clamped(wide * 254 / 60);
	// Pixels, percent, em and ex have no fixed print size and give 0, so callers check isPrint()
	// first, as add() does.
	default:
		return 0;
	}
}

int Extent::toPoint() const
{
	const long long wide = value_;
	switch (units_) {
	case PT:
		return value_;
	case IN:
		return clamped(wide * 72);
	case PC:
		return clamped(wide * 12);
	case MM:
		return clamped(wide * 720 / 254);
	case CM:
		return clamped(wide * 7200 / 254);
	default:
		return 0;
	}
}

std::string Extent::cssVal() const { return std::to_string(value_) + extent::unitLegend(units_); }

bool Extent::equals(const Extent* other) const
{
	if (!other)
		return false;
	if (value_ == other->value_ && units_ == other->units_)
		return true;
	// Each ratio is tried both ways round, multiplying the larger unit so that nothing is rounded:
	// 144pt equals 2in because 2 * 72 = 144. Pairs outside the table, such as 0px and 0pt, are
	// unequal.
	for (const CrossUnit& c : kCrossUnits) {
		if (units_ == c.units && other->units_ == c.largerUnits &&
			value_ == static_cast<long long>(other->value_) * c.per)
			return true;
		if (other->units_ == c.units && units_ == c.largerUnits &&
			other->value_ == static_cast<long long>(value_) * c.per)
			return true;
	}
	return false;
}

// A null extent passes, as an unset length has no unit to object to.
bool Extent::validUnits(const Extent* extent, int mask) { return !extent || (extent->units_ & mask) != 0; }

int Extent::getUnitPosition(const std::string& text)
{
	for (size_t i = 0; i < text.size(); ++i)
		if (!(text[i] >= '0' && text[i] <= '9') && text[i] != '-')
			return static_cast<int>(i);
	return -1;
}

Extent* Extent::toExtent(const std::string& text)
{
	int position = getUnitPosition(text);
	// 0 means no number before the suffix, -1 no suffix at all. "12px" splits at 2; "1.5em" splits
	// at 1 and fails below, as ".5em" is no suffix.
	if (position <= 0)
		return nullptr;
	int units = extent::unitOfSuffix(text.substr(position));
	if (units < 0)
		return nullptr;
	return new Extent(str2i(text.substr(0, position)), units);
}

Extent* Extent::add(const Extent* a, const Extent* b)
{
	if (!a || !b)
		return nullptr;
	if (a->units_ == b->units_)
		return new Extent(clamped(static_cast<long long>(a->value_) + b->value_), a->units_);
	if (!a->isPrint() || !b->isPrint())
		return nullptr;
	// Points keep English units exact: 1in + 6pt = 72 + 6 = 78pt.
	if (a->isEnglish() && b->isEnglish())
		return new Extent(clamped(static_cast<long long>(a->toPoint()) + b->toPoint()), PT);
	// Each side is cut to whole millimetres before the sum: 1in + 1cm = 25 + 10 = 35mm.
	return new Extent(clamped(static_cast<long long>(a->toMm()) + b->toMm()), MM);
}

}  // namespace ovk
