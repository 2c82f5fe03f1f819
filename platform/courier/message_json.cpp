// The JSON text form of zt::message (see message_json.h). The reader is not a
// general JSON parser: it follows the shape of a message (objects of typed
// values), so its recursion is bounded by the message nesting limit and it
// builds fields directly, without a JSON tree in between.
#include "platform/courier/message_json.h"
#include "platform/bedrock/hex.h"
#include "platform/courier/json_text.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace zt {

namespace {

// --- writing ---

template <class T, class Fn>
void putArray(JsonSink& out, const std::vector<T>& values, Fn each)
{
	out.put('[');
	for (size_t i = 0; i < values.size(); ++i) {
		if (i)
			putSeparator(out);
		each(values[i]);
	}
	out.put(']');
}

// putValue and putMessage call each other for nested messages, so one of them has to be declared
// ahead.
void putMessage(JsonSink& out, const message& m);

// The std::get calls rely on f.kind naming the alternative that f.value holds; a mismatch would
// throw std::bad_variant_access.
void putValue(JsonSink& out, const message::Field& f)
{
	const message::Value& v = f.value;
	// The type name of a string depends on its bytes (str, or strhex when they are not UTF-8), so
	// putStringValue writes both name and value. The other kinds have a fixed name and get their
	// value from the switch.
	if (f.kind == FieldKind::String)
		putStringValue(out, std::get<std::string>(v));
	else
		putValueOpen(out, f.kind);
	switch (f.kind) {
	case FieldKind::U32:
		putNumber(out, std::get<uint32_t>(v));
		break;
	case FieldKind::U64:
		putNumber(out, std::get<uint64_t>(v));
		break;
	case FieldKind::Bool:
		out.put(std::get<bool>(v) ? "true" : "false");
		break;
	case FieldKind::String:
		break;
	case FieldKind::Raw:
		// Raw bytes are held in a std::string just as String is, so only the kind tells the two
		// apart.
		putHexString(out, std::get<std::string>(v));
		break;
	case FieldKind::Be32:
		putIp4(out, &std::get<Be32>(v).value);
		break;
	case FieldKind::Addr6:
		putIp6(out, std::get<Addr6>(v).bytes.data());
		break;
	case FieldKind::U32Array:
		putArray(out, std::get<std::vector<uint32_t>>(v), [&](uint32_t x) { putNumber(out, x); });
		break;
	case FieldKind::U64Array:
		putArray(out, std::get<std::vector<uint64_t>>(v), [&](uint64_t x) { putNumber(out, x); });
		break;
	case FieldKind::Be32Array:
		putArray(out, std::get<std::vector<Be32>>(v), [&](Be32 x) { putIp4(out, &x.value); });
		break;
	case FieldKind::StringArray:
		putArray(out, std::get<std::vector<std::string>>(v), [&](const std::string& s) { putStringElement(out, s); });
		break;
	case FieldKind::Message:
		// A single nested message is held as the first element of a vector, which must not be
		// empty: front() on an empty vector is undefined.
		putMessage(out, std::get<std::vector<message>>(v).front());
		break;
	case FieldKind::MessageArray: {
		// A page built in place holds its items flattened: read back, they
		// print as the messages they are.
		const auto* flat = std::get_if<FlatMessages>(&v);
		const std::vector<message> unpacked = flat ? flat->unpack() : std::vector<message>{};
		// Both branches are const lvalues of one type, so the conditional picks a vector by
		// reference and copies no messages.
		putArray(out, flat ? unpacked : std::get<std::vector<message>>(v),
			[&](const message& m) { putMessage(out, m); });
		break;
	}
	}
	// Closes the typed object that putStringValue or putValueOpen began.
	out.put('}');
}

void putMessage(JsonSink& out, const message& m)
{
	out.put('{');
	bool first = true;
	for (const message::Field& f : m) {
		if (!first)
			putSeparator(out);
		first = false;
		putFieldKey(out, f.key);
		putValue(out, f);
	}
	out.put('}');
}

// --- reading ---

// A field id: "0x" and hex digits, or decimal digits; at most 0xffffffff.
bool parseKey(std::string_view text, uint32_t& key)
{
	unsigned base = 10;
	// The prefix counts only with a digit after it: a bare "0x" stays in base 10 and is refused at
	// the x.
	if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
		base = 16;
		text.remove_prefix(2);
	}
	if (text.empty())
		return false;
	uint64_t v = 0;
	for (char c : text) {
		int d = zt::hexDigitValue(c);
		// hexDigitValue also knows a to f, so base 10 needs the second test: "1f" without the
		// prefix is refused.
		if (d < 0 || d >= static_cast<int>(base))
			return false;
		v = v * base + static_cast<unsigned>(d);
		// Checking after each digit keeps v within 32 bits before the next step, so the
		// multiplication cannot overflow 64 bits however long the text is.
		if (v > UINT32_MAX)
			return false;
	}
	key = static_cast<uint32_t>(v);
	return true;
}

