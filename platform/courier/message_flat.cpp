// The flattened form of zt::message, version 1 (message::kFlatVersion).
//
// It is a file format: the database and the backups hold it, so any change
// needs a new version byte and a reader for the old one. The golden-bytes
// tests in message_flat_test.cpp pin it.
//
//   flat      = u8 version (1), body
//   body      = u32 field count, then each field in strictly ascending key order
//   field     = u32 key, u8 kind (the FieldKind number), payload
//   payload by kind:
//     U32                    4 bytes
//     Be32                   4 bytes as held in memory, i.e. network order
//     U64                    8 bytes
//     Bool                   1 byte, 0 or 1
//     String, Raw            u32 length, the bytes
//     Addr6                  16 bytes, network order
//     U32Array, Be32Array    u32 count, 4 bytes each (Be32 as held in memory)
//     U64Array               u32 count, 8 bytes each
//     StringArray            u32 count, then (u32 length, the bytes) each
//     Message                u32 length, nested body
//     MessageArray           u32 count, then (u32 length, nested body) each
//
// Integers are little-endian and of fixed width: no varints, so that arrays
// are copied in one go and a reader needs no branch per byte. A nested body
// carries no version byte of its own. The top-level body is at depth 1; a
// body deeper than message::kMaxDepth is refused.
//
// A message has exactly one flattened form (sorted unique keys, one bool
// encoding, exact lengths), so flatten(parse(b)) == b for every b that parses.
//
// How malformed input is classified: running past the end inside a header, a
// value or a declared length is Truncated; a count (of fields or of array
// elements) that could not fit even with the smallest element in the bytes
// that remain is BadValue, which also keeps a forged count from reserving
// memory the input does not back.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/bedrock/check.h"
#include "platform/courier/flat_reader.h"
#include "platform/courier/flat_writer.h"
#include "platform/courier/message.h"

