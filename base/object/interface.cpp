/*
 * Reads, writes, copies and compares single fields of an object through their registered byte
 * offsets, and builds the per-type field lists that say where those fields lie. The cast to a
 * field's C++ type is unchecked, so add() verifies at registration that type code, message kind
 * and storage agree, and the later operations rely on it. Byte, copy and compare operations pick
 * the C++ type from the type code through storageOf; message operations pick it from the message
 * kind. Saving goes through putValue into a message or a flat writer, and loading through
 * extractValue from a built or a flattened message, so both forms follow the same rules.
 */
#include "base/object/interface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/object/registry.h"
#include "platform/courier/flat_writer.h"

namespace {

using U32List = std::vector<uint32_t>;
using U64List = std::vector<uint64_t>;
using StringList = std::vector<std::string>;
using ObjectRefList = std::vector<ref<BaseObject>>;

// T must be exactly the member's C++ type: valueIn yields a bare address, and the cast has nothing
// to check it against. Callers therefore choose T from storageOf or from the message kind.
template <class T>
T& at(BaseObject* o, const ObjectProperty& p)
{
	return *static_cast<T*>(p.valueIn(o));
}

template <class T>
const T& at(const BaseObject* o, const ObjectProperty& p)
{
	return *static_cast<const T*>(p.valueIn(o));
}

// How the value of a type code is held; the value operations follow from it.
enum class Storage {
	None,
	Bool,
	U32,
	U64,
	String,
	Shared,
	U32List,
	U64List,
	StringList,
	Range,
	Ip6,
	Object,
	ObjectList
};

// Several codes share one storage because they differ in meaning or text form, not in how the
// value is held; an address and a colour are both a uint32_t. An unknown code gives None, which
// the value operations treat as nothing to do.
Storage storageOf(uint32_t code)
{
	switch (code) {
	case PROP_BOOL:
		return Storage::Bool;
	case PROP_U32:
	case PROP_ID:
	case PROP_COLOR:
	case PROP_DATE:
	case PROP_IP:
		return Storage::U32;
	case PROP_U64:
		return Storage::U64;
	case PROP_STRING:
	case PROP_RAW:
		return Storage::String;
	case PROP_U32_LIST:
	case PROP_IP_LIST:
		return Storage::U32List;
	case PROP_U64_LIST:
		return Storage::U64List;
	case PROP_STRING_LIST:
		return Storage::StringList;
	case PROP_NONE:
		return Storage::None;
	case PROP_IP_RANGE:
		return Storage::Range;
	case PROP_OBJECT:
		return Storage::Object;
	case PROP_OBJECT_LIST:
		return Storage::ObjectList;
	case PROP_IP6:
		return Storage::Ip6;
	default:
		return Storage::None;
	}
}

// The storage of a registered field: its code's, but SharedBytes for bytes
// registered so.
Storage storageOf(const ObjectProperty& p) { return p.sharedBytes ? Storage::Shared : storageOf(p.type); }

// The size belongs to the type code and is not sizeof the C++ member: a std::string counts 8 under
// PROP_RAW and 4 under PROP_STRING. The value operations here go by storage and do not read it, so
// it must not be used to copy memory.
uint32_t sizeOf(uint32_t code)
{
	switch (storageOf(code)) {
	case Storage::Bool:
		return 1;
	case Storage::U32:
		return 4;
	case Storage::U64:
	case Storage::Range:
		return 8;
	case Storage::String:
		return code == PROP_RAW ? 8 : 4;
	case Storage::U32List:
	case Storage::U64List:
	case Storage::StringList:
		return 8;
	case Storage::Ip6:
		return 16;
	default:
		return 0;
	}
}

bool knownCode(uint32_t code) { return code >= PROP_BOOL && code <= PROP_IP6 && code != 1002; }

// The storage a message kind reads and writes.
bool kindFits(MsgKind kind, Storage s)
{
	switch (kind) {
	case MsgKind::None:
		// A field outside messages may have any storage, since putValue and extractValue leave it
		// alone. Ranges, objects and 64-bit lists fit no other kind, so None is the only kind they
		// can be registered with.
		return true;
	case MsgKind::U32:
	case MsgKind::Be32:
		return s == Storage::U32;
	case MsgKind::U64:
		return s == Storage::U64;
	case MsgKind::Bool:
		return s == Storage::Bool;
	case MsgKind::String:
	case MsgKind::Raw:
		return s == Storage::String;
	case MsgKind::Addr6:
		return s == Storage::Ip6;
	case MsgKind::U32Array:
	case MsgKind::Be32Array:
		return s == Storage::U32List;
	case MsgKind::StringArray:
		return s == Storage::StringList;
	}
	return false;
}

// Builds the number from its least significant byte up, whatever the host's byte order: 2C 01 00
// 00 gives 0x2C + (0x01 << 8) = 300. The uint8_t cast keeps a byte above 7F from being
// sign-extended over the higher bits. The caller must ensure that sizeof(T) bytes are readable.
template <class T>
T getLe(const char* p)
{
	T v = 0;
	for (size_t i = 0; i < sizeof(T); i++)
		v |= T(uint8_t(p[i])) << (8 * i);
	return v;
}

}  // namespace

