// zt::message: setting, reading and changing fields. The flattened form is in
// message_flat.cpp, the log dump in message_dump.cpp.
#include "platform/courier/message.h"

#include <algorithm>

#include "platform/bedrock/check.h"

namespace zt {

namespace {

// Position of key in fields sorted by key: the field itself or where it belongs.
// Every read goes through here, many times per message: the halving picks
// its half without a branch, which the processor cannot mispredict.
std::vector<message::Field>::const_iterator lowerBound(const std::vector<message::Field>& fields, uint32_t key)
{
	// Keys 2, 5, 9 and key 6: count 3 gives half 1, and 2 < 6 moves first to 1; count 2 gives half
	// 1, and 5 < 6 moves first to 2; count is then 1, 9 is not below 6, and the result is position
	// 2, where 6 belongs.
	size_t first = 0;
	size_t count = fields.size();
	while (count > 1) {
		size_t half = count / 2;
		// half is at least 1 here, so the index never falls before first. When the probed key is
		// too small, it and everything before it are ruled out; otherwise first stays and only the
		// upper part shrinks.
		first = fields[first + half - 1].key < key ? first + half : first;
		count -= half;
	}
	// The loop stops with one candidate not yet settled. When it is too small as well, the answer
	// is one past it, which may be end(). The count test keeps an empty vector from being indexed.
	if (count == 1 && fields[first].key < key)
		first++;
	return fields.begin() + std::ptrdiff_t(first);
}

}  // namespace

// Finds or makes the field for key and sets its kind, leaving the value to the caller, which must
// assign the type that goes with that kind: the typed reads and the dump choose the variant's
// alternative by kind. The reference points into fields_, so it holds only until the next
// insertion or removal.
message::Field& message::slot(uint32_t key, FieldKind kind)
{
	// Messages are usually built in ascending key order: appending is the common case.
	if (fields_.empty() || fields_.back().key < key) {
		fields_.push_back(Field{key, kind, Value{}});
		return fields_.back();
	}
	// The search returns a const_iterator; going through its offset gives a mutable one for the
	// same position.
	auto pos = fields_.begin() + (lowerBound(fields_, key) - fields_.cbegin());
	if (pos != fields_.end() && pos->key == key) {
		// The old value stays in place until the caller assigns over it, so a change of kind is
		// complete only after that assignment.
		pos->kind = kind;
		return *pos;
	}
	return *fields_.insert(pos, Field{key, kind, Value{}});
}

void message::insert(uint32_t key, uint32_t value) { slot(key, FieldKind::U32).value = value; }
void message::insert(uint32_t key, uint64_t value) { slot(key, FieldKind::U64).value = value; }
void message::insert(uint32_t key, bool value) { slot(key, FieldKind::Bool).value = value; }
void message::insert(uint32_t key, std::string value) { slot(key, FieldKind::String).value = std::move(value); }
// Raw shares the std::string alternative with String; the field's kind alone keeps the two apart.
void message::insert(uint32_t key, Raw value) { slot(key, FieldKind::Raw).value = std::move(value.bytes); }
void message::insert(uint32_t key, Be32 value) { slot(key, FieldKind::Be32).value = value; }
void message::insert(uint32_t key, Addr6 value) { slot(key, FieldKind::Addr6).value = value; }

void message::insert(uint32_t key, message value)
{
	// Not a braced list: that would copy the whole nested message.
	std::vector<message> one;
	one.push_back(std::move(value));
	slot(key, FieldKind::Message).value = std::move(one);
}

void message::insert_vector(uint32_t key, std::vector<uint32_t> values)
{
	slot(key, FieldKind::U32Array).value = std::move(values);
}
void message::insert_vector(uint32_t key, std::vector<uint64_t> values)
{
	slot(key, FieldKind::U64Array).value = std::move(values);
}
void message::insert_vector(uint32_t key, std::vector<Be32> values)
{
	slot(key, FieldKind::Be32Array).value = std::move(values);
}
void message::insert_vector(uint32_t key, std::vector<std::string> values)
{
	slot(key, FieldKind::StringArray).value = std::move(values);
}
void message::insert_vector(uint32_t key, std::vector<message> values)
{
	slot(key, FieldKind::MessageArray).value = std::move(values);
}
// Stores the same kind as the overload for whole messages, so for a MessageArray the kind does not
// tell which alternative is held: code that reads the value must test for FlatMessages.
void message::insert_vector(uint32_t key, FlatMessages values)
{
	slot(key, FieldKind::MessageArray).value = std::move(values);
}

bool operator==(const message::Field& a, const message::Field& b)
{
	if (a.key != b.key || a.kind != b.kind)
		return false;
	const auto* flatA = std::get_if<FlatMessages>(&a.value);
	const auto* flatB = std::get_if<FlatMessages>(&b.value);
	// True when both sides are flattened or neither is; the variant's own comparison then does.
	if (!flatA == !flatB)
		return a.value == b.value;
	// One side flattened, the other whole: the messages are what count.
	const auto* whole = std::get_if<std::vector<message>>(flatA ? &b.value : &a.value);
	return whole && *whole == (flatA ? flatA : flatB)->unpack();
}

// The pointer leads into fields_ and is good only until the message is next changed.
const message::Field* message::find(uint32_t key) const
{
	auto pos = lowerBound(fields_, key);
	if (pos == fields_.end() || pos->key != key)
		return nullptr;
	return &*pos;
}

std::optional<FieldKind> message::kind(uint32_t key) const
{
	const Field* f = find(key);
	if (!f)
		return std::nullopt;
	return f->kind;
}

bool message::remove(uint32_t key)
{
	auto pos = lowerBound(fields_, key);
	if (pos == fields_.end() || pos->key != key)
		return false;
	fields_.erase(pos);
	return true;
}

void message::merge(const message& other)
{
	// Merging with itself would move fields out of the very vector being copied from.
	if (&other == this)
		return;
	// Both sides are sorted: one pass builds the union instead of a search per field.
	std::vector<Field> merged;
	// The sum is an upper bound: each key held by both sides leaves one place unused.
	merged.reserve(fields_.size() + other.fields_.size());
	auto mine = fields_.begin();
	auto theirs = other.fields_.begin();
	while (mine != fields_.end() || theirs != other.fields_.end()) {
		// With keys 1, 3 here and 3, 4 in other: 1 is moved over, at 3 this side's field is
		// skipped and other's copied, then 4 is copied, giving 1, 3, 4. Own fields can be moved
		// since fields_ is replaced at the end; other's must be copied.
		if (theirs == other.fields_.end() || (mine != fields_.end() && mine->key < theirs->key)) {
			merged.push_back(std::move(*mine++));
			continue;
		}
		// theirs is not at its end here, as the branch above took that case.
		if (mine != fields_.end() && mine->key == theirs->key)
			++mine;
		merged.push_back(*theirs++);
	}
	fields_ = std::move(merged);
}

// --- typed reads ---

namespace {

// The value of a field of one of the given kinds, or nullptr.
template <class V>
const V* valueOf(const message& m, uint32_t key, FieldKind k1, FieldKind k2 = FieldKind{})
{
	const message::Field* f = m.find(key);
	// An omitted k2 is kind 0, which no FieldKind has, so it adds no match for a read of a single
	// kind.
	if (!f || (f->kind != k1 && f->kind != k2))
		return nullptr;
	// Null also when the kind fits but the value is held as another alternative, as a MessageArray
	// may be.
	return std::get_if<V>(&f->value);
}

template <class V>
V getOr(const message& m, uint32_t key, const V& dflt, FieldKind k1, FieldKind k2 = FieldKind{})
{
	const V* v = valueOf<V>(m, key, k1, k2);
	return v ? *v : dflt;
}

}  // namespace

template <>
uint32_t message::get(uint32_t key, const uint32_t& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::U32);
}
template <>
uint64_t message::get(uint32_t key, const uint64_t& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::U64);
}
template <>
bool message::get(uint32_t key, const bool& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::Bool);
}
template <>
Be32 message::get(uint32_t key, const Be32& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::Be32);
}
template <>
Addr6 message::get(uint32_t key, const Addr6& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::Addr6);
}

