#include "platform/courier/flat_json.h"

#include <cstring>

#include "platform/bedrock/check.h"
#include "platform/courier/flat_reader.h"
#include "platform/courier/json_text.h"

namespace zt {

namespace {

// The bytes were checked before any of them is written (FlatView::open), so
// the walk below reads without bounds checks: every count and length it
// meets is one the check found backed by bytes.
class CheckedBytes {
public:
	explicit CheckedBytes(const char* p) : p_(p) {}

	const char* at() const { return p_; }
	uint8_t u8() { return static_cast<uint8_t>(*p_++); }
	uint32_t u32()
	{
		uint32_t v;
		std::memcpy(&v, p_, 4);
		if constexpr (!kLittleHost)
			v = __builtin_bswap32(v);
		p_ += 4;
		return v;
	}
	uint64_t u64()
	{
		uint64_t v;
		std::memcpy(&v, p_, 8);
		if constexpr (!kLittleHost)
			v = __builtin_bswap64(v);
		p_ += 8;
		return v;
	}
	// n bytes as they lie; the cursor moves past them.
	const char* take(size_t n)
	{
		const char* start = p_;
		p_ += n;
		return start;
	}
	std::string_view counted()
	{
		uint32_t n = u32();
		return std::string_view(take(n), n);
	}

private:
	const char* p_;
};

void putBody(JsonSink& out, CheckedBytes& in);

// A count, then "[", each element written by each, separated, then "]".
template <class Fn>
void putArray(JsonSink& out, CheckedBytes& in, Fn each)
{
	uint32_t count = in.u32();
	out.put('[');
	for (uint32_t i = 0; i < count; ++i) {
		if (i)
			putSeparator(out);
		each();
	}
	out.put(']');
}

// A nested body behind its length; the length is known good and so not needed.
void putNested(JsonSink& out, CheckedBytes& in)
{
	in.u32();
	putBody(out, in);
}

void putValue(JsonSink& out, FieldKind kind, CheckedBytes& in)
{
	if (kind == FieldKind::String)
		putStringValue(out, in.counted());
	else
		putValueOpen(out, kind);
	switch (kind) {
	case FieldKind::U32:
		putNumber(out, in.u32());
		break;
	case FieldKind::U64:
		putNumber(out, in.u64());
		break;
	case FieldKind::Bool:
		out.put(in.u8() ? "true" : "false");
		break;
	case FieldKind::String:
		break;
	case FieldKind::Raw:
		putHexString(out, in.counted());
		break;
	case FieldKind::Be32:
		putIp4(out, in.take(4));
		break;
	case FieldKind::Addr6:
		putIp6(out, in.take(16));
		break;
	case FieldKind::U32Array:
		putArray(out, in, [&] { putNumber(out, in.u32()); });
		break;
	case FieldKind::U64Array:
		putArray(out, in, [&] { putNumber(out, in.u64()); });
		break;
	case FieldKind::Be32Array:
		putArray(out, in, [&] { putIp4(out, in.take(4)); });
		break;
	case FieldKind::StringArray:
		putArray(out, in, [&] { putStringElement(out, in.counted()); });
		break;
	case FieldKind::Message:
		putNested(out, in);
		break;
	case FieldKind::MessageArray:
		putArray(out, in, [&] { putNested(out, in); });
		break;
	}
	out.put('}');
}

// A field's separator, key and, for the kinds of one fixed-size value, the
// whole typed value fit in one stretch of room: most fields of an object
// cost one room check.
constexpr size_t kScalarFieldRoom = 2 + kFieldKeyRoom + kValueOpenRoom + kNumberRoom + 1;

// Writes the value of a kind of one fixed-size value at p; nullptr for any
// other kind (nothing is read then).
char* writeScalarValue(char* p, FieldKind kind, CheckedBytes& in)
{
	switch (kind) {
	case FieldKind::U32:
		p = writeNumber(writeValueOpen(p, kind), in.u32());
		break;
	case FieldKind::U64:
		p = writeNumber(writeValueOpen(p, kind), in.u64());
		break;
	case FieldKind::Bool:
		p = writeValueOpen(p, kind);
		if (in.u8()) {
			std::memcpy(p, "true", 4);
			p += 4;
		} else {
			std::memcpy(p, "false", 5);
			p += 5;
		}
		break;
	case FieldKind::Be32:
		p = writeIp4(writeValueOpen(p, kind), in.take(4));
		break;
	default:
		return nullptr;
	}
	*p++ = '}';
	return p;
}

void putBody(JsonSink& out, CheckedBytes& in)
{
	uint32_t count = in.u32();
	out.put('{');
	for (uint32_t i = 0; i < count; ++i) {
		char* p = out.room(kScalarFieldRoom);
		if (i) {
			std::memcpy(p, ", ", 2);
			p += 2;
		}
		p = writeFieldKey(p, in.u32());
		auto kind = static_cast<FieldKind>(in.u8());
		if (char* end = writeScalarValue(p, kind, in)) {
			out.wrote(end);
			continue;
		}
		out.wrote(p);
		putValue(out, kind, in);
	}
	out.put('}');
}

}  // namespace

ParseError appendJsonFromFlat(std::string& out, std::string_view flat)
{
	FlatView view;
	if (ParseError e = view.open(flat); e != ParseError::None)
		return e;
	CheckedBytes in(flat.data() + 1);  // past the version byte
	size_t length = out.size();
	{
		JsonSink sink(out, length);
		putBody(sink, in);
	}
	out.resize(length);
	return ParseError::None;
}

void JsonLines::append(const FlatView::Field& messages)
{
	JsonSink out(buffer_, length_);
	WDX_ASSERT(messages.kind == FieldKind::MessageArray);
	constexpr size_t kFieldHeadBytes = 4 + 1;  // key, kind
	CheckedBytes in(messages.flat.data() + kFieldHeadBytes);
	uint32_t count = in.u32();
	for (uint32_t i = 0; i < count; ++i) {
		putNested(out, in);
		out.put('\n');
	}
}

}  // namespace zt