// --- value operations ---

std::string ObjectProperty::toBytes(const BaseObject* o) const
{
	std::string out;
	switch (storageOf(*this)) {
	case Storage::Bool:
		out.push_back(at<bool>(o, *this) ? 1 : 0);
		break;
	case Storage::U32:
		zt::appendU32(out, at<uint32_t>(o, *this));
		break;
	case Storage::U64:
		zt::appendU64(out, at<uint64_t>(o, *this));
		break;
	case Storage::String:
		out = at<std::string>(o, *this);
		break;
	case Storage::Shared:
		out = at<SharedBytes>(o, *this).str();
		break;
	// Numbers are laid end to end with no count; fromBytes gets the count back from the total
	// length.
	case Storage::U32List:
		for (uint32_t v : at<U32List>(o, *this))
			zt::appendU32(out, v);
		break;
	case Storage::U64List:
		for (uint64_t v : at<U64List>(o, *this))
			zt::appendU64(out, v);
		break;
	// Each text needs its length in front, since texts may be empty or hold any byte: "ab" and ""
	// take 4 + 2 + 4 + 0 = 10 bytes.
	case Storage::StringList:
		for (const auto& s : at<StringList>(o, *this)) {
			zt::appendU32(out, uint32_t(s.size()));
			out += s;
		}
		break;
	default:
		break;  // ranges, IPv6 and objects have no byte form of their own
	}
	return out;
}

void ObjectProperty::fromBytes(BaseObject* o, const std::string& b) const
{
	switch (storageOf(*this)) {
	case Storage::Bool:
		if (b.size() == 1)
			at<bool>(o, *this) = b[0] != 0;
		break;
	case Storage::U32:
		if (b.size() == 4)
			at<uint32_t>(o, *this) = getLe<uint32_t>(b.data());
		break;
	case Storage::U64:
		if (b.size() == 8)
			at<uint64_t>(o, *this) = getLe<uint64_t>(b.data());
		break;
	case Storage::String:
		at<std::string>(o, *this) = b;
		break;
	case Storage::Shared:
		at<SharedBytes>(o, *this).assign(b);
		break;
	case Storage::U32List: {
		U32List& l = at<U32List>(o, *this);
		// The old elements go first, so empty bytes give an empty list. Trailing bytes too few for
		// a whole number are dropped: 10 bytes yield two values.
		l.clear();
		for (size_t i = 0; i + 4 <= b.size(); i += 4)
			l.push_back(getLe<uint32_t>(b.data() + i));
		break;
	}
	case Storage::U64List: {
		U64List& l = at<U64List>(o, *this);
		l.clear();
		for (size_t i = 0; i + 8 <= b.size(); i += 8)
			l.push_back(getLe<uint64_t>(b.data() + i));
		break;
	}
	case Storage::StringList: {
		StringList& l = at<StringList>(o, *this);
		l.clear();
		size_t i = 0;
		while (i + 4 <= b.size()) {
			uint32_t n = getLe<uint32_t>(b.data() + i);
			// The loop condition guarantees i + 4 <= b.size(), so the subtraction cannot wrap. A
			// length that runs past the end stops the reading, and the texts already read stay in
			// the list.
			if (n > b.size() - i - 4)
				break;
			l.push_back(b.substr(i + 4, n));
			i += 4 + n;
		}
		break;
	}
	// Ranges are read here although toBytes writes none: first comes from bytes 0 to 3, second
	// from bytes 4 to 7.
	case Storage::Range:
		if (b.size() == 8) {
			at<IpRange>(o, *this).first = getLe<uint32_t>(b.data());
			at<IpRange>(o, *this).second = getLe<uint32_t>(b.data() + 4);
		}
		break;
	default:
		break;
	}
}