// Appends one code point as one to four bytes: the lead byte holds the top bits, each following
// byte six more. 0xe9 becomes 0xc3 0xa9. There is no check for surrogates or values above
// 0x10ffff; readString rejects or joins surrogates before it calls.
void appendUtf8(std::string& out, uint32_t cp)
{
	if (cp < 0x80) {
		out += static_cast<char>(cp);
	} else if (cp < 0x800) {
		out += static_cast<char>(0xc0 | cp >> 6);
		out += static_cast<char>(0x80 | (cp & 0x3f));
	} else if (cp < 0x10000) {
		out += static_cast<char>(0xe0 | cp >> 12);
		out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
		out += static_cast<char>(0x80 | (cp & 0x3f));
	} else {
		out += static_cast<char>(0xf0 | cp >> 18);
		out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
		out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
		out += static_cast<char>(0x80 | (cp & 0x3f));
	}
}

// Recursive descent over s_ with one shared cursor, pos_. readMessage and readValue call each
// other for nested messages; the other read methods take a token or a list at the cursor. A read
// method that returns false has already had its reason recorded by fail, so callers just pass the
// false up. Nothing resets the cursor or the error, so a Reader serves one document.
class Reader {
public:
	explicit Reader(std::string_view text) : s_(text) {}

	bool document(message& out)
	{
		// The outermost message counts as depth 1, so kMaxDepth is the number of levels allowed
		// with this one included.
		if (!readMessage(out, 1))
			return false;
		skipSpace();
		if (pos_ != s_.size())
			return fail("unexpected text after the message");
		return true;
	}

	const std::string& error() const { return error_; }

private:
	// A view, not a copy: the text must outlive the Reader.
	std::string_view s_;
	// Never passes s_.size(), so s_.size() - pos_ is the count of bytes left and cannot wrap.
	size_t pos_ = 0;
	std::string path_;  // where the reader is, e.g. "0xfe0002[3]/0xfe0010"
	std::string error_;

	// Keeps only the first error. Path and offset are taken from the current state, so a caller
	// that wants the offset of a bad value's start moves pos_ back first. The result is always
	// false, to allow return fail(...).
	bool fail(const std::string& what)
	{
		if (error_.empty()) {
			error_ = path_.empty() ? what : "key " + path_ + ": " + what;
			error_ += " (offset ";
			error_ += std::to_string(pos_);
			error_ += ')';
		}
		return false;
	}

	void skipSpace()
	{
		while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
			++pos_;
	}

	// Skips space, then takes c if it is next.
	bool take(char c)
	{
		skipSpace();
		if (pos_ < s_.size() && s_[pos_] == c) {
			++pos_;
			return true;
		}
		return false;
	}

	bool expect(char c, const char* what)
	{
		if (take(c))
			return true;
		// take has skipped the space, so the offset in the error is that of the unexpected
		// character.
		return fail(pos_ < s_.size() ? std::string("expected ") + what
									 : "unexpected end of text, expected " + std::string(what));
	}

	bool peek(char c)
	{
		skipSpace();
		return pos_ < s_.size() && s_[pos_] == c;
	}

	bool readHex4(uint32_t& v)
	{
		if (s_.size() - pos_ < 4)
			return fail("\\u escape needs four hex digits");
		v = 0;
		for (int i = 0; i < 4; ++i) {
			int d = zt::hexDigitValue(s_[pos_ + i]);
			if (d < 0)
				return fail("\\u escape needs four hex digits");
			// Four bits per digit, the first digit ending up highest: 00e9 gives 0xe9.
			v = v << 4 | static_cast<uint32_t>(d);
		}
		pos_ += 4;
		return true;
	}

