#include "platform/courier/flat_writer.h"

#include "platform/courier/message.h"

namespace zt {

FlatWriter::FlatWriter(std::string& out) : out_(out), start_(out.size())
{
	out_ += static_cast<char>(message::kFlatVersion);
	le32(0);  // the field count, set by finish
}

void FlatWriter::le32(uint32_t v)
{
	char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
	out_.append(b, 4);
}

void FlatWriter::head(uint32_t key, uint8_t kind)
{
	le32(key);
	out_ += static_cast<char>(kind);
	count_++;
}

void FlatWriter::u32(uint32_t key, uint32_t value)
{
	head(key, static_cast<uint8_t>(FieldKind::U32));
	le32(value);
}

void FlatWriter::boolean(uint32_t key, bool value)
{
	head(key, static_cast<uint8_t>(FieldKind::Bool));
	out_ += static_cast<char>(value ? 1 : 0);
}

void FlatWriter::text(uint32_t key, std::string_view value)
{
	head(key, static_cast<uint8_t>(FieldKind::String));
	le32(static_cast<uint32_t>(value.size()));
	out_.append(value);
}

void FlatWriter::words(uint32_t key, const std::vector<uint32_t>& values)
{
	head(key, static_cast<uint8_t>(FieldKind::U32Array));
	le32(static_cast<uint32_t>(values.size()));
	for (uint32_t v : values)
		le32(v);
}

void FlatWriter::finish()
{
	uint32_t n = count_;
	for (size_t i = 0; i < 4; i++, n >>= 8)
		out_[start_ + 1 + i] = static_cast<char>(n & 0xff);
}

}  // namespace zt
