#include "base/convert/scalar_convertors.h"
#include "platform/bedrock/hex.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/convert/ascii_chars.h"
#include "base/convert/factories.h"
#include "base/convert/time_convertors.h"
#include "base/object/base_object.h"
#include "base/object/check.h"
#include "base/object/interface.h"

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// --- numbers ---

class NumberConvertor final : public IConvertor {
public:
	NumberConvertor(uint32_t base, uint32_t minimum, uint32_t maximum, uint32_t emptyValue)
		: base_(base), minimum_(minimum), maximum_(maximum), empty_(emptyValue)
	{
	}

	std::string toText(const void* value) const override
	{
		uint32_t v = as<uint32_t>(value);
		// The empty value is shown as the nearest value of the range.
		if (v == empty_) {
			if (v < minimum_)
				v = minimum_;
			if (v > maximum_)
				v = maximum_;
		}
		return toBaseText(v, base_);
	}

	void fromText(void* value, const std::string& text) const override
	{
		// Stored without the range check, as the leading number of the text;
		// a negative text changes nothing and a huge one gives the largest value.
		Reading r = read(text);
		if (r.negative)
			return;
		as<uint32_t>(value) = r.value > 0xffffffffu ? 0xffffffffu : uint32_t(r.value);
	}

	bool isValid(const std::string& text) const override
	{
		Reading r = read(text);
		return r.whole && !r.overflow && !r.negative && r.value >= minimum_ && r.value <= maximum_;
	}

	bool isSet(const void* value) const override { return as<uint32_t>(value) != empty_; }
	void unset(void* value) const override { as<uint32_t>(value) = empty_; }

	bool normalize(std::string& text) const override
	{
		uint32_t v = 0;
		fromText(&v, text);
		if (minimum_ < 10 && v < minimum_)
			v = minimum_;
		else if (v > maximum_)
			v = maximum_;
		else
			return false;
		text = toText(&v);
		return true;
	}

	std::string describe() const override
	{
		std::string baseName;
		switch (base_) {
		case 2:
			baseName = "binary";
			break;
		case 8:
			baseName = "octal";
			break;
		case 10:
			baseName = "decimal";
			break;
		case 16:
			baseName = "hexadecimal";
			break;
		default:
			baseName = std::to_string(int32_t(base_)) + " base";
			break;
		}
		// The limits print signed: the full range reads [0;-1].
		return baseName + " number in range [" + toDecimalText(int32_t(minimum_)) + ";" +
			toDecimalText(int32_t(maximum_)) + "]";
	}

	bool less(const void* a, const void* b) const override { return as<uint32_t>(a) < as<uint32_t>(b); }

private:
	struct Reading {
		uint64_t value = 0;
		bool negative = false;  // a '-' before a non-zero number
		bool overflow = false;  // more than 64 bits
		bool whole = false;     // nothing follows the number
	};

	// Reads as strtoul does (blanks, a sign, "0x" in base 16, the digits of
	// the base; an empty text is 0) but 64 bits wide on every host, and keeps
	// the sign apart: a 32-bit strtoul saturates where a 64-bit one wraps, so
	// negatives and values past the maximum are refused rather than folded.
	Reading read(const std::string& text) const
	{
		Reading r;
		const char* start = text.c_str();
		const char* p = start;
		while (isBlank(*p))
			p++;
		bool minus = *p == '-';
		char* end = nullptr;
		errno = 0;
		unsigned long long v = std::strtoull(start, &end, int(base_));
		r.overflow = errno == ERANGE;
		r.whole = *end == '\0';
		r.value = minus ? 0ull - v : v;  // strtoull negated it
		r.negative = minus && r.value != 0;
		return r;
	}

	uint32_t base_;
	uint32_t minimum_;
	uint32_t maximum_;
	uint32_t empty_;
};

class Number64Convertor final : public IConvertor {
public:
	std::string toText(const void* value) const override { return u64ToText(as<uint64_t>(value)); }

	void fromText(void* value, const std::string& text) const override { as<uint64_t>(value) = read(text); }

	bool isValid(const std::string& text) const override
	{
		// Any non-zero start is taken whatever follows ("7abc"); a zero must be
		// spelt with zeros only, so that "abc" and "" are refused.
		if (read(text) != 0)
			return true;
		return !text.empty() && text.find_first_not_of('0') == std::string::npos;
	}

	bool isSet(const void* value) const override { return as<uint64_t>(value) != 0; }
	void unset(void* value) const override { as<uint64_t>(value) = 0; }
	std::string describe() const override { return "number"; }
	bool less(const void* a, const void* b) const override { return as<uint64_t>(a) < as<uint64_t>(b); }

private:
	// atoll: a negative number is kept as its two's complement.
	static uint64_t read(const std::string& text) { return uint64_t(std::strtoll(text.c_str(), nullptr, 10)); }
};

