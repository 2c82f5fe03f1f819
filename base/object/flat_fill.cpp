// Filling an object from a flattened message in one pass: each field's bytes
// are checked as message::parse checks them and, when the field is one of
// the object's, read straight into it on the way. The server's cold start
// loads every stored row this way, so nothing is built, indexed or read
// twice per field.
#include <string>
#include <vector>

#include "base/object/interface.h"
#include "platform/courier/flat_reader.h"

namespace {

using zt::FieldKind;
using zt::FlatReader;
using zt::ParseError;

constexpr int kTopLevel = 1;  // the depth of a message's own fields

}  // namespace

FieldKind flatKindOf(MsgKind kind)
{
	switch (kind) {
	case MsgKind::U32:
		return FieldKind::U32;
	case MsgKind::U64:
		return FieldKind::U64;
	case MsgKind::Bool:
		return FieldKind::Bool;
	case MsgKind::String:
		return FieldKind::String;
	case MsgKind::Raw:
		return FieldKind::Raw;
	case MsgKind::Be32:
		return FieldKind::Be32;
	case MsgKind::Addr6:
		return FieldKind::Addr6;
	case MsgKind::U32Array:
		return FieldKind::U32Array;
	case MsgKind::Be32Array:
		return FieldKind::Be32Array;
	case MsgKind::StringArray:
		return FieldKind::StringArray;
	case MsgKind::None:
		break;
	}
	return FieldKind::Message;  // no property value travels as one
}

namespace {

template <class T>
T& valueOf(BaseObject* object, uint32_t offset)
{
	return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

ParseError truncatedUnless(bool read) { return read ? ParseError::None : ParseError::Truncated; }

// Reads a value of kind at r into object at offset, checking it as
// checkFlatValue would: the same verdict, and on None the same value
// ObjectProperty::extractField sets. shared: a text or bytes value held as
// SharedBytes.
ParseError readInto(FlatReader& r, MsgKind kind, bool shared, uint32_t offset, BaseObject* object)
{
	switch (kind) {
	case MsgKind::U32:
		return truncatedUnless(r.u32(valueOf<uint32_t>(object, offset)));
	case MsgKind::U64:
		return truncatedUnless(r.u64(valueOf<uint64_t>(object, offset)));
	case MsgKind::Bool: {
		uint8_t v;
		if (!r.u8(v))
			return ParseError::Truncated;
		if (v > 1)
			return ParseError::BadValue;
		valueOf<bool>(object, offset) = v == 1;
		return ParseError::None;
	}
	case MsgKind::String:
	case MsgKind::Raw: {
		std::string_view text;
		if (!r.counted(text))
			return ParseError::Truncated;
		if (shared)
			valueOf<SharedBytes>(object, offset).assign(text);
		else
			valueOf<std::string>(object, offset).assign(text);
		return ParseError::None;
	}
	case MsgKind::Be32:
		return truncatedUnless(r.bytes(&valueOf<uint32_t>(object, offset), 4));
	case MsgKind::Addr6: {
		Ip6& address = valueOf<Ip6>(object, offset);
		return truncatedUnless(r.bytes(address.data(), address.size()));
	}
	case MsgKind::U32Array:
	case MsgKind::Be32Array: {
		uint32_t count;
		if (ParseError e = zt::readCount(r, 4, count); e != ParseError::None)
			return e;
		std::vector<uint32_t>& words = valueOf<std::vector<uint32_t>>(object, offset);
		words.resize(count);
		// Be32 words keep their bytes in network order.
		if (zt::kLittleHost || kind == MsgKind::Be32Array) {
			r.bytes(words.data(), count * sizeof(uint32_t));
			return ParseError::None;
		}
		for (uint32_t& word : words)
			r.u32(word);
		return ParseError::None;
	}
	case MsgKind::StringArray: {
		uint32_t count;
		if (ParseError e = zt::readCount(r, 4, count); e != ParseError::None)
			return e;
		std::vector<std::string>& texts = valueOf<std::vector<std::string>>(object, offset);
		texts.resize(count);
		for (std::string& text : texts) {
			std::string_view bytes;
			if (!r.counted(bytes))
				return ParseError::Truncated;
			text.assign(bytes);
		}
		return ParseError::None;
	}
	case MsgKind::None:
		break;
	}
	return ParseError::BadKind;  // not reached: only fields of a message kind are read
}

}  // namespace

void ObjectInterface::indexFlatSlots()
{
	// Made anew as each field is registered: reserving keeps them exact.
	keyedSlots_.clear();
	storedSlots_.clear();
	keyedSlots_.reserve(byKey_.size());
	storedSlots_.reserve(byKey_.size());
	for (size_t i = 0; i < byKey_.size(); i++) {
		const ObjectProperty* p = byKey_[i];
		bool throughProperty = (i > 0 && byKey_[i - 1]->key == p->key) ||
			(i + 1 < byKey_.size() && byKey_[i + 1]->key == p->key);
		FlatSlot slot{p->key, p->flags, p->offset, flatKindOf(p->kind), p->kind, throughProperty, p->sharedBytes, p};
		keyedSlots_.push_back(slot);
		if (p->selectedBy(MASK_STORE))
			storedSlots_.push_back(slot);
	}
}

zt::ParseError ObjectInterface::fillFromFlat(BaseObject* object, std::string_view flat, uint32_t mask,
	KeptField* kept) const
{
	if (flat.empty())
		return ParseError::Truncated;
	if (static_cast<uint8_t>(flat[0]) != zt::message::kFlatVersion)
		return ParseError::BadVersion;
	FlatReader r{flat.data() + 1, flat.data() + flat.size()};
	uint32_t count;
	if (ParseError e = zt::readBodyStart(r, kTopLevel, count); e != ParseError::None)
		return e;
	// The fields and the slots both ascend by key: one cursor over the slots
	// pairs them up. A stored row holds only stored fields, so its walk
	// passes those alone.
	const std::vector<FlatSlot>& slots = mask == MASK_STORE ? storedSlots_ : keyedSlots_;
	const FlatSlot* next = slots.data();
	const FlatSlot* const end = next + slots.size();
	uint32_t previous = 0;
	for (uint32_t i = 0; i < count; ++i) {
		const char* start = r.p;
		uint32_t key;
		FieldKind kind;
		if (ParseError e = zt::readFieldHead(r, i, previous, key, kind); e != ParseError::None)
			return e;
		while (next != end && next->key < key)
			++next;
		const bool mine = next != end && next->key == key;
		// The common case, the one property of this key, of this kind: its
		// value is checked and read in one step.
		if (mine && next->kind == kind && !next->throughProperty && (next->flags & mask) != 0 &&
			!(kept && key == kept->key)) {
			if (ParseError e = readInto(r, next->msgKind, next->shared, next->offset, object); e != ParseError::None)
				return e;
			continue;
		}
		if (ParseError e = zt::checkFlatValue(r, kind, kTopLevel); e != ParseError::None)
			return e;
		const zt::FlatView::Field field{key, kind, std::string_view(start, static_cast<size_t>(r.p - start))};
		if (kept && key == kept->key)
			kept->field = field;
		// Properties that share a key each take the field; one of another
		// kind ignores it.
		for (const FlatSlot* slot = next; mine && slot != end && slot->key == key; ++slot)
			if ((slot->flags & mask) != 0)
				slot->property->extractField(field, object);
	}
	return r.left() ? ParseError::TrailingBytes : ParseError::None;
}
