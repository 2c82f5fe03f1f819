// The type registry's descriptors: ObjectInterface describes one type (its
// factory, name, number and ordered field list), ObjectProperty one field
// (where its value lies in the object, its type code, message key and kind,
// convertor and flags). Everything generic works from these alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/check.h"
#include "base/object/convertor.h"
#include "base/object/values.h"
#include "platform/courier/flat_view.h"

namespace zt {
class FlatMessageWriter;
}
class ObjectInterface;

// The message value kind a field travels as; None: not carried in messages.
enum class MsgKind : uint8_t { None, U32, U64, Bool, String, Raw, Be32, Addr6, U32Array, Be32Array, StringArray };
// The flattened form's kind of those values; Message for None, which no
// field's value travels as.
zt::FieldKind flatKindOf(MsgKind kind);

class ObjectProperty : public RefObject {
public:
	const ObjectInterface* owner;  // the interface that registered it
	uint32_t type;                 // PropertyType code
	std::string name;
	uint32_t offset;  // bytes from the object's BaseObject part to the value
	uint32_t size;    // storage size the type code gives
	uint32_t flags;
	uint32_t key = 0;  // message key (field id); 0 with MsgKind::None
	MsgKind kind = MsgKind::None;
	bool secret = false;       // a password: shown as "***", sent only to writers
	bool sharedBytes = false;  // a text or bytes value held as SharedBytes (SharedText), not a std::string
	ref<IConvertor> convertor;

	void* valueIn(BaseObject* object) const { return reinterpret_cast<char*>(object) + offset; }
	const void* valueIn(const BaseObject* object) const { return reinterpret_cast<const char*>(object) + offset; }
	bool selectedBy(uint32_t mask) const { return (flags & mask) != 0; }

	// The value operations of the type code.
	std::string toBytes(const BaseObject* object) const;
	// A byte form of the wrong length leaves a fixed-size value unchanged.
	void fromBytes(BaseObject* object, const std::string& bytes) const;
	void copy(BaseObject* to, const BaseObject* from) const;
	bool equal(const BaseObject* a, const BaseObject* b) const;

	// The message accessor: write the value under key / read it back (an absent
	// key or a value of another kind changes nothing).
	void insert(zt::message& m, const BaseObject* object) const;
	// The same field written flattened, as the next of writer's fields; with
	// blank, a text, bytes or text list goes empty (a secret withheld) as a
	// blanked message field does.
	void write(zt::FlatMessageWriter& writer, const BaseObject* object, bool blank = false) const;
	void extract(const zt::message& m, BaseObject* object) const;
	// extract's second half: the value of field, the message's field under key.
	void extractField(const zt::message::Field& field, BaseObject* object) const;
	// The same for a field of a flattened message whose bytes were checked:
	// the same value set, with none built on the way.
	void extractField(const zt::FlatView::Field& field, BaseObject* object) const;

	// The value's text through the convertor ("***" for a secret when masked).
	std::string text(const BaseObject* object, bool maskSecret = false) const;

	// "ObjectProperty(<type>.<field> type:<code> off:<offset> size:<size>): "
	std::string logPrefix() const;
};

using ObjectFactory = std::function<BaseObject*()>;

class ObjectInterface {
public:
	// Builds a descriptor: makes the prototype with the factory and copies the
	// parent's fields first. A named interface enters the current registry's
	// name maps; a name (or blank-free name) already there is a fault.
	ObjectInterface(ObjectFactory factory, const ObjectInterface* parent, uint32_t number, const char* name);
	~ObjectInterface();
	ObjectInterface(const ObjectInterface&) = delete;
	ObjectInterface& operator=(const ObjectInterface&) = delete;