class FloatConvertor final : public IConvertor {
public:
	std::string toText(const void* value) const override
	{
		char buf[48];
		std::snprintf(buf, sizeof buf, "%.10g", as<double>(value));
		return buf;
	}

	void fromText(void* value, const std::string& text) const override
	{
		double v;
		if (std::sscanf(text.c_str(), "%lg", &v) == 1)
			as<double>(value) = v;
	}

	bool isValid(const std::string& text) const override
	{
		double v;
		return std::sscanf(text.c_str(), "%lg", &v) == 1;
	}

	bool isSet(const void* value) const override { return as<double>(value) != 0.0; }
	void unset(void* value) const override { as<double>(value) = 0.0; }
	std::string describe() const override { return "number"; }
	bool less(const void* a, const void* b) const override { return as<double>(a) < as<double>(b); }
};

// The value is held as an int32 of the number times scale (a power of ten).
class FixedPointConvertor final : public IConvertor {
public:
	explicit FixedPointConvertor(int32_t scale) : scale_(scale) {}

	std::string toText(const void* value) const override
	{
		int64_t v = as<int32_t>(value);
		int64_t whole = v / scale_;
		uint64_t fraction = uint64_t(v < 0 ? -v : v) % uint64_t(scale_);
		char buf[48];
		// -500 at scale 1000 is -0.500: the integer part alone would lose the sign.
		std::snprintf(buf, sizeof buf, "%s%lld", v < 0 && whole == 0 ? "-" : "", static_cast<long long>(whole));
		return buf + fractionText(fraction, uint64_t(scale_));
	}

	void fromText(void* value, const std::string& text) const override
	{
		int32_t v;
		if (read(text, v))
			as<int32_t>(value) = v;
	}

	bool isValid(const std::string& text) const override
	{
		int32_t v;
		return read(text, v);
	}

	bool isSet(const void*) const override { return true; }
	std::string describe() const override { return "fixed point decimal"; }
	// Compared as stored, unsigned, as the rest of the system orders these values.
	bool less(const void* a, const void* b) const override
	{
		return uint32_t(as<int32_t>(a)) < uint32_t(as<int32_t>(b));
	}

private:
	// "1.5" gives 1500 at scale 1000, "1.2345" 1234 (digits past the scale are
	// not looked at), "-0.5" -500, ".5" 500, "1." 1000; "1,5" is refused.
	bool read(const std::string& text, int32_t& out) const
	{
		const char* start = text.c_str();
		const char* p = start;
		while (isBlank(*p))
			p++;
		bool negative = *p == '-';
		char* end = nullptr;
		long whole = std::strtol(start, &end, 10);
		// Computed as the 32-bit device does: wrapping, never undefined.
		uint32_t v = uint32_t(whole) * uint32_t(scale_);
		if (*end == '\0') {
			out = int32_t(v);
			return true;
		}
		if (*end != '.' || scale_ <= 1)
			return false;
		uint32_t fraction = 0;
		uint32_t remaining = uint32_t(scale_);
		for (const char* q = end + 1; *q && remaining > 1; q++) {
			if (!ascii::isDigit(*q))
				return false;
			fraction = fraction * 10 + uint32_t(*q - '0');
			remaining /= 10;
		}
		fraction *= remaining;
		out = int32_t(negative ? v - fraction : v + fraction);
		return true;
	}

	int32_t scale_;
};

// --- booleans and texts ---

class BoolConvertor final : public IConvertor {
public:
	BoolConvertor(const char* trueText, const char* falseText) : true_(trueText), false_(falseText) {}

	std::string toText(const void* value) const override { return as<bool>(value) ? true_ : false_; }
	// Only the true text is looked at: every other text reads as false.
	void fromText(void* value, const std::string& text) const override { as<bool>(value) = text == true_; }
	bool isValid(const std::string& text) const override { return text == true_ || text == false_; }
	bool isSet(const void*) const override { return true; }
	std::string describe() const override { return "boolean"; }
	bool less(const void* a, const void* b) const override { return as<bool>(a) < as<bool>(b); }

private:
	const char* true_;  // borrowed: the callers pass literals
	const char* false_;
};

// Stored is std::string or SharedText: the same texts, checks and order.
template <class Stored>
class TextConvertor final : public IConvertor {
public:
	TextConvertor(uint32_t minimumLength, uint32_t maximumLength) : minimum_(minimumLength), maximum_(maximumLength) {}