	// A JSON string, decoded to UTF-8 bytes (\u0000 becomes a NUL byte).
	bool readString(std::string& out, const char* what)
	{
		if (!expect('"', what))
			return false;
		out.clear();
		// Just past the opening quote; the UTF-8 error at the end reports this offset.
		size_t start = pos_;
		for (;;) {
			// Copy the run up to the next quote, backslash or control byte at once.
			size_t run = pos_;
			// The cast matters where char is signed: a UTF-8 byte such as 0xc3 would be negative,
			// compare below 0x20 and be refused as a control character.
			while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' && static_cast<unsigned char>(s_[run]) >= 0x20)
				++run;
			out.append(s_.data() + pos_, run - pos_);
			pos_ = run;
			if (pos_ == s_.size())
				return fail("unterminated string");
			char c = s_[pos_];
			if (c == '"') {
				++pos_;
				break;
			}
			if (c != '\\')
				return fail("control character in string; write it as \\u00XX");
			// Steps over the backslash; text that ends here has no escape letter to read.
			if (++pos_ == s_.size())
				return fail("unterminated string");
			char e = s_[pos_++];
			switch (e) {
			case '"':
				out += '"';
				break;
			case '\\':
				out += '\\';
				break;
			case '/':
				out += '/';
				break;
			case 'b':
				out += '\b';
				break;
			case 'f':
				out += '\f';
				break;
			case 'n':
				out += '\n';
				break;
			case 'r':
				out += '\r';
				break;
			case 't':
				out += '\t';
				break;
			case 'u': {
				uint32_t cp = 0;
				if (!readHex4(cp))
					return false;
				// A low half is legal only after a high one, and such a pair is consumed together
				// below, so one met here stands alone.
				if (cp >= 0xdc00 && cp <= 0xdfff)
					return fail("unpaired low surrogate in \\u escape");
				if (cp >= 0xd800 && cp <= 0xdbff) {
					uint32_t low = 0;
					if (s_.size() - pos_ < 2 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
						return fail("high surrogate in \\u escape without its low half");
					pos_ += 2;
					if (!readHex4(low))
						return false;
					if (low < 0xdc00 || low > 0xdfff)
						return fail("high surrogate in \\u escape without its low half");
					cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
				}
				appendUtf8(out, cp);
				break;
			}
			default:
				// Back onto the escape letter, so that the offset points at it.
				--pos_;
				return fail(std::string("unknown escape \\") + e + " in string");
			}
		}
		// Escapes yield whole code points, so this check is there for the bytes copied unchanged
		// from the text.
		if (!validUtf8(out)) {
			pos_ = start;
			return fail("string is not valid UTF-8 (use {\"strhex\": ...} for such bytes)");
		}
		return true;
	}

	// A JSON number that is a non-negative integer no larger than max.
	bool readUnsigned(uint64_t max, uint64_t& v, const char* type)
	{
		skipSpace();
		size_t start = pos_;
		if (pos_ == s_.size())
			return fail(std::string("unexpected end of text, expected a ") + type + " number");
		if (s_[pos_] == '-')
			return fail(std::string(type) + " value must not be negative");
		if (s_[pos_] < '0' || s_[pos_] > '9')
			return fail(std::string("expected a ") + type + " number");
		if (s_[pos_] == '0' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' && s_[pos_ + 1] <= '9')
			return fail(std::string(type) + " value has a leading zero");
		v = 0;
		// Overflow is only noted here, so that the loop still consumes all the digits and the
		// error can quote the whole number.
		bool overflow = false;
		while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
			unsigned d = static_cast<unsigned>(s_[pos_++] - '0');
			// Tests v * 10 + d > max without computing it, as the product itself could wrap for
			// u64. With max 4294967295 and v 429496729, a last digit 5 passes because (max - 5) /
			// 10 is 429496729, while 6 fails because (max - 6) / 10 is 429496728. max must be at
			// least 9, or max - d would wrap.
			if (v > (max - d) / 10)
				overflow = true;
			else
				v = v * 10 + d;
		}
		// Other trailing characters, as in 5x, are left to the caller, which then misses its comma
		// or closing bracket.
		if (pos_ < s_.size() && (s_[pos_] == '.' || s_[pos_] == 'e' || s_[pos_] == 'E'))
			return fail(std::string(type) + " value must be a whole number");
		if (overflow) {
			std::string digits(s_.substr(start, pos_ - start));
			pos_ = start;
			return fail(std::string(type) + " value " + digits + " is out of range");
		}
		return true;
	}

	// A list: '[' then elements read by each(index), separated by commas, then ']'.
	template <class Fn>
	bool readArray(Fn each)
	{
		if (!expect('[', "'[' to start an array"))
			return false;
		if (take(']'))
			return true;
		// An element must follow each comma, so [1,] fails inside each, which meets the bracket
		// where a value should be.
		for (size_t i = 0;; ++i) {
			if (!each(i))
				return false;
			if (take(']'))
				return true;
			if (!expect(',', "',' or ']' in array"))
				return false;
		}
	}

	// The UTF-8 check in readString sees only the hex text, so the decoded bytes need not be
	// UTF-8.
	bool readHexString(std::string& out, const char* type)
	{
		std::string text;
		skipSpace();
		size_t start = pos_;
		if (!readString(text, (std::string("a string of hex digits for ") + type).c_str()))
			return false;
		if (!readHex(text, out)) {
			pos_ = start;
			return fail(std::string(type) + " value must be pairs of hex digits");
		}
		return true;
	}

	// out must have room for the family: inet_pton writes 4 bytes for AF_INET and 16 for AF_INET6,
	// in network byte order.
	bool readAddress(int family, void* out, const char* type)
	{
		std::string text;
		skipSpace();
		size_t start = pos_;
		if (!readString(text, (std::string("an address string for ") + type).c_str()))
			return false;
		// A NUL inside would let inet_pton see only the part before it.
		if (text.find('\0') != std::string::npos || inet_pton(family, text.c_str(), out) != 1) {
			pos_ = start;
			return fail(std::string(type) + " value \"" + text.substr(0, 64) + "\" is not an " +
				(family == AF_INET ? "IPv4" : "IPv6") + " address");
		}
		return true;
	}

	// An element of str[]: a JSON string, or {"strhex": "..."} for bytes that are not UTF-8.
	bool readStringElement(std::string& out)
	{
		if (!peek('{'))
			return readString(out, "a string or {\"strhex\": ...}");
		// peek has skipped the space, so pos_ is on the brace.
		++pos_;
		std::string type;
		if (!readString(type, "\"strhex\""))
			return false;
		if (type != "strhex")
			return fail("a str[] element object must be {\"strhex\": ...}");
		return expect(':', "':'") && readHexString(out, "strhex") && expect('}', "'}' after the strhex value");
	}

	bool readMessage(message& m, int depth)
	{
		if (depth > message::kMaxDepth)
			return fail(std::string("messages nested deeper than ") + std::to_string(message::kMaxDepth));
		if (!expect('{', "'{' to start a message"))
			return false;
		if (take('}'))
			return true;
		for (;;) {
			skipSpace();
			size_t keyPos = pos_;
			std::string keyText;
			if (!readString(keyText, "a field key string"))
				return false;
			uint32_t key;
			if (!parseKey(keyText, key)) {
				pos_ = keyPos;
				return fail("bad field key \"" + keyText.substr(0, 32) +
					"\": expected \"0x\" and hex digits or a decimal number, at most 0xffffffff");
			}
			// path_ is longer by this key while its value is read. It is cut back only on success;
			// after a failure fail has already copied it into the error.
			size_t pathLen = path_.size();
			if (pathLen)
				path_ += '/';
			path_ += hexNumber(key);
			// Compares the parsed number, not the text, so "0x10" and "16" in one message are
			// duplicates. The key is already in path_, so the error names it.
			if (m.has(key)) {
				pos_ = keyPos;
				return fail("duplicate field key");
			}
			if (!expect(':', "':' after the field key") || !readValue(m, key, depth))
				return false;
			path_.resize(pathLen);
			if (take('}'))
				return true;
			// The loop then demands another key, so a comma before the closing brace is refused.
			if (!expect(',', "',' or '}' after a field"))
				return false;
		}
	}

	// A typed value, {"type": value}, stored as field key of m.
	bool readValue(message& m, uint32_t key, int depth)
	{
		if (!expect('{', "a typed value such as {\"u32\": 5}"))
			return false;
		skipSpace();
		// Lets the unknown type error at the end point at the type name instead of the text after
		// it.
		size_t typePos = pos_;
		std::string type;
		if (!readString(type, "a value type such as \"u32\""))
			return false;
		if (!expect(':', "':' after the value type"))
			return false;
		if (type == "u32") {
			uint64_t v;
			if (!readUnsigned(UINT32_MAX, v, "u32"))
				return false;
			// The range check makes the cast exact. Its type matters too: v itself would be passed
			// as a uint64_t, as in the u64 branch.
			m.insert(key, static_cast<uint32_t>(v));
		} else if (type == "u64") {
			uint64_t v;
			if (!readUnsigned(UINT64_MAX, v, "u64"))
				return false;
			m.insert(key, v);
		} else if (type == "bool") {
			skipSpace();
			std::string_view rest = s_.substr(pos_);
			// Only the prefix is matched; a word such as truex is refused by the check for '}' at
			// the end.
			bool v = rest.starts_with("true");
			if (!v && !rest.starts_with("false"))
				return fail("bool value must be true or false");
			pos_ += v ? 4 : 5;
			m.insert(key, v);
		} else if (type == "str") {
			std::string v;
			if (!readString(v, "a string for str"))
				return false;
			m.insert(key, std::move(v));
		} else if (type == "strhex") {
			std::string v;
			if (!readHexString(v, "strhex"))
				return false;
			// Stored as a std::string just like str, so the field does not remember which of the
			// two names it was read from.
			m.insert(key, std::move(v));
		} else if (type == "raw") {
			// The Raw type is what sets these bytes apart from the std::string of a strhex value.
			Raw v;
			if (!readHexString(v.bytes, "raw"))
				return false;
			m.insert(key, std::move(v));
		} else if (type == "ip4") {
			Be32 v;
			if (!readAddress(AF_INET, &v.value, "ip4"))
				return false;
			m.insert(key, v);
		} else if (type == "ip6") {
			Addr6 v;
			if (!readAddress(AF_INET6, v.bytes.data(), "ip6"))
				return false;
			m.insert(key, v);
		} else if (type == "u32[]") {
			std::vector<uint32_t> v;
			if (!readArray([&](size_t) {
					uint64_t x;
					if (!readUnsigned(UINT32_MAX, x, "u32"))
						return false;
					v.push_back(static_cast<uint32_t>(x));
					return true;
				}))
				return false;
			m.insert_vector(key, std::move(v));
		} else if (type == "u64[]") {
			std::vector<uint64_t> v;
			if (!readArray([&](size_t) {
					uint64_t x;
					if (!readUnsigned(UINT64_MAX, x, "u64"))
						return false;
					v.push_back(x);
					return true;
				}))
				return false;
			m.insert_vector(key, std::move(v));
		} else if (type == "ip4[]") {
			std::vector<Be32> v;
			if (!readArray([&](size_t) {
					Be32 x;
					if (!readAddress(AF_INET, &x.value, "ip4"))
						return false;
					v.push_back(x);
					return true;
				}))
				return false;
			m.insert_vector(key, std::move(v));
		} else if (type == "str[]") {
			std::vector<std::string> v;
			if (!readArray([&](size_t) {
					std::string x;
					if (!readStringElement(x))
						return false;
					v.push_back(std::move(x));
					return true;
				}))
				return false;
			m.insert_vector(key, std::move(v));
		} else if (type == "msg") {
			// Filled apart from m, which gets the field only once the nested message has been read
			// whole.
			message v;
			if (!readMessage(v, depth + 1))
				return false;
			m.insert(key, std::move(v));
		} else if (type == "msg[]") {
			std::vector<message> v;
			size_t pathLen = path_.size();
			if (!readArray([&](size_t i) {
					// Cuts off the index of the element before, so 0xfe0002[0] turns into
					// 0xfe0002[1] and the indexes do not pile up.
					path_.resize(pathLen);
					path_ += '[' + std::to_string(i) + ']';
					v.emplace_back();
					// The nested read fills vectors of its own, so v does not grow meanwhile and
					// the reference to its last element stays valid.
					return readMessage(v.back(), depth + 1);
				}))
				return false;
			path_.resize(pathLen);
			m.insert_vector(key, std::move(v));
		} else {
			pos_ = typePos;
			return fail("unknown value type \"" + type.substr(0, 32) +
				"\" (expected u32, u64, bool, str, strhex, raw, ip4, ip6, u32[], u64[], ip4[], str[], msg or msg[])");
		}
		// A second member, as in {"u32": 5, "u64": 6}, ends up here at the comma.
		if (!take('}'))
			return fail(pos_ < s_.size() ? "a typed value holds exactly one member; expected '}'"
										 : "unexpected end of text, expected '}'");
		return true;
	}
};

}  // namespace

std::string toJson(const message& m)
{
	std::string out;
	appendJson(out, m);
	return out;
}

void appendJson(std::string& out, const message& m)
{
	// Starting at the current end keeps the text that out already holds.
	size_t length = out.size();
	{
		JsonSink sink(out, length);
		putMessage(sink, m);
	}
	// The block above has ended the sink's life, so nothing writes to out through it after this
	// cut.
	out.resize(length);
}

bool fromJson(std::string_view text, message& out, std::string* error)
{
	// Parsing into a local message keeps the fields of a half-read text from reaching out.
	message m;
	Reader reader(text);
	if (!reader.document(m)) {
		out.clear();
		if (error)
			*error = reader.error();
		return false;
	}
	out = std::move(m);
	if (error)
		error->clear();
	return true;
}

}  // namespace zt
