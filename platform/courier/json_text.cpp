#include "platform/courier/json_text.h"

#include <arpa/inet.h>

#include <algorithm>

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

// The longest a byte's escape is: \u00XX.
constexpr size_t kEscapeRoom = 6;

// The escape of a byte that is not plain, at p.
char* writeEscape(char* p, unsigned char u)
{
	char letter = 0;
	switch (u) {
	case '"':
		letter = '"';
		break;
	case '\\':
		letter = '\\';
		break;
	case '\n':
		letter = 'n';
		break;
	case '\r':
		letter = 'r';
		break;
	case '\t':
		letter = 't';
		break;
	case '\b':
		letter = 'b';
		break;
	case '\f':
		letter = 'f';
		break;
	default:
		std::memcpy(p, "\\u00", 4);
		p[4] = hexDigit(u >> 4);
		p[5] = hexDigit(u);
		return p + kEscapeRoom;
	}
	p[0] = '\\';
	p[1] = letter;
	return p + 2;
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
	// One scan, a piece at a time into room for the longest text its bytes
	// can make: a long text does not make the buffer six times its size.
	constexpr size_t kPiece = 4096;
	out.put('"');
	for (size_t at = 0; at < s.size(); at += kPiece) {
		std::string_view piece = s.substr(at, kPiece);
		char* p = out.room(kEscapeRoom * piece.size());
		for (char c : piece) {
			auto u = static_cast<unsigned char>(c);
			if (plainInJson(u))
				*p++ = c;
			else
				p = writeEscape(p, u);
		}
		out.wrote(p);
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

void putOtherStringValue(JsonSink& out, std::string_view s)
{
	size_t plain = plainAsciiEnd(s, 0);
	if (validUtf8After(s, plain)) {
		out.put("{\"str\": ");
		putJsonString(out, s);
	} else {
		out.put("{\"strhex\": ");
		putHexString(out, s);
	}
}

void putOtherStringElement(JsonSink& out, std::string_view s)
{
	if (validUtf8After(s, plainAsciiEnd(s, 0))) {
		putJsonString(out, s);
		return;
	}
	putOtherStringValue(out, s);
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

}  // namespace zt