namespace zt {

namespace {

static_assert(sizeof(Be32) == 4 && sizeof(Addr6) == 16, "copied to and from the flattened form as they are");

template <class V>
const V& as(const message::Field& f)
{
	const V* v = std::get_if<V>(&f.value);
	WDX_ASSERT(v);
	return *v;
}

size_t bodySize(const message& m);

size_t fieldSize(const message::Field& f)
{
	size_t n = 4 + 1;
	switch (f.kind) {
	case FieldKind::U32:
	case FieldKind::Be32:
		return n + 4;
	case FieldKind::U64:
		return n + 8;
	case FieldKind::Bool:
		return n + 1;
	case FieldKind::String:
	case FieldKind::Raw:
		return n + 4 + as<std::string>(f).size();
	case FieldKind::Addr6:
		return n + 16;
	case FieldKind::U32Array:
		return n + 4 + 4 * as<std::vector<uint32_t>>(f).size();
	case FieldKind::Be32Array:
		return n + 4 + 4 * as<std::vector<Be32>>(f).size();
	case FieldKind::U64Array:
		return n + 4 + 8 * as<std::vector<uint64_t>>(f).size();
	case FieldKind::StringArray:
		n += 4;
		for (const std::string& s : as<std::vector<std::string>>(f))
			n += 4 + s.size();
		return n;
	case FieldKind::Message:
		return n + 4 + bodySize(as<std::vector<message>>(f).front());
	case FieldKind::MessageArray:
		if (const auto* flat = std::get_if<FlatMessages>(&f.value))
			return n + flat->payload().size();
		n += 4;
		for (const message& m : as<std::vector<message>>(f))
			n += 4 + bodySize(m);
		return n;
	}
	WDX_ASSERT(false && "field of unknown kind");
	return n;
}

size_t bodySize(const message& m)
{
	size_t n = 4;
	for (const message::Field& f : m)
		n += fieldSize(f);
	return n;
}

char* writeBody(char* p, const message& m);

// A nested body behind its u32 length; the length is filled in afterwards,
// which spares a second size walk of the nested message.
char* writeNested(char* p, const message& m)
{
	char* body = writeBody(p + 4, m);
	putU32(p, static_cast<uint32_t>(body - (p + 4)));
	return body;
}

template <class T>
char* writeWords(char* p, const std::vector<T>& values)
{
	p = putU32(p, static_cast<uint32_t>(values.size()));
	if constexpr (kLittleHost || std::is_same_v<T, Be32>) {
		return putBytes(p, values.data(), values.size() * sizeof(T));
	} else {
		for (T v : values) {
			if constexpr (sizeof(T) == 8)
				p = putU64(p, v);
			else
				p = putU32(p, v);
		}
		return p;
	}
}

char* writeField(char* p, const message::Field& f)
{
	p = putU32(p, f.key);
	p = putU8(p, static_cast<uint8_t>(f.kind));
	switch (f.kind) {
	case FieldKind::U32:
		return putU32(p, as<uint32_t>(f));
	case FieldKind::Be32:
		return putBytes(p, &as<Be32>(f).value, 4);
	case FieldKind::U64:
		return putU64(p, as<uint64_t>(f));
	case FieldKind::Bool:
		return putU8(p, as<bool>(f) ? 1 : 0);
	case FieldKind::String:
	case FieldKind::Raw:
		return putCounted(p, as<std::string>(f));
	case FieldKind::Addr6:
		return putBytes(p, as<Addr6>(f).bytes.data(), 16);
	case FieldKind::U32Array:
		return writeWords(p, as<std::vector<uint32_t>>(f));
	case FieldKind::Be32Array:
		return writeWords(p, as<std::vector<Be32>>(f));
	case FieldKind::U64Array:
		return writeWords(p, as<std::vector<uint64_t>>(f));
	case FieldKind::StringArray: {
		const auto& values = as<std::vector<std::string>>(f);
		p = putU32(p, static_cast<uint32_t>(values.size()));
		for (const std::string& s : values)
			p = putCounted(p, s);
		return p;
	}
	case FieldKind::Message:
		return writeNested(p, as<std::vector<message>>(f).front());
	case FieldKind::MessageArray: {
		if (const auto* flat = std::get_if<FlatMessages>(&f.value))
			return putBytes(p, flat->payload().data(), flat->payload().size());
		const auto& values = as<std::vector<message>>(f);
		p = putU32(p, static_cast<uint32_t>(values.size()));
		for (const message& m : values)
			p = writeNested(p, m);
		return p;
	}
	}
	WDX_ASSERT(false && "field of unknown kind");
	return p;
}

char* writeBody(char* p, const message& m)
{
	p = putU32(p, static_cast<uint32_t>(m.size()));
	for (const message::Field& f : m)
		p = writeField(p, f);
	return p;
}

// An array of fixed-width words: u32 count, then the words.
template <class T>
ParseError readWords(FlatReader& r, std::vector<T>& out)
{
	uint32_t count;
	if (!r.u32(count))
		return ParseError::Truncated;
	if (count > r.left() / sizeof(T))
		return ParseError::BadValue;
	out.resize(count);
	if constexpr (kLittleHost || std::is_same_v<T, Be32>) {
		r.bytes(out.data(), count * sizeof(T));
	} else {
		for (T& v : out) {
			if constexpr (sizeof(T) == 8)
				r.u64(v);
			else
				r.u32(v);
		}
	}
	return ParseError::None;
}

}  // namespace

size_t message::flatSize() const { return 1 + bodySize(*this); }

size_t FlatMessages::appendWithin(const message& m, size_t room)
{
	size_t body = bodySize(m);
	if (1 + body > room)  // measured first: nothing is written for a message that does not fit
		return 1 + body;
	size_t start = 0;
	startEntry(start);
	payload_.resize(start + 4 + body);
	char* end = writeBody(payload_.data() + start + 4, m);
	WDX_ASSERT(end == payload_.data() + payload_.size());
	return endEntryWithin(start, room);
}

void FlatMessageWriter::grow(size_t n)
{
	size_t used = static_cast<size_t>(p_ - out_.data());
	out_.resize(used + std::max(n, kGrowStep));
	p_ = out_.data() + used;
	limit_ = out_.data() + out_.size();
}

std::string& FlatMessages::startEntry(size_t& start)
{
	WDX_ASSERT(count() < UINT32_MAX);
	if (payload_.empty())
		payload_.resize(4);
	start = payload_.size();
	payload_.resize(start + 4);  // the entry's length, known at its end
	return payload_;
}

size_t FlatMessages::endEntryWithin(size_t start, size_t room)
{
	size_t body = payload_.size() - start - 4;
	size_t size = 1 + body;  // as the message's flatSize: the version byte and the body
	size_t count = this->count();
	if (size > room) {
		payload_.resize(count == 0 ? 0 : start);
		return size;
	}
	putU32(payload_.data() + start, static_cast<uint32_t>(body));
	putU32(payload_.data(), static_cast<uint32_t>(count + 1));
	return size;
}

size_t FlatMessages::count() const
{
	if (payload_.empty())
		return 0;
	uint32_t count;
	FlatReader r{payload_.data(), payload_.data() + 4};
	r.u32(count);
	return count;
}

std::string_view FlatMessages::payload() const
{
	static constexpr char kNoMessages[4] = {};
	return payload_.empty() ? std::string_view(kNoMessages, 4) : std::string_view(payload_);
}

std::vector<message> FlatMessages::unpack() const
{
	// Read back through the one parser there is: the payload behind the
	// header of a message holding it as its only field.
	std::string flat(1 + 4 + 4 + 1, '\0');
	char* p = putU8(flat.data(), message::kFlatVersion);
	p = putU32(p, 1);
	p = putU32(p, 0);
	putU8(p, static_cast<uint8_t>(FieldKind::MessageArray));
	flat += payload();
	message whole;
	ParseError e = whole.parse(flat);
	WDX_ASSERT(e == ParseError::None);
	return whole.get<std::vector<message>>(0);
}

void message::flattenTo(std::string& out) const { flattenTo(out, flatSize()); }

void message::flattenTo(std::string& out, size_t n) const
{
	size_t start = out.size();
	out.resize(start + n);
	char* p = out.data() + start;
	p = putU8(p, kFlatVersion);
	p = writeBody(p, *this);
	WDX_ASSERT(p == out.data() + start + n);
}

std::string message::flatten() const
{
	std::string out;
	flattenTo(out);
	return out;
}

ParseError message::parse(std::string_view bytes)
{
	// A local class shares parse()'s access to fields_, so nested bodies are
	// read straight into their messages without a public back door.
	struct Body {
		static ParseError read(FlatReader& r, std::vector<Field>& out, int depth)
		{
			uint32_t count;
			if (ParseError e = readBodyStart(r, depth, count); e != ParseError::None)
				return e;
			out.reserve(count);
			for (uint32_t i = 0; i < count; ++i) {
				uint32_t key;
				uint8_t kind;
				if (!r.u32(key) || !r.u8(kind))
					return ParseError::Truncated;
				if (i > 0 && key <= out.back().key)
					return ParseError::DuplicateKey;
				if (ParseError e = readField(r, out, key, kind, depth); e != ParseError::None)
					return e;
			}
			return ParseError::None;
		}

		static ParseError readNested(FlatReader& r, message& m, int depth)
		{
			std::string_view bytes;
			if (!r.counted(bytes))
				return ParseError::Truncated;
			FlatReader sub{bytes.data(), bytes.data() + bytes.size()};
			if (ParseError e = read(sub, m.fields_, depth + 1); e != ParseError::None)
				return e;
			return sub.left() ? ParseError::TrailingBytes : ParseError::None;
		}

		static ParseError readField(FlatReader& r, std::vector<Field>& out, uint32_t key, uint8_t kindByte, int depth)
		{
			if (kindByte < static_cast<uint8_t>(FieldKind::U32) ||
				kindByte > static_cast<uint8_t>(FieldKind::MessageArray))
				return ParseError::BadKind;
			FieldKind kind = static_cast<FieldKind>(kindByte);
			// Built in place, with no field moved or destroyed on the way: on
			// failure the whole parse is thrown away anyway.
			Field& field = out.emplace_back();
			field.key = key;
			field.kind = kind;
			Value& value = field.value;
			switch (kind) {
			case FieldKind::U32: {
				uint32_t v;
				if (!r.u32(v))
					return ParseError::Truncated;
				value.emplace<uint32_t>(v);
				break;
			}
			case FieldKind::Be32: {
				Be32 v;
				if (!r.bytes(&v.value, 4))
					return ParseError::Truncated;
				value.emplace<Be32>(v);
				break;
			}
			case FieldKind::U64: {
				uint64_t v;
				if (!r.u64(v))
					return ParseError::Truncated;
				value.emplace<uint64_t>(v);
				break;
			}
			case FieldKind::Bool: {
				uint8_t v;
				if (!r.u8(v))
					return ParseError::Truncated;
				if (v > 1)
					return ParseError::BadValue;
				value.emplace<bool>(v == 1);
				break;
			}
			case FieldKind::String:
			case FieldKind::Raw: {
				std::string_view v;
				if (!r.counted(v))
					return ParseError::Truncated;
				value.emplace<std::string>(v);
				break;
			}
			case FieldKind::Addr6: {
				Addr6 v;
				if (!r.bytes(v.bytes.data(), 16))
					return ParseError::Truncated;
				value.emplace<Addr6>(v);
				break;
			}
			case FieldKind::U32Array:
				if (ParseError e = readWords(r, value.emplace<std::vector<uint32_t>>()); e != ParseError::None)
					return e;
				break;
			case FieldKind::Be32Array:
				if (ParseError e = readWords(r, value.emplace<std::vector<Be32>>()); e != ParseError::None)
					return e;
				break;
			case FieldKind::U64Array:
				if (ParseError e = readWords(r, value.emplace<std::vector<uint64_t>>()); e != ParseError::None)
					return e;
				break;
			case FieldKind::StringArray: {
				uint32_t count;
				if (!r.u32(count))
					return ParseError::Truncated;
				if (count > r.left() / 4)
					return ParseError::BadValue;
				auto& values = value.emplace<std::vector<std::string>>();
				values.reserve(count);
				for (uint32_t i = 0; i < count; ++i) {
					std::string_view v;
					if (!r.counted(v))
						return ParseError::Truncated;
					values.emplace_back(v);
				}
				break;
			}
			case FieldKind::Message: {
				auto& values = value.emplace<std::vector<message>>(1);
				if (ParseError e = readNested(r, values.front(), depth); e != ParseError::None)
					return e;
				break;
			}
			case FieldKind::MessageArray: {
				uint32_t count;
				if (!r.u32(count))
					return ParseError::Truncated;
				if (count > r.left() / kMinNestedEntry)
					return ParseError::BadValue;
				auto& values = value.emplace<std::vector<message>>(count);
				for (message& m : values)
					if (ParseError e = readNested(r, m, depth); e != ParseError::None)
						return e;
				break;
			}
			}
			return ParseError::None;
		}
	};

	fields_.clear();
	ParseError e = ParseError::None;
	if (bytes.empty()) {
		e = ParseError::Truncated;
	} else if (static_cast<uint8_t>(bytes[0]) != kFlatVersion) {
		e = ParseError::BadVersion;
	} else {
		FlatReader r{bytes.data() + 1, bytes.data() + bytes.size()};
		e = Body::read(r, fields_, 1);
		if (e == ParseError::None && r.left())
			e = ParseError::TrailingBytes;
	}
	if (e != ParseError::None)
		fields_.clear();
	return e;
}

const char* parseErrorText(ParseError error)
{
	switch (error) {
	case ParseError::None:
		return "no error";
	case ParseError::Truncated:
		return "truncated message";
	case ParseError::BadVersion:
		return "unknown flattened-form version";
	case ParseError::BadKind:
		return "unknown field kind";
	case ParseError::BadValue:
		return "value out of range";
	case ParseError::DuplicateKey:
		return "duplicate or unordered field key";
	case ParseError::TooDeep:
		return "messages nested too deep";
	case ParseError::TrailingBytes:
		return "bytes after the end of the message";
	}
	return "unknown parse error";
}

}  // namespace zt
