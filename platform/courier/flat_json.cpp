#include "platform/courier/flat_json.h"

#include <cstring>

#include "platform/bedrock/check.h"
#include "platform/courier/flat_reader.h"
#include "platform/courier/json_text.h"

namespace zt {

namespace {

// A cursor over bytes FlatView::open has checked: every read finds its
// bytes and every count and length is within them, so none is checked again.
struct CheckedBytes {
	const char* p;

	uint8_t u8() { return static_cast<uint8_t>(*p++); }
	uint32_t u32() { return word<uint32_t>(); }
	uint64_t u64() { return word<uint64_t>(); }
	template <class Word>
	Word word()
	{
		Word v = littleWord<Word>(p);
		p += sizeof(Word);
		return v;
	}
	// n bytes as they lie; the cursor moves past them.
	const char* take(size_t n)
	{
		const char* start = p;
		p += n;
		return start;
	}
	std::string_view counted()
	{
		uint32_t n = u32();
		return {take(n), n};
	}
};

// A field's separator, key and, for the kinds of one fixed-size value, the
// whole typed value fit in one stretch of room: most fields of an object
// cost one room check.
constexpr size_t kScalarFieldRoom = 2 + FieldKeyTexts::kRoom + kValueOpenRoom + kNumberRoom + 1;
static_assert(kBoolValueRoom <= kValueOpenRoom + kNumberRoom + 1);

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
		return writeBoolValue(p, in.u8() != 0);
	case FieldKind::Be32:
		p = writeIp4(writeValueOpen(p, kind), in.take(4));
		break;
	default:
		return nullptr;
	}
	*p++ = '}';
	return p;
}

// Checked bytes read in order and written as text, with the texts of the
// keys met so far.
class BodyText {
public:
	BodyText(JsonSink& out, FieldKeyTexts& keys, const char* bytes) : out_(out), keys_(keys), in_{bytes} {}

	// A body: its field count, then its fields.
	void body()
	{
		uint32_t count = in_.u32();
		out_.put('{');
		for (uint32_t i = 0; i < count; ++i) {
			char* p = out_.room(kScalarFieldRoom);
			std::memcpy(p, ", ", 2);
			p += i ? 2 : 0;
			p = keys_.write(p, in_.u32());
			auto kind = static_cast<FieldKind>(in_.u8());
			if (char* end = writeScalarValue(p, kind, in_)) {
				out_.wrote(end);
				continue;
			}
			out_.wrote(p);
			value(kind);
		}
		out_.put('}');
	}

	// A nested body behind its length; the length is known good and so not needed.
	void nested()
	{
		in_.u32();
		body();
	}

	uint32_t count() { return in_.u32(); }

private:
	// A count, then "[", each element written by each, separated, then "]".
	template <class Fn>
	void array(Fn each)
	{
		uint32_t n = count();
		out_.put('[');
		for (uint32_t i = 0; i < n; ++i) {
			if (i)
				putSeparator(out_);
			each();
		}
		out_.put(']');
	}

	// The typed value of a kind writeScalarValue leaves.
	void value(FieldKind kind)
	{
		if (kind == FieldKind::String)
			putStringValue(out_, in_.counted());
		else
			putValueOpen(out_, kind);
		switch (kind) {
		case FieldKind::String:
			break;
		case FieldKind::Raw:
			putHexString(out_, in_.counted());
			break;
		case FieldKind::Addr6:
			putIp6(out_, in_.take(16));
			break;
		case FieldKind::U32Array:
			array([&] { putNumber(out_, in_.u32()); });
			break;
		case FieldKind::U64Array:
			array([&] { putNumber(out_, in_.u64()); });
			break;
		case FieldKind::Be32Array:
			array([&] { putIp4(out_, in_.take(4)); });
			break;
		case FieldKind::StringArray:
			array([&] { putStringElement(out_, in_.counted()); });
			break;
		case FieldKind::Message:
			nested();
			break;
		case FieldKind::MessageArray:
			array([&] { nested(); });
			break;
		case FieldKind::U32:
		case FieldKind::U64:
		case FieldKind::Bool:
		case FieldKind::Be32:
			WDX_ASSERT(!"a value of one fixed size is written whole by writeScalarValue");
			break;
		}
		out_.put('}');
	}

	JsonSink& out_;
	FieldKeyTexts& keys_;
	CheckedBytes in_;
};

}  // namespace

ParseError appendJsonFromFlat(std::string& out, std::string_view flat)
{
	FlatView view;
	if (ParseError e = view.open(flat); e != ParseError::None)
		return e;
	size_t length = out.size();
	{
		JsonSink sink(out, length);
		FieldKeyTexts keys;
		BodyText(sink, keys, flat.data() + 1).body();  // past the version byte
	}
	out.resize(length);
	return ParseError::None;
}

JsonLines::JsonLines() : keys_(std::make_unique<FieldKeyTexts>()) {}
JsonLines::~JsonLines() = default;

void JsonLines::append(const FlatView::Field& messages)
{
	JsonSink out(buffer_, length_);
	WDX_ASSERT(messages.kind == FieldKind::MessageArray);
	constexpr size_t kFieldHeadBytes = 4 + 1;  // key, kind
	BodyText text(out, *keys_, messages.flat.data() + kFieldHeadBytes);
	for (uint32_t i = 0, n = text.count(); i < n; ++i) {
		text.nested();
		out.put('\n');
	}
}

}  // namespace zt
