// Writing the flattened form: the little-endian putters every writer of it
// uses (message::flatten on a buffer sized first, FlatMessageWriter as it
// goes), FlatMessageWriter itself, which writes a body field by field into a
// string without any message being built, and FlatWriter, the same for a
// whole message (a reply of a few fields, such as the probe agent's answers).
// Inside the courier library and its callers that produce flattened messages
// of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bedrock/check.h"
#include "platform/courier/flat_reader.h"
#include "platform/courier/message.h"

namespace zt {

inline char* putU8(char* p, uint8_t v)
{
	*p = static_cast<char>(v);
	return p + 1;
}

inline char* putU32(char* p, uint32_t v)
{
	if constexpr (!kLittleHost)
		v = __builtin_bswap32(v);
	std::memcpy(p, &v, 4);
	return p + 4;
}

inline char* putU64(char* p, uint64_t v)
{
	if constexpr (!kLittleHost)
		v = __builtin_bswap64(v);
	std::memcpy(p, &v, 8);
	return p + 8;
}

inline char* putBytes(char* p, const void* data, size_t n)
{
	if (n)  // an empty value may come with no buffer at all
		std::memcpy(p, data, n);
	return p + n;
}

// The same appended to a string that grows as it is written.
inline void appendU32(std::string& out, uint32_t v)
{
	char b[4];
	putU32(b, v);
	out.append(b, 4);
}

inline void appendU64(std::string& out, uint64_t v)
{
	char b[8];
	putU64(b, v);
	out.append(b, 8);
}

// A u32 length, then the bytes.
inline char* putCounted(char* p, std::string_view s)
{
	WDX_ASSERT(s.size() <= UINT32_MAX);
	p = putU32(p, static_cast<uint32_t>(s.size()));
	return putBytes(p, s.data(), s.size());
}

// One body (u32 field count, then the fields) written at the end of a
// string as the fields come. Keys must come strictly ascending, as in every
// flattened body; the count is filled in by finish(). Writes the very bytes
// message::flatten writes for a message holding the same fields.
class FlatMessageWriter {
public:
	explicit FlatMessageWriter(std::string& out) : out_(out), start_(out.size()), p_(out.data() + start_), limit_(p_)
	{
		take(4);
	}

	void u32(uint32_t key, uint32_t v) { putU32(field(key, FieldKind::U32, 4), v); }
	void u64(uint32_t key, uint64_t v) { putU64(field(key, FieldKind::U64, 8), v); }
	void boolean(uint32_t key, bool v) { putU8(field(key, FieldKind::Bool, 1), v ? 1 : 0); }
	void string(uint32_t key, std::string_view v) { counted(key, FieldKind::String, v); }
	void raw(uint32_t key, std::string_view v) { counted(key, FieldKind::Raw, v); }
	// An IPv4 address held in network order: its bytes as they lie.
	void be32(uint32_t key, uint32_t v) { putBytes(field(key, FieldKind::Be32, 4), &v, 4); }
	void addr6(uint32_t key, const std::array<uint8_t, 16>& bytes)
	{
		putBytes(field(key, FieldKind::Addr6, 16), bytes.data(), 16);
	}
	void u32Array(uint32_t key, const std::vector<uint32_t>& values);
	// IPv4 addresses each held in network order.
	void be32Array(uint32_t key, const std::vector<uint32_t>& values);
	void stringArray(uint32_t key, const std::vector<std::string>& values);

	// Writes the field count and cuts the string to the body's end; the
	// body's size in bytes. Until then the string may run past the body.
	size_t finish()
	{
		size_t end = static_cast<size_t>(p_ - out_.data());
		out_.resize(end);
		putU32(out_.data() + start_, count_);
		return end - start_;
	}

private:
	// Room for a field's key, kind and size bytes of value; where the value goes.
	char* field(uint32_t key, FieldKind kind, size_t size)
	{
		WDX_ASSERT(key > lastKey_ || count_ == 0);
		lastKey_ = key;
		count_++;
		char* p = take(4 + 1 + size);
		p = putU32(p, key);
		return putU8(p, static_cast<uint8_t>(kind));
	}
	// The next n bytes of the body. The writer keeps where it is and where
	// the string's room ends as pointers, so that a field costs a compare
	// and a few stores; the string grows by a step at a time, not by each
	// field: resizing fills the new room, which field by field would cost
	// more than the fields' own bytes.
	char* take(size_t n)
	{
		if (static_cast<size_t>(limit_ - p_) < n)
			grow(n);
		char* p = p_;
		p_ += n;
		return p;
	}
	// Out of line (message_flat.cpp), so that the fields' own writing, which
	// is inlined at every caller, keeps to a few registers and no call.
	void grow(size_t n);
	static constexpr size_t kGrowStep = 1024;
	void counted(uint32_t key, FieldKind kind, std::string_view v) { putCounted(field(key, kind, 4 + v.size()), v); }

	std::string& out_;
	size_t start_;  // where the body's count lies
	char* p_;       // where the body written so far ends
	char* limit_;   // where the string's room ends
	uint32_t count_ = 0;
	uint32_t lastKey_ = 0;
};

inline void FlatMessageWriter::u32Array(uint32_t key, const std::vector<uint32_t>& values)
{
	char* p = putU32(field(key, FieldKind::U32Array, 4 + 4 * values.size()), static_cast<uint32_t>(values.size()));
	if constexpr (kLittleHost) {
		putBytes(p, values.data(), 4 * values.size());
	} else {
		for (uint32_t v : values)
			p = putU32(p, v);
	}
}

inline void FlatMessageWriter::be32Array(uint32_t key, const std::vector<uint32_t>& values)
{
	char* p = putU32(field(key, FieldKind::Be32Array, 4 + 4 * values.size()), static_cast<uint32_t>(values.size()));
	putBytes(p, values.data(), 4 * values.size());
}

inline void FlatMessageWriter::stringArray(uint32_t key, const std::vector<std::string>& values)
{
	size_t size = 4;
	for (const std::string& s : values)
		size += 4 + s.size();
	char* p = putU32(field(key, FieldKind::StringArray, size), static_cast<uint32_t>(values.size()));
	for (const std::string& s : values)
		p = putCounted(p, s);
}

// Appends to items the message write(FlatMessageWriter&) writes in place,
// kept when its flattened size is at most room and dropped otherwise; its
// flattened size either way (as FlatMessages::appendWithin measures it).
template <class Write>
size_t appendWithin(FlatMessages& items, size_t room, Write&& write)
{
	size_t start = 0;
	FlatMessageWriter writer(items.startEntry(start));
	write(writer);
	writer.finish();
	return items.endEntryWithin(start, room);
}

// A whole flattened message (the version byte, then the body) written at
// the end of out; its bytes are out from where the writer started once
// finish() is called.
class FlatWriter : public FlatMessageWriter {
public:
	explicit FlatWriter(std::string& out) : FlatMessageWriter(withVersion(out)) {}

private:
	static std::string& withVersion(std::string& out)
	{
		out += static_cast<char>(message::kFlatVersion);
		return out;
	}
};

}  // namespace zt