void ObjectProperty::copy(BaseObject* to, const BaseObject* from) const
{
	switch (storageOf(*this)) {
	case Storage::Bool:
		at<bool>(to, *this) = at<bool>(from, *this);
		break;
	case Storage::U32:
		at<uint32_t>(to, *this) = at<uint32_t>(from, *this);
		break;
	case Storage::U64:
		at<uint64_t>(to, *this) = at<uint64_t>(from, *this);
		break;
	case Storage::String:
		at<std::string>(to, *this) = at<std::string>(from, *this);
		break;
	case Storage::Shared:
		at<SharedBytes>(to, *this) = at<SharedBytes>(from, *this);
		break;
	case Storage::U32List:
		at<U32List>(to, *this) = at<U32List>(from, *this);
		break;
	case Storage::U64List:
		at<U64List>(to, *this) = at<U64List>(from, *this);
		break;
	case Storage::StringList:
		at<StringList>(to, *this) = at<StringList>(from, *this);
		break;
	case Storage::Range:
		at<IpRange>(to, *this) = at<IpRange>(from, *this);
		break;
	case Storage::Ip6:
		at<Ip6>(to, *this) = at<Ip6>(from, *this);
		break;
	default:
		break;  // objects and PROP_NONE are not copied
	}
}

bool ObjectProperty::equal(const BaseObject* a, const BaseObject* b) const
{
	switch (storageOf(*this)) {
	case Storage::Bool:
		return at<bool>(a, *this) == at<bool>(b, *this);
	case Storage::U32:
		return at<uint32_t>(a, *this) == at<uint32_t>(b, *this);
	case Storage::U64:
		return at<uint64_t>(a, *this) == at<uint64_t>(b, *this);
	case Storage::String:
		return at<std::string>(a, *this) == at<std::string>(b, *this);
	case Storage::Shared:
		return at<SharedBytes>(a, *this) == at<SharedBytes>(b, *this);
	case Storage::U32List:
		return at<U32List>(a, *this) == at<U32List>(b, *this);
	case Storage::U64List:
		return at<U64List>(a, *this) == at<U64List>(b, *this);
	case Storage::StringList:
		return at<StringList>(a, *this) == at<StringList>(b, *this);
	case Storage::Range:
		return at<IpRange>(a, *this) == at<IpRange>(b, *this);
	case Storage::Ip6:
		return at<Ip6>(a, *this) == at<Ip6>(b, *this);
	// Storages without a comparison land here too, so an object field counts as different even
	// when a and b are the same object.
	default:
		return false;  // never equal: always sent
	}
}

// --- message accessor ---

namespace {

// A property's value handed to sink under the property's key, by its message
// kind: the one reading of an object's fields that saving into a message and
// writing the flattened form share.
template <class Sink>
void putValue(const ObjectProperty& p, const BaseObject* o, Sink& sink)
{
	// Chooses by message kind alone; the kindFits check in add() is what makes each cast below
	// match the member.
	switch (p.kind) {
	case MsgKind::None:
		break;
	case MsgKind::U32:
		sink.u32(p.key, at<uint32_t>(o, p));
		break;
	case MsgKind::U64:
		sink.u64(p.key, at<uint64_t>(o, p));
		break;
	case MsgKind::Bool:
		sink.boolean(p.key, at<bool>(o, p));
		break;
	case MsgKind::String:
		// One kind covers two C++ types here, so the flag must be tested before the cast.
		if (p.sharedBytes)
			sink.string(p.key, at<SharedBytes>(o, p).view());
		else
			sink.string(p.key, at<std::string>(o, p));
		break;
	case MsgKind::Raw:
		if (p.sharedBytes)
			sink.raw(p.key, at<SharedBytes>(o, p).view());
		else
			sink.raw(p.key, at<std::string>(o, p));
		break;
	case MsgKind::Be32:
		sink.be32(p.key, at<uint32_t>(o, p));
		break;
	case MsgKind::Addr6:
		sink.addr6(p.key, at<Ip6>(o, p));
		break;
	case MsgKind::U32Array:
		sink.u32Array(p.key, at<U32List>(o, p));
		break;
	case MsgKind::Be32Array:
		sink.be32Array(p.key, at<U32List>(o, p));
		break;
	case MsgKind::StringArray:
		sink.stringArray(p.key, at<StringList>(o, p));
		break;
	}
}

// The sink that sets the values as fields of a message.
struct MessageSink {
	// The wrapper types below decide the kind of the resulting field. A bare uint32_t would become
	// a U32 field, which extractValue ignores for a Be32 property.
	zt::message& m;
	void u32(uint32_t key, uint32_t v) { m.insert(key, v); }
	void u64(uint32_t key, uint64_t v) { m.insert(key, v); }
	void boolean(uint32_t key, bool v) { m.insert(key, v); }
	void string(uint32_t key, std::string_view v) { m.insert(key, std::string(v)); }
	void raw(uint32_t key, std::string_view v) { m.insert(key, zt::Raw{std::string(v)}); }
	void be32(uint32_t key, uint32_t v) { m.insert(key, zt::Be32{v}); }
	void addr6(uint32_t key, const Ip6& v) { m.insert(key, zt::Addr6{v}); }
	void u32Array(uint32_t key, const U32List& v) { m.insert_vector(key, v); }
	void be32Array(uint32_t key, const U32List& v)
	{
		std::vector<zt::Be32> words;
		words.reserve(v.size());
		for (uint32_t a : v)
			words.push_back(zt::Be32{a});
		m.insert_vector(key, std::move(words));
	}
	void stringArray(uint32_t key, const StringList& v) { m.insert_vector(key, v); }
};

}  // namespace

