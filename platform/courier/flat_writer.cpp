#include "platform/courier/flat_writer.h"

#include <cstring>

#include "platform/courier/message.h"

namespace zt {

FlatWriter::FlatWriter(std::string& out) : out_(out), start_(out.size())
{
	out_ += static_cast<char>(message::kFlatVersion);
	le32(0);  // the field count, set by finish
}

namespace {

// Writes v little-endian at p; the end of what was written.
char* putLe32(char* p, uint32_t v)
{
	for (int i = 0; i < 4; i++, v >>= 8)
		*p++ = static_cast<char>(v & 0xff);
	return p;
}

// A field's key and kind at p, the room of a field head.
char* putHead(char* p, uint32_t key, FieldKind kind)
{
	p = putLe32(p, key);
	*p++ = static_cast<char>(kind);
	return p;
}

constexpr size_t kHeadBytes = 4 + 1;

}  // namespace

// Each field's fixed part is made on the stack and appended at once: a
// reply of a dozen fields, appended word by word, spent more on the
// appends than on the words.

void FlatWriter::le32(uint32_t v)
{
	char b[4];
	out_.append(b, size_t(putLe32(b, v) - b));
}

void FlatWriter::u32(uint32_t key, uint32_t value)
{
	char b[kHeadBytes + 4];
	putLe32(putHead(b, key, FieldKind::U32), value);
	out_.append(b, sizeof b);
	count_++;
}

void FlatWriter::boolean(uint32_t key, bool value)
{
	char b[kHeadBytes + 1];
	*putHead(b, key, FieldKind::Bool) = static_cast<char>(value ? 1 : 0);
	out_.append(b, sizeof b);
	count_++;
}

void FlatWriter::text(uint32_t key, std::string_view value)
{
	char b[kHeadBytes + 4];
	putLe32(putHead(b, key, FieldKind::String), static_cast<uint32_t>(value.size()));
	out_.append(b, sizeof b);
	out_.append(value);
	count_++;
}

void FlatWriter::words(uint32_t key, const std::vector<uint32_t>& values)
{
	char b[kHeadBytes + 4];
	putLe32(putHead(b, key, FieldKind::U32Array), static_cast<uint32_t>(values.size()));
	size_t at = out_.size();
	out_.resize(at + sizeof b + 4 * values.size());
	char* p = out_.data() + at;
	std::memcpy(p, b, sizeof b);
	p += sizeof b;
	for (uint32_t v : values)
		p = putLe32(p, v);
	count_++;
}

void FlatWriter::finish()
{
	uint32_t n = count_;
	for (size_t i = 0; i < 4; i++, n >>= 8)
		out_[start_ + 1 + i] = static_cast<char>(n & 0xff);
}

}  // namespace zt
