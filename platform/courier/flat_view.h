// A flattened message read where it lies: the whole form is checked exactly
// as message::parse checks it (the same verdict for every input), but only
// the top-level fields are indexed, by where their bytes are, and nothing is
// built or copied. The broker forwards frames this way: it reads the few
// system fields routing needs and splices its stamps into the bytes, so a
// page of objects passes through without being taken apart and put back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/courier/message.h"

namespace zt {

class FlatView {
public:
	struct Field {
		uint32_t key;
		FieldKind kind;
		std::string_view flat;  // the field as flattened: key, kind and value
	};

	// Checks flat and indexes its top-level fields; on failure none are left.
	// The view points into flat, which must outlive its use.
	ParseError open(std::string_view flat);

	// Top-level fields in ascending key order.
	const std::vector<Field>& fields() const { return fields_; }
	const Field* find(uint32_t key) const;
	bool has(uint32_t key) const { return find(key) != nullptr; }

	// Typed reads as message::get reads: a missing field or one of another
	// kind gives the default.
	uint32_t getU32(uint32_t key, uint32_t dflt = 0) const;
	bool getBool(uint32_t key) const;
	std::vector<uint32_t> getU32Array(uint32_t key) const;

	// The value of one of this view's fields, read as message::parse reads
	// it. Each is for fields of the kinds it names only: the view checked
	// their bytes, so the reads need no checks of their own.
	static uint32_t u32Of(const Field& field);            // U32
	static uint64_t u64Of(const Field& field);            // U64
	static bool boolOf(const Field& field);               // Bool
	static std::string_view bytesOf(const Field& field);  // String, Raw
	static Be32 be32Of(const Field& field);               // Be32
	static Addr6 addr6Of(const Field& field);             // Addr6
	// U32Array as numbers, Be32Array as words holding the bytes in network order.
	static void wordsOf(const Field& field, std::vector<uint32_t>& out);
	static void stringsOf(const Field& field, std::vector<std::string>& out);  // StringArray

private:
	std::vector<Field> fields_;  // kept between opens: its room is reused
};

// Appends the frame (u32 length, flattened form) of base's message with
// over's fields set (replacing base's fields of the same key, whatever their
// kind) and base's fields keyed in drop left out: the same bytes as merging
// the two parsed messages and flattening the result.
void appendSplicedFrame(std::string& out, const FlatView& base, const FlatView& over,
	std::initializer_list<uint32_t> drop = {});
// The bytes of that frame, length prefix included.
size_t splicedFrameBytes(const FlatView& base, const FlatView& over, std::initializer_list<uint32_t> drop = {});
// The same frame made in place of frame, which holds the frame (u32 length
// included) base was opened on; over's fields must lie elsewhere. Nothing is
// copied but the fields that move, and no memory is taken when frame's room
// holds the result; false, frame unchanged, when it does not.
bool spliceFrameInPlace(std::string& frame, const FlatView& base, const FlatView& over,
	std::initializer_list<uint32_t> drop = {});

}  // namespace zt