void ObjectProperty::insert(zt::message& m, const BaseObject* o) const
{
	// A field of kind None inserts nothing.
	MessageSink sink{m};
	putValue(*this, o, sink);
}

void ObjectProperty::write(zt::FlatMessageWriter& writer, const BaseObject* o, bool blank) const
{
	// The key is still written with an empty value, not skipped, so a reader that extracts the
	// field empties its own copy instead of keeping an old one. Each case returns at once so that
	// the field is not written a second time below.
	if (blank) {
		// As a blanked message field: texts, bytes and text lists go empty,
		// any other value stays.
		switch (kind) {
		case MsgKind::String:
			writer.string(key, {});
			return;
		case MsgKind::Raw:
			writer.raw(key, {});
			return;
		case MsgKind::StringArray:
			writer.stringArray(key, {});
			return;
		default:
			break;
		}
	}
	// The writer serves as the sink itself, so it must offer the same methods as MessageSink.
	putValue(*this, o, writer);
}

void ObjectProperty::extract(const zt::message& m, BaseObject* o) const
{
	// Fields of kind None all carry key 0, so without this test they would be looked up under a
	// key that is not theirs.
	if (kind == MsgKind::None)
		return;
	if (const zt::message::Field* f = m.find(key))
		extractField(*f, o);
}

