// The pieces of a message's JSON text form (message_json.h) that both of its
// writers put down: the one that walks a built message and the one that walks
// the flattened bytes (flat_json.h). Keeping them here is what keeps the two
// texts the same, byte for byte. They write through a JsonSink, which fills
// the room of a string directly: a field's text costs a few stores, not a
// string append per piece. Inside the courier library only.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/courier/message.h"

namespace zt {

// Writes text into a string through a pointer into room made ahead: the
// string is grown (by doubling) to hold more than is written, and length
// counts the bytes of it that hold text. The room past them is left as it
// is, so a buffer written again and again is not cleared each time; a
// caller that wants the string to be the text cuts it back to length.
class JsonSink {
public:
	JsonSink(std::string& buffer, size_t& length)
		: buffer_(buffer), length_(length), p_(buffer.data() + length), end_(buffer.data() + buffer.size())
	{
	}
	~JsonSink() { length_ = static_cast<size_t>(p_ - buffer_.data()); }
	JsonSink(const JsonSink&) = delete;
	JsonSink& operator=(const JsonSink&) = delete;

	// Where to write at most n bytes; wrote() then says where the writing ended.
	char* room(size_t n)
	{
		if (static_cast<size_t>(end_ - p_) < n)
			grow(n);
		return p_;
	}
	void wrote(char* end) { p_ = end; }

	void put(char c)
	{
		char* p = room(1);
		*p = c;
		p_ = p + 1;
	}
	void put(std::string_view s)
	{
		char* p = room(s.size());
		if (!s.empty())
			std::memcpy(p, s.data(), s.size());
		p_ = p + s.size();
	}

private:
	void grow(size_t n);