	const std::string& name() const { return name_; }
	const std::string& strippedName() const { return strippedName_; }
	uint32_t number() const { return number_; }
	const std::vector<ref<ObjectProperty>>& properties() const { return properties_; }
	// The fields carried in messages, by ascending key (equal keys in
	// registration order): a message's fields ascend too, so loading walks
	// both once instead of searching the message for every field.
	const std::vector<const ObjectProperty*>& propertiesByKey() const { return byKey_; }
	// BaseObject::loadFlat's work but loaded() (flat_fill.cpp): checks flat
	// field by field and sets object's fields that mask selects as it goes;
	// the verdict.
	zt::ParseError fillFromFlat(BaseObject* object, std::string_view flat, uint32_t mask, KeptField* kept) const;
	const BaseObject* prototype() const { return prototype_.get(); }
	// A new object of the type with its defaults, count 0.
	BaseObject* create() const { return factory_(); }

	const ObjectProperty* findProperty(const std::string& name) const;
	const ObjectProperty* findByKey(uint32_t key) const;

	// Sets every stored field (flags within MASK_STORE) that attributes names
	// from the attribute's byte form, handed unchanged to fromBytes; fields
	// not named keep their values. Used for records of older stores that keep
	// an object as field name -> bytes.
	void readXmlAttributes(BaseObject* object, const std::map<std::string, std::string>& attributes) const;

	// Registers a field at the end of the list. key and kind may be 0 and
	// MsgKind::None (no message value); convertor null for the code's default.
	// sharedBytes: a text or bytes field whose storage is SharedBytes.
	ObjectProperty* add(const char* name, uint32_t offset, uint32_t key, MsgKind kind, uint32_t type,
		IConvertor* convertor, uint32_t flags, bool sharedBytes = false);

	// The byte offset of a member of the interface's own class, measured on
	// the prototype.
	template <class Obj, class V>
	uint32_t offsetOf(V Obj::*member) const
	{
		auto* proto = dynamic_cast<const Obj*>(prototype_.get());
		WDX_ASSERT(proto != nullptr);
		return uint32_t(reinterpret_cast<const char*>(&(proto->*member)) -
			reinterpret_cast<const char*>(static_cast<const BaseObject*>(proto)));
	}