namespace {

// A field's value read from a built message.
struct MessageValue {
	// Every accessor below expects the alternative that belongs to the field's kind; std::get
	// throws on another one. extractValue therefore compares kind() before it reads.
	const zt::message::Field& field;
	zt::FieldKind kind() const { return field.kind; }
	uint32_t u32() const { return std::get<uint32_t>(field.value); }
	uint64_t u64() const { return std::get<uint64_t>(field.value); }
	bool boolean() const { return std::get<bool>(field.value); }
	// Serves String and Raw fields alike, as both hold a std::string; only the kind tells them
	// apart.
	const std::string& bytes() const { return std::get<std::string>(field.value); }
	uint32_t be32() const { return std::get<zt::Be32>(field.value).value; }
	const Ip6& addr6() const { return std::get<zt::Addr6>(field.value).bytes; }
	void words(U32List& out) const
	{
		// Both word arrays end up as plain numbers, but the message holds them as different vector
		// types, so the Be32 one is unwrapped element by element.
		if (field.kind == zt::FieldKind::U32Array) {
			out = std::get<std::vector<uint32_t>>(field.value);
			return;
		}
		out.clear();
		for (const zt::Be32& a : std::get<std::vector<zt::Be32>>(field.value))
			out.push_back(a.value);
	}
	void strings(StringList& out) const { out = std::get<std::vector<std::string>>(field.value); }
};

// A field's value read where a flattened message holds it.
struct FlatValue {
	// Offers the same methods as MessageValue, which is what lets extractValue take either. The
	// accessors do no kind check of their own here, so the caller's comparison comes first.
	const zt::FlatView::Field& field;
	zt::FieldKind kind() const { return field.kind; }
	uint32_t u32() const { return zt::FlatView::u32Of(field); }
	uint64_t u64() const { return zt::FlatView::u64Of(field); }
	bool boolean() const { return zt::FlatView::boolOf(field); }
	std::string_view bytes() const { return zt::FlatView::bytesOf(field); }
	uint32_t be32() const { return zt::FlatView::be32Of(field).value; }
	Ip6 addr6() const { return zt::FlatView::addr6Of(field).bytes; }
	void words(U32List& out) const { zt::FlatView::wordsOf(field, out); }
	void strings(StringList& out) const { zt::FlatView::stringsOf(field, out); }
};

// Sets p's value in o from value; a value of another kind than the
// field's is ignored: the field keeps its value.
template <class Value>
void extractValue(const ObjectProperty& p, const Value& value, BaseObject* o)
{
	switch (p.kind) {
	case MsgKind::None:
		break;
	case MsgKind::U32:
		if (value.kind() == zt::FieldKind::U32)
			at<uint32_t>(o, p) = value.u32();
		break;
	case MsgKind::U64:
		if (value.kind() == zt::FieldKind::U64)
			at<uint64_t>(o, p) = value.u64();
		break;
	case MsgKind::Bool:
		if (value.kind() == zt::FieldKind::Bool)
			at<bool>(o, p) = value.boolean();
		break;
	case MsgKind::String:
	case MsgKind::Raw:
		// Text and bytes are not interchangeable: a Raw field arriving for a String property is
		// ignored, and the reverse, although both would fit the storage.
		if (value.kind() != (p.kind == MsgKind::String ? zt::FieldKind::String : zt::FieldKind::Raw))
			break;
		if (p.sharedBytes)
			at<SharedBytes>(o, p).assign(value.bytes());
		else
			at<std::string>(o, p) = value.bytes();
		break;
	case MsgKind::Be32:
		if (value.kind() == zt::FieldKind::Be32)
			at<uint32_t>(o, p) = value.be32();
		break;
	case MsgKind::Addr6:
		if (value.kind() == zt::FieldKind::Addr6)
			at<Ip6>(o, p) = value.addr6();
		break;
	case MsgKind::U32Array:
	case MsgKind::Be32Array:
		// The two array kinds share words(), so the exact kind is compared first; a U32Array never
		// fills a Be32Array property.
		if (value.kind() == (p.kind == MsgKind::U32Array ? zt::FieldKind::U32Array : zt::FieldKind::Be32Array))
			value.words(at<U32List>(o, p));
		break;
	case MsgKind::StringArray:
		if (value.kind() == zt::FieldKind::StringArray)
			value.strings(at<StringList>(o, p));
		break;
	}
}

}  // namespace

// The field's key is not compared with the property's; the caller must have paired them.
void ObjectProperty::extractField(const zt::message::Field& field, BaseObject* o) const
{
	extractValue(*this, MessageValue{field}, o);
}

void ObjectProperty::extractField(const zt::FlatView::Field& field, BaseObject* o) const
{
	extractValue(*this, FlatValue{field}, o);
}

std::string ObjectProperty::text(const BaseObject* o, bool maskSecret) const
{
	// Tested before any conversion, so an empty secret and a long one look the same.
	if (maskSecret && secret)
		return "***";
	return convertor ? convertor->toText(valueIn(o)) : std::string();
}

std::string ObjectProperty::logPrefix() const
{
	// The numbers part needs at most 20 fixed characters, three numbers of up to 10 digits and the
	// terminator, 51 in all. The names can be of any length and are joined as strings outside the
	// buffer.
	char buf[64];
	std::snprintf(buf, sizeof buf, " type:%u off:%u size:%u): ", type, offset, size);
	// An inherited field names the type that first registered it, because owner is not changed
	// when a child takes over its parent's fields. That interface must still be alive.
	return "ObjectProperty(" + owner->name() + "." + name + buf;
}

// --- interface ---

ObjectInterface::ObjectInterface(ObjectFactory factory, const ObjectInterface* parent, uint32_t number,
	const char* name)
	: factory_(std::move(factory)), number_(number)
{
	// Made in the body because prototype_ is declared before factory_: in the initializer list it
	// would be set while factory_ was not yet constructed. The parameter itself has been moved
	// from by now.
	prototype_ = factory_();
	if (name) {
		// Only blanks are removed: "Host Group" is stripped to "HostGroup".
		name_ = name;
		for (char c : name_)
			if (c != ' ')
				strippedName_ += c;
	}
	// The lists are copied as they stand now, so fields the parent registers later do not appear
	// here. The ObjectProperty objects are shared through their refs: changing one changes it for
	// parent and child alike, and the plain pointers in byKey_ stay valid while properties_ holds
	// them.
	if (parent) {
		properties_ = parent->properties_;
		byKey_ = parent->byKey_;
		indexFlatSlots();
	}
	// An unnamed interface is complete at this point and needs no registry.
	if (name_.empty())
		return;
	// A registry must be current before any named interface is built. Entering comes last, once
	// both names are set.
	ObjectBase* base = ObjectBase::current();
	WDX_ASSERT(base != nullptr);
	base->enterName(this);
}

