/*
 * Checks a flattened message in one pass, indexes its top-level fields as slices of the input, and
 * merges two such views into one frame. open fills the index; the readers of single fields then
 * rely on its verdict and ignore whether their own reads succeed. The index is in strictly
 * ascending key order, which both the binary search in find and the merge in visitSpliced depend
 * on. Each slice holds key, kind and value, so splicing copies fields verbatim. The input bytes
 * must stay in place while the slices are used.
 */
#include "platform/courier/flat_view.h"

#include <algorithm>
#include <cstring>

#include "platform/courier/flat_reader.h"
#include "platform/courier/flat_writer.h"
#include "platform/courier/frame.h"

namespace zt {

namespace {

constexpr size_t kFieldHeadBytes = 4 + 1;  // key, kind

// The checks below follow message::parse step by step, so that every input
// gets the same verdict from both; the fuzz target flat_view_fuzz holds them
// to it.
ParseError checkBody(FlatReader& r, int depth, std::vector<FlatView::Field>* index);

ParseError checkNested(FlatReader& r, int depth)
{
	std::string_view bytes;
	if (!r.counted(bytes))
		return ParseError::Truncated;
	// A reader over just the counted bytes keeps the nested body from running into its siblings,
	// and bounds its field count by its own length. Bytes it leaves unread are an error.
	FlatReader sub{bytes.data(), bytes.data() + bytes.size()};
	if (ParseError e = checkBody(sub, depth + 1, nullptr); e != ParseError::None)
		return e;
	return sub.left() ? ParseError::TrailingBytes : ParseError::None;
}

ParseError checkWords(FlatReader& r, size_t width)
{
	uint32_t count;
	if (ParseError e = readCount(r, width, count); e != ParseError::None)
		return e;
	// The result can be ignored because readCount has already shown that count elements of this
	// width are there.
	r.skip(count * width);
	return ParseError::None;
}

ParseError checkValue(FlatReader& r, FieldKind kind, int depth)
{
	std::string_view text;
	uint32_t count;
	switch (kind) {
	case FieldKind::U32:
	case FieldKind::Be32:
		return r.skip(4) ? ParseError::None : ParseError::Truncated;
	case FieldKind::U64:
		return r.skip(8) ? ParseError::None : ParseError::Truncated;
	case FieldKind::Addr6:
		return r.skip(16) ? ParseError::None : ParseError::Truncated;
	case FieldKind::Bool: {
		uint8_t v;
		// Only 0 and 1 are accepted; boolOf relies on this when it compares with 1.
		if (!r.u8(v))
			return ParseError::Truncated;
		return v > 1 ? ParseError::BadValue : ParseError::None;
	}
	case FieldKind::String:
	case FieldKind::Raw:
		return r.counted(text) ? ParseError::None : ParseError::Truncated;
	case FieldKind::U32Array:
	case FieldKind::Be32Array:
		return checkWords(r, 4);
	case FieldKind::U64Array:
		return checkWords(r, 8);
	case FieldKind::StringArray:
		// Four is the least a string takes, its length word. This bounds the loop, but each
		// string's own length still has to be checked.
		if (ParseError e = readCount(r, 4, count); e != ParseError::None)
			return e;
		for (uint32_t i = 0; i < count; ++i)
			if (!r.counted(text))
				return ParseError::Truncated;
		return ParseError::None;
	case FieldKind::Message:
		return checkNested(r, depth);
	case FieldKind::MessageArray:
		if (ParseError e = readCount(r, kMinNestedEntry, count); e != ParseError::None)
			return e;
		for (uint32_t i = 0; i < count; ++i)
			if (ParseError e = checkNested(r, depth); e != ParseError::None)
				return e;
		return ParseError::None;
	}
	return ParseError::BadKind;
}

ParseError checkBody(FlatReader& r, int depth, std::vector<FlatView::Field>* index)
{
	uint32_t count;
	if (ParseError e = readBodyStart(r, depth, count); e != ParseError::None)
		return e;
	// The starting value is not compared with the first key, so key 0 is allowed there.
	uint32_t previous = 0;
	for (uint32_t i = 0; i < count; ++i) {
		// Taken before the head is read, so that the slice covers it: a U32 field gives 4 + 1 + 4
		// = 9 bytes.
		const char* start = r.p;
		uint32_t key;
		FieldKind kind;
		if (ParseError e = readFieldHead(r, i, previous, key, kind); e != ParseError::None)
			return e;
		if (ParseError e = checkValue(r, kind, depth); e != ParseError::None)
			return e;
		if (index)
			index->push_back({key, kind, std::string_view(start, static_cast<size_t>(r.p - start))});
	}
	return ParseError::None;
}

}  // namespace

ParseError checkFlatValue(FlatReader& r, FieldKind kind, int depth) { return checkValue(r, kind, depth); }

ParseError FlatView::open(std::string_view flat)
{
	fields_.clear();
	ParseError e = ParseError::None;
	if (flat.empty()) {
		e = ParseError::Truncated;
	} else if (static_cast<uint8_t>(flat[0]) != message::kFlatVersion) {
		e = ParseError::BadVersion;
	} else {
		FlatReader r{flat.data() + 1, flat.data() + flat.size()};
		e = checkBody(r, 1, &fields_);
		if (e == ParseError::None && r.left())
			e = ParseError::TrailingBytes;
	}
	// Fields indexed before the fault are dropped, so after a failed open each lookup finds
	// nothing and the getters give their defaults.
	if (e != ParseError::None)
		fields_.clear();
	return e;
}

const FlatView::Field* FlatView::find(uint32_t key) const
{
	auto it = std::lower_bound(fields_.begin(), fields_.end(), key,
		[](const Field& f, uint32_t k) { return f.key < k; });
	return it != fields_.end() && it->key == key ? &*it : nullptr;
}

uint32_t FlatView::getU32(uint32_t key, uint32_t dflt) const
{
	const Field* f = find(key);
	// A field of another kind counts as missing; u32Of would otherwise take the first four bytes
	// of whatever value is there.
	return f && f->kind == FieldKind::U32 ? u32Of(*f) : dflt;
}

bool FlatView::getBool(uint32_t key) const
{
	const Field* f = find(key);
	return f && f->kind == FieldKind::Bool && boolOf(*f);
}

std::vector<uint32_t> FlatView::getU32Array(uint32_t key) const
{
	std::vector<uint32_t> values;
	const Field* f = find(key);
	if (f && f->kind == FieldKind::U32Array)
		wordsOf(*f, values);
	return values;
}

namespace {

// The reader over a field's value, past its key and kind.
FlatReader valueReader(const FlatView::Field& field)
{
	return FlatReader{field.flat.data() + kFieldHeadBytes, field.flat.data() + field.flat.size()};
}

}  // namespace

// Expects a field of the matching kind from a view that opened without error, as do the other
// readers below; none of them tests the kind to refuse a wrong one.
uint32_t FlatView::u32Of(const Field& field)
{
	uint32_t v = 0;
	FlatReader r = valueReader(field);
	r.u32(v);
	return v;
}

uint64_t FlatView::u64Of(const Field& field)
{
	uint64_t v = 0;
	FlatReader r = valueReader(field);
	r.u64(v);
	return v;
}

bool FlatView::boolOf(const Field& field) { return field.flat[kFieldHeadBytes] == 1; }

std::string_view FlatView::bytesOf(const Field& field)
{
	std::string_view v;
	FlatReader r = valueReader(field);
	r.counted(v);
	return v;
}

Be32 FlatView::be32Of(const Field& field)
{
	Be32 v;
	FlatReader r = valueReader(field);
	// Copied as raw bytes and not read with u32, which would swap them on a big-endian host.
	r.bytes(&v.value, 4);
	return v;
}

Addr6 FlatView::addr6Of(const Field& field)
{
	Addr6 v;
	FlatReader r = valueReader(field);
	r.bytes(v.bytes.data(), v.bytes.size());
	return v;
}

void FlatView::wordsOf(const Field& field, std::vector<uint32_t>& out)
{
	FlatReader r = valueReader(field);
	uint32_t count = 0;
	r.u32(count);
	// The count can size the vector directly, since open bounded it by the bytes present.
	out.resize(count);
	// One copy is enough when the stored bytes already match memory: little-endian words on a
	// little-endian host, or Be32 elements on either kind. Other words are converted one by one.
	if (kLittleHost || field.kind == FieldKind::Be32Array) {
		r.bytes(out.data(), count * sizeof(uint32_t));
		return;
	}
	for (uint32_t& v : out)
		r.u32(v);
}

void FlatView::stringsOf(const Field& field, std::vector<std::string>& out)
{
	FlatReader r = valueReader(field);
	uint32_t count = 0;
	r.u32(count);
	out.resize(count);
	for (std::string& text : out) {
		std::string_view v;
		r.counted(v);
		text.assign(v);
	}
}

namespace {

// Hands each field of the spliced message to each, in order, with whether it
// is base's: one pass over both sorted lists.
template <class Each>
void visitSpliced(const FlatView& base, const FlatView& over, std::initializer_list<uint32_t> drop, Each each)
{
	// Where both have a key, over's field wins; drop applies to base's fields alone. With base
	// keys 1, 3, 5, over keys 3, 4 and drop 5, the visits are 1 from base, then 3 and 4 from over.
	auto dropped = [&](uint32_t key) { return std::find(drop.begin(), drop.end(), key) != drop.end(); };
	const auto& mine = base.fields();
	const auto& theirs = over.fields();
	auto a = mine.begin();
	auto b = theirs.begin();
	while (a != mine.end() || b != theirs.end()) {
		if (b == theirs.end() || (a != mine.end() && a->key < b->key)) {
			if (!dropped(a->key))
				each(*a, true);
			++a;
			continue;
		}
		if (a != mine.end() && a->key == b->key)
			++a;
		each(*b++, false);
	}
}

}  // namespace

size_t splicedFrameBytes(const FlatView& base, const FlatView& over, std::initializer_list<uint32_t> drop)
{
	size_t bytes = kFramePrefixBytes + 1 + 4;  // length, version, field count
	visitSpliced(base, over, drop, [&](const FlatView::Field& f, bool) { bytes += f.flat.size(); });
	return bytes;
}

// Count and length precede the fields, so a first pass measures and a second copies. The views
// must not point into out, because reserve may move its buffer.
void appendSplicedFrame(std::string& out, const FlatView& base, const FlatView& over,
	std::initializer_list<uint32_t> drop)
{
	uint32_t count = 0;
	size_t bytes = 1 + 4;  // version, field count
	visitSpliced(base, over, drop, [&](const FlatView::Field& f, bool) {
		count++;
		bytes += f.flat.size();
	});
	out.reserve(out.size() + 4 + bytes);
	appendU32(out, static_cast<uint32_t>(bytes));
	out += static_cast<char>(message::kFlatVersion);
	appendU32(out, count);
	visitSpliced(base, over, drop, [&](const FlatView::Field& f, bool) { out.append(f.flat); });
}

// Base's fields must be slices of frame itself, and over's must lie outside it. On success base's
// slices no longer match the bytes, so the view must be opened again before further use.
bool spliceFrameInPlace(std::string& frame, const FlatView& base, const FlatView& over,
	std::initializer_list<uint32_t> drop)
{
	constexpr size_t kHead = kFramePrefixBytes + 1 + 4;  // length, version, field count
	struct Kept {
		size_t from, size, to;
	};
	std::vector<Kept> kept;
	std::vector<std::pair<size_t, std::string_view>> added;
	uint32_t count = 0;
	size_t end = kHead;
	visitSpliced(base, over, drop, [&](const FlatView::Field& f, bool own) {
		if (own)
			kept.push_back({size_t(f.flat.data() - frame.data()), f.flat.size(), end});
		else
			added.emplace_back(end, f.flat);
		count++;
		end += f.flat.size();
	});
	// Tested before the first write, so false leaves the frame and both views as they were.
	if (end > frame.capacity())
		return false;
	// base's fields lie in key order, so packing them to the left moves each
	// left, and spreading them to their places from the last moves each right.
	size_t packed = kHead;
	for (Kept& k : kept) {
		std::memmove(frame.data() + packed, frame.data() + k.from, k.size);
		k.from = packed;
		packed += k.size;
	}
	if (end > frame.size())
		frame.resize(end);  // within the room: nothing moves
	// Say three 10-byte fields lie at 0, 10 and 20 past the head and over replaces the first with
	// 15 bytes. The kept two are packed to 0 and 10, then the last goes to 25 and the other to 15.
	// Starting from the front would overwrite the field still waiting.
	for (auto k = kept.rbegin(); k != kept.rend(); ++k)
		std::memmove(frame.data() + k->to, frame.data() + k->from, k->size);
	// Added fields come last: their places may hold kept bytes until the moves above are done.
	for (const auto& [to, flat] : added)
		std::memcpy(frame.data() + to, flat.data(), flat.size());
	frame.resize(end);
	// The length word does not count itself.
	putU32(frame.data(), static_cast<uint32_t>(end - kFramePrefixBytes));
	frame[kFramePrefixBytes] = static_cast<char>(message::kFlatVersion);
	putU32(frame.data() + kFramePrefixBytes + 1, count);
	return true;
}

}  // namespace zt