	std::string toText(const void* value) const override { return as<Stored>(value); }
	void fromText(void* value, const std::string& text) const override { as<Stored>(value) = text; }
	bool isValid(const std::string& text) const override { return text.size() >= minimum_ && text.size() <= maximum_; }
	bool isSet(const void* value) const override { return !as<Stored>(value).empty(); }
	void unset(void* value) const override { as<Stored>(value).clear(); }
	std::string describe() const override
	{
		return "text with number of symbols in range [" + toDecimalText(int32_t(minimum_)) + ";" +
			toDecimalText(int32_t(maximum_)) + "]";
	}
	bool less(const void* a, const void* b) const override { return as<Stored>(a) < as<Stored>(b); }

private:
	uint32_t minimum_;  // bytes
	uint32_t maximum_;
};

// Output only: a text on one line, for places that show one line per value.
class SingleLineTextConvertor final : public IConvertor {
public:
	std::string toText(const void* value) const override
	{
		std::string text = as<std::string>(value);
		for (char& c : text)
			if (c == '\r' || c == '\n')
				c = ' ';
		return text;
	}
	bool isValid(const std::string&) const override { return true; }
	bool isSet(const void* value) const override { return !as<std::string>(value).empty(); }
	void unset(void* value) const override { as<std::string>(value).clear(); }
	std::string describe() const override { return "convertor"; }
	bool less(const void* a, const void* b) const override { return as<std::string>(a) < as<std::string>(b); }
};

std::string_view bytesOf(const Bytes& bytes) { return bytes; }
std::string_view bytesOf(const SharedBytes& bytes) { return bytes.view(); }

// Stored is Bytes or SharedBytes: the same texts, checks and order.
template <class Stored>
class RawConvertor final : public IConvertor {
public:
	std::string toText(const void* value) const override { return zt::hexText(bytesOf(as<Stored>(value)), true); }
	void fromText(void* value, const std::string& text) const override
	{
		Bytes read;
		zt::readHex(text, read);
		as<Stored>(value) = read;
	}
	bool isValid(const std::string& text) const override
	{
		Bytes scratch;
		return zt::readHex(text, scratch);
	}
	bool isSet(const void* value) const override { return !as<Stored>(value).empty(); }
	void unset(void* value) const override { as<Stored>(value).clear(); }
	std::string describe() const override { return "raw"; }
	// Bytes as unsigned values; a proper prefix first (what std::string's order is).
	bool less(const void* a, const void* b) const override { return as<Stored>(a) < as<Stored>(b); }
};

// --- ids and colours ---

class IdConvertor final : public IConvertor {
public:
	std::string toText(const void* value) const override
	{
		uint32_t v = as<uint32_t>(value);
		return v == BADID ? "badid" : std::to_string(v);
	}
	void fromText(void* value, const std::string& text) const override
	{
		uint32_t v;
		as<uint32_t>(value) = read(text, v) ? v : BADID;
	}
	bool isValid(const std::string& text) const override
	{
		uint32_t v;
		return read(text, v);
	}
	bool isSet(const void* value) const override { return as<uint32_t>(value) != BADID; }
	void unset(void* value) const override { as<uint32_t>(value) = BADID; }
	std::string describe() const override { return "id"; }
	bool less(const void* a, const void* b) const override { return as<uint32_t>(a) < as<uint32_t>(b); }

private:
	static bool read(const std::string& text, uint32_t& v)
	{
		if (text == "badid") {
			v = BADID;
			return true;
		}
		return scanNumbers(text, "%u", {&v, 1}) == 1;
	}
};

// The u32 holds three colour bytes, the first in the lowest 8 bits: the
// text FF0000 is the value 255.
class ColorConvertor final : public IConvertor {
public:
	std::string toText(const void* value) const override
	{
		uint32_t v = as<uint32_t>(value);
		std::string text;
		for (int shift = 0; shift < 24; shift += 8)
			zt::appendHexByte(text, uint8_t(v >> shift), true);
		return text;
	}
	void fromText(void* value, const std::string& text) const override
	{
		Bytes b;
		zt::readHex(text, b);
		// Fewer than three bytes give no colour: the value stays as it was.
		if (b.size() < 3)
			return;
		as<uint32_t>(value) = uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16;
	}
	bool isValid(const std::string& text) const override
	{
		Bytes b;
		return zt::readHex(text, b) && b.size() == 3;
	}
	bool isSet(const void*) const override { return true; }
	std::string describe() const override { return "color hex data"; }
	bool less(const void* a, const void* b) const override { return as<uint32_t>(a) < as<uint32_t>(b); }
};

// --- embedded objects ---

// Output only: the dump of a held object (PROP_OBJECT) or of each object of a
// vector (PROP_OBJECT_LIST); "NULL" for a missing one.
class ObjectDumpConvertor final : public IConvertor {
public:
	explicit ObjectDumpConvertor(bool list) : list_(list) {}