	// Typed adders: each fixes the message kind and a default type code
	// (PROP_DEFAULT_TYPE picks it) and checks that the member's storage fits.
	template <class Obj>
	ObjectProperty* addString(const char* n, std::string Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		uint32_t flags = PROP_FLAG_CONFIG, IConvertor* c = nullptr)
	{
		return add(n, offsetOf(m), key, MsgKind::String, pick(type, PROP_STRING), c, flags);
	}
	// The same field kept as SharedText: it reads, travels and is stored as
	// the std::string field would be.
	template <class Obj>
	ObjectProperty* addString(const char* n, SharedText Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		uint32_t flags = PROP_FLAG_CONFIG, IConvertor* c = nullptr)
	{
		return add(n, offsetOf(m), key, MsgKind::String, pick(type, PROP_STRING), c, flags, true);
	}
	template <class Obj>
	ObjectProperty* addBool(const char* n, bool Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::Bool, pick(type, PROP_BOOL), nullptr, flags);
	}
	template <class Obj>
	ObjectProperty* addRaw(const char* n, Bytes Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		IConvertor* c = nullptr, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::Raw, pick(type, PROP_RAW), c, flags);
	}
	// The same field kept as SharedBytes: it reads, travels and is stored as
	// the Bytes field would be.
	template <class Obj>
	ObjectProperty* addRaw(const char* n, SharedBytes Obj::*m, uint32_t key, IConvertor* c = nullptr,
		uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::Raw, PROP_RAW, c, flags, true);
	}
	template <class Obj>
	ObjectProperty* addObjectId(const char* n, uint32_t Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		IConvertor* c = nullptr, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::U32, pick(type, PROP_ID), c, flags);
	}
	template <class Obj>
	ObjectProperty* addAddress(const char* n, uint32_t Obj::*m, uint32_t key, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::Be32, PROP_IP, nullptr, flags);
	}
	template <class Obj>
	ObjectProperty* addStringList(const char* n, std::vector<std::string> Obj::*m, uint32_t key,
		uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::StringArray, PROP_STRING_LIST, nullptr, flags);
	}
	template <class Obj>
	ObjectProperty* addNumberList(const char* n, std::vector<uint32_t> Obj::*m, uint32_t key,
		uint32_t type = PROP_DEFAULT_TYPE, IConvertor* c = nullptr, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::U32Array, pick(type, PROP_U32_LIST), c, flags);
	}
	template <class Obj>
	ObjectProperty* addNumber(const char* n, uint32_t Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		IConvertor* c = nullptr, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::U32, pick(type, PROP_U32), c, flags);
	}
	template <class Obj>
	ObjectProperty* addAddressList(const char* n, std::vector<uint32_t> Obj::*m, uint32_t key,
		uint32_t type = PROP_DEFAULT_TYPE, IConvertor* c = nullptr, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::Be32Array, pick(type, PROP_IP_LIST), c, flags);
	}
	template <class Obj>
	ObjectProperty* addNumber64(const char* n, uint64_t Obj::*m, uint32_t key, uint32_t type = PROP_DEFAULT_TYPE,
		IConvertor* c = nullptr, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::U64, pick(type, PROP_U64), c, flags);
	}
	template <class Obj>
	ObjectProperty* addIp6(const char* n, Ip6 Obj::*m, uint32_t key, uint32_t flags = PROP_FLAG_CONFIG)
	{
		return add(n, offsetOf(m), key, MsgKind::Addr6, PROP_IP6, nullptr, flags);
	}
	// A range field (text only) followed by its halves "<name>.first" and
	// "<name>.second", two IPv4 fields that share its storage and carry it.
	template <class Obj>
	void addRange(const char* n, IpRange Obj::*m, uint32_t firstKey, uint32_t secondKey,
		uint32_t flags = PROP_FLAG_CONFIG, IConvertor* c = nullptr)
	{
		uint32_t at = offsetOf(m);
		add(n, at, 0, MsgKind::None, PROP_IP_RANGE, c, flags);
		addRangeHalves(n, at, firstKey, secondKey, flags);
	}
	// Only the two halves, without the range field itself.
	template <class Obj>
	void addRangeHalvesOnly(const char* n, IpRange Obj::*m, uint32_t firstKey, uint32_t secondKey,
		uint32_t flags = PROP_FLAG_CONFIG)
	{
		addRangeHalves(n, offsetOf(m), firstKey, secondKey, flags);
	}

private:
	static uint32_t pick(uint32_t given, uint32_t dflt) { return given == PROP_DEFAULT_TYPE ? dflt : given; }
	void addRangeHalves(const char* n, uint32_t at, uint32_t firstKey, uint32_t secondKey, uint32_t flags);

	ref<BaseObject> prototype_;
	ObjectFactory factory_;
	std::string name_;
	std::string strippedName_;
	std::vector<ref<ObjectProperty>> properties_;
	std::vector<const ObjectProperty*> byKey_;  // those of properties_ with a message kind

	// What fillFromFlat needs of a property of byKey_, side by side in one
	// array, so that pairing a field with its property reads no property.
	struct FlatSlot {
		uint32_t key;
		uint32_t flags;
		uint32_t offset;
		zt::FieldKind kind;  // the flattened kind its values travel as
		MsgKind msgKind;
		// Read through the property: another property has the same key.
		bool throughProperty;
		bool shared;  // a text or bytes value held as SharedBytes
		const ObjectProperty* property;
	};
	// Builds both slot lists from byKey_ (flat_fill.cpp).
	void indexFlatSlots();
	std::vector<FlatSlot> keyedSlots_;   // all of byKey_
	std::vector<FlatSlot> storedSlots_;  // those within MASK_STORE, all a stored row holds
	uint32_t number_;
};
