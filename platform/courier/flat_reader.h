// The cursor the readers of the flattened form use (message::parse, which
// builds a message, FlatView, which only checks and indexes, and an object's
// load from a stored row, which fills its fields): bounds checked reads of
// its little-endian words, the smallest encodings by which a count is
// bounded, and the check of one value as parse checks it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/courier/message.h"

namespace zt {

constexpr bool kLittleHost = std::endian::native == std::endian::little;

// Smallest encodings, for bounding counts by the bytes that remain.
constexpr size_t kMinField = 4 + 1 + 1;    // key, kind, a bool
constexpr size_t kMinNestedEntry = 4 + 4;  // length, a body with no fields

// The little-endian word of the flattened form at p, as a number of this host.
template <class Word>
Word littleWord(const char* p)
{
	static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
	Word v;
	std::memcpy(&v, p, sizeof v);
	if constexpr (kLittleHost)
		return v;
	else if constexpr (sizeof(Word) == 4)
		return __builtin_bswap32(v);
	else
		return __builtin_bswap64(v);
}

// Bounds-checked cursor over the input; every read says whether the bytes were there.
struct FlatReader {
	const char* p;
	const char* end;

	size_t left() const { return static_cast<size_t>(end - p); }

	bool u8(uint8_t& v)
	{
		if (p == end)
			return false;
		v = static_cast<uint8_t>(*p++);
		return true;
	}
	bool u32(uint32_t& v) { return word(v); }
	bool u64(uint64_t& v) { return word(v); }
	template <class Word>
	bool word(Word& v)
	{
		if (left() < sizeof(Word))
			return false;
		v = littleWord<Word>(p);
		p += sizeof(Word);
		return true;
	}
	bool bytes(void* out, size_t n)
	{
		if (left() < n)
			return false;
		if (n)  // an empty value may come with no buffer at all
			std::memcpy(out, p, n);
		p += n;
		return true;
	}
	bool skip(size_t n)
	{
		if (left() < n)
			return false;
		p += n;
		return true;
	}
	// A u32 length and that many bytes, as a view into the input.
	bool counted(std::string_view& out)
	{
		uint32_t n;
		if (!u32(n) || left() < n)
			return false;
		out = std::string_view(p, n);
		p += n;
		return true;
	}
};

// The start of a body at depth (the top level is 1): within the nesting
// limit, and a field count the bytes that remain can hold.
inline ParseError readBodyStart(FlatReader& r, int depth, uint32_t& count)
{
	if (depth > message::kMaxDepth)
		return ParseError::TooDeep;
	if (!r.u32(count))
		return ParseError::Truncated;
	return count > r.left() / kMinField ? ParseError::BadValue : ParseError::None;
}

// The head of a body's field at index: its key, above the key before it
// (previous, which moves on to this one), and a kind FieldKind knows.
inline ParseError readFieldHead(FlatReader& r, uint32_t index, uint32_t& previous, uint32_t& key, FieldKind& kind)
{
	uint8_t kindByte;
	if (!r.u32(key) || !r.u8(kindByte))
		return ParseError::Truncated;
	if (index > 0 && key <= previous)
		return ParseError::DuplicateKey;
	previous = key;
	if (kindByte < static_cast<uint8_t>(FieldKind::U32) || kindByte > static_cast<uint8_t>(FieldKind::MessageArray))
		return ParseError::BadKind;
	kind = static_cast<FieldKind>(kindByte);
	return ParseError::None;
}

// A count, bounded by the bytes that remain at width bytes an element.
inline ParseError readCount(FlatReader& r, size_t width, uint32_t& count)
{
	if (!r.u32(count))
		return ParseError::Truncated;
	return count > r.left() / width ? ParseError::BadValue : ParseError::None;
}

// Checks a value of kind at the reader (a field's value at depth, the top
// level being 1) and steps past it: the verdict message::parse gives it.
ParseError checkFlatValue(FlatReader& r, FieldKind kind, int depth);

}  // namespace zt