	std::string& buffer_;
	size_t& length_;  // set when the sink ends
	char* p_;         // where the text ends
	char* end_;       // where the room ends
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s);

// True when every byte of s is ASCII written as it is inside a JSON string
// (no control byte, DEL, quote or backslash): such text, most text a
// message holds, is valid UTF-8 and is copied whole. Eight bytes are
// looked at a time: a byte is flagged by its high bit in one of the terms.
inline bool plainAscii(std::string_view s)
{
	constexpr uint64_t kOnes = 0x0101010101010101ull;
	constexpr uint64_t kHighs = 0x8080808080808080ull;
	auto equalTo = [](uint64_t x, uint8_t c) {
		uint64_t v = x ^ (kOnes * c);
		return (v - kOnes) & ~v;
	};
	const char* p = s.data();
	size_t n = s.size();
	for (; n >= 8; p += 8, n -= 8) {
		uint64_t x;
		std::memcpy(&x, p, 8);
		uint64_t flagged = x | ((x - kOnes * 0x20) & ~x) | equalTo(x, '"') | equalTo(x, '\\') | equalTo(x, 0x7f);
		if (flagged & kHighs)
			return false;
	}
	for (; n; ++p, --n) {
		auto u = static_cast<unsigned char>(*p);
		if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\')
			return false;
	}
	return true;
}

// A string known to be plain ASCII as a JSON string at p (room: its size + 2).
inline char* writeQuoted(char* p, std::string_view s)
{
	*p++ = '"';
	if (!s.empty())
		std::memcpy(p, s.data(), s.size());
	p += s.size();
	*p++ = '"';
	return p;
}

// A JSON string with the escapes the text form uses.
void putJsonString(JsonSink& out, std::string_view s);
// Bytes as a JSON string of hex digit pairs.
void putHexString(JsonSink& out, std::string_view bytes);

// The forms of putStringValue and putStringElement for text that is not
// plain ASCII: escapes, other UTF-8 characters, or bytes that are not UTF-8.
void putOtherStringValue(JsonSink& out, std::string_view s);
void putOtherStringElement(JsonSink& out, std::string_view s);

// The opening and value of a string field: {"str": "..." when it is valid
// UTF-8, else {"strhex": "..." (the closing brace is the caller's).
inline void putStringValue(JsonSink& out, std::string_view s)
{
	if (!plainAscii(s)) {
		putOtherStringValue(out, s);
		return;
	}
	constexpr std::string_view kOpen = "{\"str\": ";
	char* p = out.room(kOpen.size() + s.size() + 2);
	std::memcpy(p, kOpen.data(), kOpen.size());
	out.wrote(writeQuoted(p + kOpen.size(), s));
}
// An element of str[]: a JSON string, or {"strhex": "..."} for other bytes.
inline void putStringElement(JsonSink& out, std::string_view s)
{
	if (!plainAscii(s)) {
		putOtherStringElement(out, s);
		return;
	}
	out.wrote(writeQuoted(out.room(s.size() + 2), s));
}
// An IPv6 address from its sixteen bytes, as a JSON string (RFC 5952 text).
void putIp6(JsonSink& out, const void* bytes);
// The writers below write at p, which has the room their constant names
// (JsonSink::room), and return the end of what they wrote; each has a put
// form that takes the room itself.

// The opening of a typed value of kind, ({"u32": ), for every kind but
// String, whose opening depends on its bytes (putStringValue). It writes
// the whole room, only the opening counts.
constexpr size_t kValueOpenRoom = 16;
struct ValueOpening {
	char text[kValueOpenRoom];
	size_t length;
};
// By FieldKind number; each copied whole, so that no copy is of a length
// known only at run time.
inline constexpr ValueOpening kValueOpenings[] = {
	{"", 0},
	{"{\"u32\": ", 8},
	{"{\"u64\": ", 8},
	{"{\"bool\": ", 9},
	{"{\"str\": ", 8},
	{"{\"raw\": ", 8},
	{"{\"ip4\": ", 8},
	{"{\"ip6\": ", 8},
	{"{\"u32[]\": ", 10},
	{"{\"u64[]\": ", 10},
	{"{\"ip4[]\": ", 10},
	{"{\"str[]\": ", 10},
	{"{\"msg\": ", 8},
	{"{\"msg[]\": ", 10},
};
constexpr bool valueOpeningLengthsHold()
{
	for (const ValueOpening& o : kValueOpenings)
		if (std::char_traits<char>::length(o.text) != o.length)
			return false;
	return std::size(kValueOpenings) == static_cast<size_t>(FieldKind::MessageArray) + 1;
}
static_assert(valueOpeningLengthsHold());
inline char* writeValueOpen(char* p, FieldKind kind)
{
	auto index = static_cast<size_t>(kind);
	const ValueOpening& o = kValueOpenings[index < std::size(kValueOpenings) ? index : 0];
	std::memcpy(p, o.text, kValueOpenRoom);
	return p + o.length;
}
inline void putValueOpen(JsonSink& out, FieldKind kind) { out.wrote(writeValueOpen(out.room(kValueOpenRoom), kind)); }

// Decimal digits; most numbers a message holds are single digits (zeros,
// flags, small counts), written without a division.
constexpr size_t kNumberRoom = 20;
template <class Unsigned>
inline char* writeNumber(char* p, Unsigned v)
{
	if (v < 10) {
		*p = static_cast<char>('0' + v);
		return p + 1;
	}
	return std::to_chars(p, p + kNumberRoom, v).ptr;
}
template <class Unsigned>
inline void putNumber(JsonSink& out, Unsigned v)
{
	out.wrote(writeNumber(out.room(kNumberRoom), v));
}

// A bool's whole typed value, {"bool": true} or {"bool": false}.
constexpr size_t kBoolValueRoom = 16;
inline char* writeBoolValue(char* p, bool v)
{
	std::memcpy(p, v ? "{\"bool\": true}\0" : "{\"bool\": false}", kBoolValueRoom);
	return p + (v ? 14 : 15);
}

// An IPv4 address from its four bytes in network order, as a JSON string
// (dotted decimal, as inet_ntop writes it).
constexpr size_t kIp4Room = 2 + 15;
inline char* writeIp4(char* p, const void* bytes)
{
	const auto* b = static_cast<const unsigned char*>(bytes);
	*p++ = '"';
	for (int i = 0; i < 4; ++i) {
		if (i)
			*p++ = '.';
		unsigned v = b[i];
		if (v >= 100)
			*p++ = static_cast<char>('0' + v / 100);
		if (v >= 10)
			*p++ = static_cast<char>('0' + v / 10 % 10);
		*p++ = static_cast<char>('0' + v % 10);
	}
	*p++ = '"';
	return p;
}
inline void putIp4(JsonSink& out, const void* bytes) { out.wrote(writeIp4(out.room(kIp4Room), bytes)); }

// The opening of a field, its key as lowercase hex ("0xfe0010": ): "0x",
// at most eight digits, quotes and ": ".
constexpr size_t kFieldKeyRoom = 3 + 8 + 3;
inline char* writeFieldKey(char* p, uint32_t key)
{
	std::memcpy(p, "\"0x", 3);
	p += 3;
	int digits = key ? (32 - __builtin_clz(key) + 3) / 4 : 1;
	if constexpr (std::endian::native == std::endian::little) {
		// All eight digits at once: each nibble spread to a byte of its own
		// (the lowest in the lowest byte), made a digit, the most significant
		// put first, and the leading zeros shifted out.
		uint64_t x = key;
		x = (x | x << 16) & 0x0000ffff0000ffffull;
		x = (x | x << 8) & 0x00ff00ff00ff00ffull;
		x = (x | x << 4) & 0x0f0f0f0f0f0f0f0full;
		uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
		x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
		x = __builtin_bswap64(x) >> (8 * (8 - digits));
		std::memcpy(p, &x, 8);
	} else {
		for (int i = digits - 1; i >= 0; --i, key >>= 4)
			p[i] = "0123456789abcdef"[key & 15];
	}
	p += digits;
	std::memcpy(p, "\": ", 3);
	return p + 3;
}

inline void putFieldKey(JsonSink& out, uint32_t key) { out.wrote(writeFieldKey(out.room(kFieldKeyRoom), key)); }

// The openings of keys met before, kept by key: the objects of a get-all
// page are of one type, so each field key comes again in every object and
// is copied from here instead of written anew. A slot holds the last key
// that fell in it; a key that finds another there is written and replaces it.
class FieldKeyTexts {
public:
	// Room to give write(): each opening is copied whole.
	static constexpr size_t kRoom = 16;
	static_assert(kFieldKeyRoom <= kRoom);

	FieldKeyTexts()
	{
		// Every slot starts as key 0's, which is right for key 0 and is only
		// ever looked at for it: another key finds its own key missing.
		Slot zero{};
		zero.length = static_cast<uint8_t>(writeFieldKey(zero.text, 0) - zero.text);
		for (Slot& s : slots_)
			s = zero;
	}

	char* write(char* p, uint32_t key)
	{
		Slot& s = slots_[(key ^ key >> 16) % kSlots];
		if (s.key != key) {
			s.key = key;
			s.length = static_cast<uint8_t>(writeFieldKey(s.text, key) - s.text);
		}
		std::memcpy(p, s.text, kRoom);
		return p + s.length;
	}

private:
	static constexpr size_t kSlots = 128;
	struct Slot {
		uint32_t key = 0;
		uint8_t length = 0;
		char text[kRoom] = {};
	};
	Slot slots_[kSlots];
};

// Between two elements of an array or two fields of a message.
inline void putSeparator(JsonSink& out) { out.put(std::string_view(", ", 2)); }

}  // namespace zt
