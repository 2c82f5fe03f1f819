#include "platform/courier/json_text.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/bedrock/hex.h"

namespace zt {

namespace {

// True for a byte written as it is inside a JSON string.
bool plainInJson(unsigned char u) { return u >= 0x20 && u != 0x7f && u != '"' && u != '\\'; }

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

void JsonSink::grow(size_t n) { buffer_.resize(std::max(length_ + n, 2 * buffer_.size() + 64)); }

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
	if (validUtf8(s)) {
		out.put("{\"str\": ");
		putJsonString(out, s);
	} else {
		out.put("{\"strhex\": ");
		putHexString(out, s);
	}
}

void putStringElement(JsonSink& out, std::string_view s)
{
	if (validUtf8(s)) {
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

void putValueOpen(JsonSink& out, FieldKind kind)
{
	switch (kind) {
	case FieldKind::U32:
		return out.put("{\"u32\": ");
	case FieldKind::U64:
		return out.put("{\"u64\": ");
	case FieldKind::Bool:
		return out.put("{\"bool\": ");
	case FieldKind::String:
		return out.put("{\"str\": ");
	case FieldKind::Raw:
		return out.put("{\"raw\": ");
	case FieldKind::Be32:
		return out.put("{\"ip4\": ");
	case FieldKind::Addr6:
		return out.put("{\"ip6\": ");
	case FieldKind::U32Array:
		return out.put("{\"u32[]\": ");
	case FieldKind::U64Array:
		return out.put("{\"u64[]\": ");
	case FieldKind::Be32Array:
		return out.put("{\"ip4[]\": ");
	case FieldKind::StringArray:
		return out.put("{\"str[]\": ");
	case FieldKind::Message:
		return out.put("{\"msg\": ");
	case FieldKind::MessageArray:
		return out.put("{\"msg[]\": ");
	}
}

}  // namespace zt
