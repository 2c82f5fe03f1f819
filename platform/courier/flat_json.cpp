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

void putBody(JsonSink& out, CheckedBytes& in)
{
	uint32_t count = in.u32();
	out.put('{');
	for (uint32_t i = 0; i < count; ++i) {
		if (i)
			putSeparator(out);
		putFieldKey(out, in.u32());
		putValue(out, static_cast<FieldKind>(in.u8()), in);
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
