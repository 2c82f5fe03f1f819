// A length with one CSS unit, its text form and the unit arithmetic between
// print units. Immutable once made; shared through Reference.
#pragma once

#include "webtoolkit/core/object.h"

namespace ovk {

class Extent : public OVKObject {
public:
	// Unit bits; an extent carries one.
	enum Unit {
		PX = 1, PERCENT = 2, PT = 4, CM = 8, MM = 16, IN = 32, EM = 64, EX = 128, PC = 256,
	};

	explicit Extent(int value, int units = PX) : value_(value), units_(units) {}
	std::string getClassName() const override { return "Extent"; }

	int getValue() const { return value_; }
	int getUnits() const { return units_; }
	int toPixels(int defaultValue) const { return units_ == PX ? value_ : defaultValue; }
	bool isPrint() const;
	bool isEnglish() const;
	int toMm() const;
	int toPoint() const;
	std::string cssVal() const;
	bool equals(const Extent* other) const;

	static bool validUnits(const Extent* extent, int mask);
	// Position of the first character that is neither a digit nor "-"; -1 if none.
	static int getUnitPosition(const std::string& text);
	// The strict parser of browser values: number and one of the nine suffixes.
	static Extent* toExtent(const std::string& text);
	// Null when either is null or the units do not add up.
	static Extent* add(const Extent* a, const Extent* b);

private:
	int value_;
	int units_;
};

namespace extent {
// The suffix of the lowest unit bit; "px" when no unit bit is set.
const char* unitLegend(int units);
// The unit of a suffix; -1 for any other text.
int unitOfSuffix(const std::string& suffix);
} // namespace extent

} // namespace ovk