	std::string toText(const void* value) const override
	{
		if (!list_) {
			const BaseObject* object = as<ref<BaseObject>>(value).get();
			return object ? "\n" + dumpObject(object) : "NULL";
		}
		std::string text = "\n";
		for (const ref<BaseObject>& object : as<std::vector<ref<BaseObject>>>(value))
			text += dumpObject(object.get());
		return text;
	}
	std::string describe() const override { return "convertor"; }
	bool less(const void* a, const void* b) const override { return toText(a) < toText(b); }

private:
	bool list_;
};

int dumpDepth = 0;                 // dumps in progress, one inside the other (main thread only)
constexpr int kMaxDumpDepth = 16;  // an object that holds itself ends here

}  // namespace

std::string fractionText(uint64_t steps, uint64_t unit)
{
	size_t width = 0;
	for (uint64_t rest = unit > 1 ? unit - 1 : 0; rest; rest /= 10)
		width++;
	if (!width)
		return {};
	std::string digits = std::to_string(steps % unit);
	return "." + std::string(width - std::min(width, digits.size()), '0') + digits;
}

int scanNumbers(std::string_view text, std::string_view pattern, std::span<uint32_t> out)
{
	size_t t = 0;
	int count = 0;
	for (size_t p = 0; p < pattern.size();) {
		char c = pattern[p];
		if (c == '%') {
			size_t width = 0;
			for (p++; p < pattern.size() && ascii::isDigit(pattern[p]); p++)
				width = width * 10 + size_t(pattern[p] - '0');
			WDX_ASSERT(p < pattern.size() && pattern[p] == 'u');
			WDX_ASSERT(size_t(count) < out.size());
			p++;
			while (t < text.size() && isBlank(text[t]))
				t++;
			size_t end = width && width < text.size() - t ? t + width : text.size();
			size_t i = t;
			bool negative = false;
			if (i < end && (text[i] == '+' || text[i] == '-'))
				negative = text[i++] == '-';
			size_t firstDigit = i;
			uint64_t v = 0;
			for (; i < end && ascii::isDigit(text[i]); i++) {
				v = v * 10 + uint64_t(text[i] - '0');
				if (v > 0xffffffffu)
					return count;
			}
			if (i == firstDigit)
				return count;
			out[size_t(count++)] = negative ? 0u - uint32_t(v) : uint32_t(v);
			t = i;
		} else if (isBlank(c)) {
			while (t < text.size() && isBlank(text[t]))
				t++;
			p++;
		} else {
			if (t >= text.size() || text[t] != c)
				return count;
			t++;
			p++;
		}
	}
	return count;
}

std::string dumpObject(const BaseObject* object)
{
	std::string indent(size_t(dumpDepth) * 2, ' ');
	if (!object)
		return indent + "NULL\n";
	if (dumpDepth >= kMaxDumpDepth)
		return indent + "...\n";
	const ObjectInterface* iface = object->getInterface();
	if (!iface)
		return {};
	const BaseObject* prototype = iface->prototype();
	std::string out;
	dumpDepth++;
	for (const auto& p : iface->properties()) {
		std::string text = p->text(object);
		if (prototype && text == p->text(prototype))
			continue;
		out += indent + p->name + "=" + (p->secret ? "***" : text);
		// A nested dump has ended its own lines.
		if (out.back() != '\n')
			out += '\n';
	}
	dumpDepth--;
	return out;
}

// --- factories ---

IConvertor* newNumberConvertor(uint32_t base, uint32_t minimum, uint32_t maximum, uint32_t emptyValue)
{
	return new NumberConvertor(base, minimum, maximum, emptyValue);
}

IConvertor* newNumber64Convertor() { return new Number64Convertor; }
IConvertor* newFloatConvertor() { return new FloatConvertor; }

IConvertor* newFixedPointConvertor(int32_t scale)
{
	WDX_ASSERT(scale >= 1);
	return new FixedPointConvertor(scale);
}

IConvertor* newBoolConvertor(const char* trueText, const char* falseText)
{
	WDX_ASSERT(trueText != nullptr && falseText != nullptr);
	return new BoolConvertor(trueText, falseText);
}

IConvertor* newTextConvertor(uint32_t minimumLength, uint32_t maximumLength)
{
	return new TextConvertor<std::string>(minimumLength, maximumLength);
}

IConvertor* newSingleLineTextConvertor() { return new SingleLineTextConvertor; }
IConvertor* newRawConvertor() { return new RawConvertor<Bytes>; }
IConvertor* sharedBytesConvertor() { return new RawConvertor<SharedBytes>; }
IConvertor* sharedTextConvertor() { return new TextConvertor<SharedText>(0, 0xffffffff); }
IConvertor* newIdConvertor() { return new IdConvertor; }
IConvertor* newColorConvertor() { return new ColorConvertor; }
IConvertor* newObjectDumpConvertor(bool list) { return new ObjectDumpConvertor(list); }
