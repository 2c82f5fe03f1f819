#include "platform/courier/json_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>

#include "platform/bedrock/hex.h"

namespace zt {

namespace {

// True for a byte written as it is inside a JSON string.
bool plainInJson(unsigned char u) { return u >= 0x20 && u != 0x7f && u != '"' && u != '\\'; }

// Where the run of ASCII bytes written as they are that starts at from ends.
// Most text is such a run whole: valid UTF-8 with nothing to escape.
size_t plainAsciiEnd(std::string_view s, size_t from)
{
	while (from < s.size() && static_cast<unsigned char>(s[from]) < 0x80 &&
		plainInJson(static_cast<unsigned char>(s[from])))
		from++;
	return from;
}

// Valid UTF-8 when its first plain bytes are: those are whole characters.
bool validUtf8After(std::string_view s, size_t plain) { return plain == s.size() || validUtf8(s.substr(plain)); }

// A string that needs no escape, quoted, in one copy.
void putQuoted(JsonSink& out, std::string_view s)
{
	char* p = out.room(s.size() + 2);
	*p++ = '"';
	if (!s.empty())
		std::memcpy(p, s.data(), s.size());
	p += s.size();
	*p++ = '"';
	out.wrote(p);
}

// The escape of a byte that is not plain.
void putEscape(JsonSink& out, unsigned char u)
{
	switch (u) {
	case '"':
		out.put("\\\"");
		return;
	case '\\':
		out.put("\\\\");
		return;
	case '\n':
		out.put("\\n");
		return;
	case '\r':
		out.put("\\r");
		return;
	case '\t':
		out.put("\\t");
		return;
	case '\b':
		out.put("\\b");
		return;
	case '\f':
		out.put("\\f");
		return;
	default: {
		char* p = out.room(6);
		std::memcpy(p, "\\u00", 4);
		p[4] = hexDigit(u >> 4);
		p[5] = hexDigit(u);
		out.wrote(p + 6);
	}
	}
}

}  // namespace

void JsonSink::grow(size_t n)
{
	size_t used = static_cast<size_t>(p_ - buffer_.data());
	buffer_.resize(std::max(used + n, 2 * buffer_.size() + 64));
	p_ = buffer_.data() + used;
	end_ = buffer_.data() + buffer_.size();
}

bool validUtf8(std::string_view s)
{
	size_t i = 0;
	while (i < s.size()) {
		unsigned char c = static_cast<unsigned char>(s[i]);
		if (c < 0x80) {
			++i;
			continue;
		}
		size_t n;
		uint32_t cp;
		if (c >= 0xc2 && c <= 0xdf) {
			n = 1;
			cp = c & 0x1f;
		} else if (c >= 0xe0 && c <= 0xef) {
			n = 2;
			cp = c & 0x0f;
		} else if (c >= 0xf0 && c <= 0xf4) {
			n = 3;
			cp = c & 0x07;
		} else {
			return false;
		}
		if (s.size() - i - 1 < n)
			return false;
		for (size_t k = 1; k <= n; ++k) {
			unsigned char cc = static_cast<unsigned char>(s[i + k]);
			if ((cc & 0xc0) != 0x80)
				return false;
			cp = (cp << 6) | (cc & 0x3f);
		}
		if ((n == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)))
			return false;
		i += n + 1;
	}
	return true;
}

void putJsonString(JsonSink& out, std::string_view s)
{
	out.put('"');
	for (size_t i = 0; i < s.size();) {
		// Runs of plain bytes, most of any text, are copied whole.
		size_t run = i;
		while (run < s.size() && plainInJson(static_cast<unsigned char>(s[run])))
			run++;
		out.put(s.substr(i, run - i));
		if (run == s.size())
			break;
		putEscape(out, static_cast<unsigned char>(s[run]));
		i = run + 1;
	}
	out.put('"');
}

void putHexString(JsonSink& out, std::string_view bytes)
{
	char* p = out.room(2 + 2 * bytes.size());
	*p++ = '"';
	for (char c : bytes) {
		auto u = static_cast<unsigned char>(c);
		*p++ = hexDigit(u >> 4);
		*p++ = hexDigit(u);
	}
	*p++ = '"';
	out.wrote(p);
}

void putStringValue(JsonSink& out, std::string_view s)
{
	size_t plain = plainAsciiEnd(s, 0);
	if (validUtf8After(s, plain)) {
		out.put("{\"str\": ");
		if (plain == s.size())
			putQuoted(out, s);
		else
			putJsonString(out, s);
	} else {
		out.put("{\"strhex\": ");
		putHexString(out, s);
	}
}

void putStringElement(JsonSink& out, std::string_view s)
{
	size_t plain = plainAsciiEnd(s, 0);
	if (plain == s.size()) {
		putQuoted(out, s);
		return;
	}
	if (validUtf8After(s, plain)) {
		putJsonString(out, s);
		return;
	}
	putStringValue(out, s);
	out.put('}');
}

void putIp6(JsonSink& out, const void* bytes)
{
	// glibc writes RFC 5952 text: lowercase, the longest zero run as "::".
	char text[INET6_ADDRSTRLEN];
	out.put('"');
	out.put(inet_ntop(AF_INET6, bytes, text, sizeof text));
	out.put('"');
}

namespace {

struct Opening {
	char text[kValueOpenRoom];
	size_t length;
};
// By FieldKind number; each copied whole, so that no copy is of a length
// known only at run time.
constexpr Opening kOpenings[] = {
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

constexpr bool openingLengthsHold()
{
	for (const Opening& o : kOpenings)
		if (std::char_traits<char>::length(o.text) != o.length)
			return false;
	return std::size(kOpenings) == static_cast<size_t>(FieldKind::MessageArray) + 1;
}
static_assert(openingLengthsHold());

}  // namespace

char* writeValueOpen(char* p, FieldKind kind)
{
	auto index = static_cast<size_t>(kind);
	const Opening& o = kOpenings[index < std::size(kOpenings) ? index : 0];
	std::memcpy(p, o.text, kValueOpenRoom);
	return p + o.length;
}

}  // namespace zt