ObjectInterface::~ObjectInterface() = default;

ObjectProperty* ObjectInterface::add(const char* name, uint32_t offset, uint32_t key, MsgKind kind, uint32_t type,
	IConvertor* convertor, uint32_t flags, bool sharedBytes)
{
	// A schema that names an unknown code, or stores a field in a place its
	// message kind cannot fill, is a programming fault.
	WDX_ASSERT(knownCode(type));
	WDX_ASSERT(kindFits(kind, storageOf(type)));
	// SharedBytes can stand in only for a std::string value, so other codes may not ask for it.
	WDX_ASSERT(!sharedBytes || type == PROP_RAW || type == PROP_STRING);
	ref<ObjectProperty> p(new ObjectProperty);
	p->owner = this;
	p->type = type;
	p->name = name;
	p->offset = offset;
	p->size = sizeOf(type);
	p->flags = flags;
	p->key = kind == MsgKind::None ? 0 : key;
	p->kind = kind;
	p->sharedBytes = sharedBytes;
	// A convertor passed in wins. Otherwise shared storage gets its own one, since a convertor is
	// handed only the value's address and must know the C++ type behind it.
	p->convertor = convertor  ? convertor
		: !sharedBytes        ? defaultConvertor(type)
		: type == PROP_STRING ? sharedTextConvertor()
							  : sharedBytesConvertor();
	properties_.push_back(p);
	if (p->kind != MsgKind::None) {
		// Finds the place after all equal keys, which keeps those in registration order: with keys
		// 1, 3, 3, 7 a new 3 goes in before the 7.
		auto at = std::upper_bound(byKey_.begin(), byKey_.end(), p->key,
			[](uint32_t wanted, const ObjectProperty* q) { return wanted < q->key; });
		byKey_.insert(at, p.get());
		// Must follow the insertion, as the slots are built from byKey_.
		indexFlatSlots();
	}
	// The interface keeps ownership. The flat slots hold their own copies of key, flags, offset
	// and kind, so changing these through the returned pointer does not update the slots already
	// built.
	return p.get();
}

void ObjectInterface::addRangeHalves(const char* n, uint32_t at, uint32_t firstKey, uint32_t secondKey, uint32_t flags)
{
	std::string base(n);
	// Each half is an ordinary address field over part of the range's storage: "net" gives
	// "net.first" and "net.second", each with its own key. Setting a half thus changes the range
	// itself.
	add((base + ".first").c_str(), at + uint32_t(offsetof(IpRange, first)), firstKey, MsgKind::Be32, PROP_IP, nullptr,
		flags);
	add((base + ".second").c_str(), at + uint32_t(offsetof(IpRange, second)), secondKey, MsgKind::Be32, PROP_IP,
		nullptr, flags);
}

const ObjectProperty* ObjectInterface::findProperty(const std::string& name) const
{
	// Searches in registration order, parent fields first, so an inherited field hides a later one
	// of the same name.
	for (const auto& p : properties_)
		if (p->name == name)
			return p.get();
	return nullptr;
}

void ObjectInterface::readXmlAttributes(BaseObject* object, const std::map<std::string, std::string>& attributes) const
{
	// Goes by the order of the fields, not of the attributes: where a range and its halves are all
	// named, the halves are applied after the range and win. Attributes that match no field are
	// ignored.
	for (const auto& p : properties_) {
		if (!p->selectedBy(MASK_STORE))
			continue;
		auto it = attributes.find(p->name);
		if (it != attributes.end())
			p->fromBytes(object, it->second);
	}
}

const ObjectProperty* ObjectInterface::findByKey(uint32_t key) const
{
	// The kind is tested as well because fields outside messages have key 0. Of several fields
	// with the same key, the first registered is returned.
	for (const auto& p : properties_)
		if (p->kind != MsgKind::None && p->key == key)
			return p.get();
	return nullptr;
}