template <>
std::string message::get(uint32_t key, const std::string& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::String, FieldKind::Raw);
}

template <>
Raw message::get(uint32_t key, const Raw& dflt) const
{
	// Both kinds hold a std::string, so the value is looked up as one and wrapped in Raw
	// afterwards.
	const std::string* v = valueOf<std::string>(*this, key, FieldKind::Raw, FieldKind::String);
	return v ? Raw{*v} : dflt;
}

template <>
message message::get(uint32_t key, const message& dflt) const
{
	const auto* v = valueOf<std::vector<message>>(*this, key, FieldKind::Message);
	WDX_ASSERT(!v || v->size() == 1);
	// A nested message is stored as a one-element vector, so the read unwraps it and returns a
	// copy.
	return v && v->size() == 1 ? v->front() : dflt;
}

template <>
std::vector<uint32_t> message::get(uint32_t key, const std::vector<uint32_t>& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::U32Array);
}

template <>
std::vector<uint64_t> message::get(uint32_t key, const std::vector<uint64_t>& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::U64Array);
}

template <>
std::vector<Be32> message::get(uint32_t key, const std::vector<Be32>& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::Be32Array);
}

template <>
std::vector<std::string> message::get(uint32_t key, const std::vector<std::string>& dflt) const
{
	return getOr(*this, key, dflt, FieldKind::StringArray);
}

template <>
std::vector<message> message::get(uint32_t key, const std::vector<message>& dflt) const
{
	// The flattened form is tried first, and each such read parses the payload anew. unpack()
	// itself ends in this get(), but on a message that parse() built with a whole vector, so it
	// takes the path below and does not recurse.
	if (const auto* flat = valueOf<FlatMessages>(*this, key, FieldKind::MessageArray))
		return flat->unpack();
	return getOr(*this, key, dflt, FieldKind::MessageArray);
}

}  // namespace zt
