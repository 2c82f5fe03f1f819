#include "platform/courier/flat_json.h"

#include <cstring>

#include "platform/bedrock/check.h"
#include "platform/courier/flat_reader.h"
#include "platform/courier/json_text.h"

namespace zt {

namespace {

// The bytes were checked before any of them is written (FlatView::open):
// every read below finds its bytes, so its verdict is not looked at.
uint8_t u8(FlatReader& in)
{
	uint8_t v = 0;
	in.u8(v);
	return v;
}
uint32_t u32(FlatReader& in)
{
	uint32_t v = 0;
	in.u32(v);
	return v;
}
uint64_t u64(FlatReader& in)
{
	uint64_t v = 0;
	in.u64(v);
	return v;
}
// n bytes as they lie; the reader moves past them.
const char* take(FlatReader& in, size_t n)
{
	const char* start = in.p;
	in.skip(n);
	return start;
}
std::string_view counted(FlatReader& in)
{
	std::string_view v;
	in.counted(v);
	return v;
}

void putBody(JsonSink& out, FlatReader& in);

// A count, then "[", each element written by each, separated, then "]".
template <class Fn>
void putArray(JsonSink& out, FlatReader& in, Fn each)
{
	uint32_t count = u32(in);
	out.put('[');
	for (uint32_t i = 0; i < count; ++i) {
		if (i)
			putSeparator(out);
		each();
	}
	out.put(']');
}

// A nested body behind its length; the length is known good and so not needed.
void putNested(JsonSink& out, FlatReader& in)
{
	u32(in);
	putBody(out, in);
}

void putValue(JsonSink& out, FieldKind kind, FlatReader& in)
{
	if (kind == FieldKind::String)
		putStringValue(out, counted(in));
	else
		putValueOpen(out, kind);
	switch (kind) {
	case FieldKind::U32:
		putNumber(out, u32(in));
		break;
	case FieldKind::U64:
		putNumber(out, u64(in));
		break;
	case FieldKind::Bool:
		out.put(u8(in) ? "true" : "false");
		break;
	case FieldKind::String:
		break;
	case FieldKind::Raw:
		putHexString(out, counted(in));
		break;
	case FieldKind::Be32:
		putIp4(out, take(in, 4));
		break;
	case FieldKind::Addr6:
		putIp6(out, take(in, 16));
		break;
	case FieldKind::U32Array:
		putArray(out, in, [&] { putNumber(out, u32(in)); });
		break;
	case FieldKind::U64Array:
		putArray(out, in, [&] { putNumber(out, u64(in)); });
		break;
	case FieldKind::Be32Array:
		putArray(out, in, [&] { putIp4(out, take(in, 4)); });
		break;
	case FieldKind::StringArray:
		putArray(out, in, [&] { putStringElement(out, counted(in)); });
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
char* writeScalarValue(char* p, FieldKind kind, FlatReader& in)
{
	switch (kind) {
	case FieldKind::U32:
		p = writeNumber(writeValueOpen(p, kind), u32(in));
		break;
	case FieldKind::U64:
		p = writeNumber(writeValueOpen(p, kind), u64(in));
		break;
	case FieldKind::Bool:
		p = writeValueOpen(p, kind);
		if (u8(in)) {
			std::memcpy(p, "true", 4);
			p += 4;
		} else {
			std::memcpy(p, "false", 5);
			p += 5;
		}
		break;
	case FieldKind::Be32:
		p = writeIp4(writeValueOpen(p, kind), take(in, 4));
		break;
	default:
		return nullptr;
	}
	*p++ = '}';
	return p;
}

void putBody(JsonSink& out, FlatReader& in)
{
	uint32_t count = u32(in);
	out.put('{');
	for (uint32_t i = 0; i < count; ++i) {
		char* p = out.room(kScalarFieldRoom);
		if (i) {
			std::memcpy(p, ", ", 2);
			p += 2;
		}
		p = writeFieldKey(p, u32(in));
		auto kind = static_cast<FieldKind>(u8(in));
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
	FlatReader in{flat.data() + 1, flat.data() + flat.size()};  // past the version byte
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
	FlatReader in{messages.flat.data() + kFieldHeadBytes, messages.flat.data() + messages.flat.size()};
	uint32_t count = u32(in);
	for (uint32_t i = 0; i < count; ++i) {
		putNested(out, in);
		out.put('\n');
	}
}

}  // namespace zt
