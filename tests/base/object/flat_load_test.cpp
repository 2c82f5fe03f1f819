// Loading an object from a flattened message read where it lies (the way the
// server loads its store) against loading it from the parsed message: for
// every type of the schema, a message holding a value for each of its fields
// (some of another kind than the field's, which both ways must ignore, and
// fields no type has) gives the same object both ways, field by field; and
// damaged bytes, in the object's own fields or around them, are refused with
// the very error parse gives them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/common.h"
#include "platform/courier/flat_view.h"

namespace {

using zt::message;

// A value of the field's own kind, told apart by the key; longer than a
// short string's inline room, and with a NUL, so that copies are real.
void insertOwnKind(message& m, const ObjectProperty& p)
{
	const uint32_t k = p.key;
	const std::string text = "value of " + std::to_string(k) + std::string("\0 and beyond the inline room", 28);
	switch (p.kind) {
	case MsgKind::None:
		break;
	case MsgKind::U32:
		m.insert(k, k * 3 + 1);
		break;
	case MsgKind::U64:
		m.insert(k, (uint64_t(k) << 32) | 0x89abcdefu);
		break;
	case MsgKind::Bool:
		m.insert(k, k % 2 == 0);
		break;
	case MsgKind::String:
		m.insert(k, text);
		break;
	case MsgKind::Raw:
		m.insert(k, zt::Raw{text});
		break;
	case MsgKind::Be32:
		m.insert(k, zt::Be32{0x0100000au + k});
		break;
	case MsgKind::Addr6: {
		zt::Addr6 a;
		for (size_t i = 0; i < a.bytes.size(); i++)
			a.bytes[i] = uint8_t(k + i);
		m.insert(k, a);
		break;
	}
	case MsgKind::U32Array:
		m.insert_vector(k, std::vector<uint32_t>{k, 0, 0xffffffffu});
		break;
	case MsgKind::Be32Array:
		m.insert_vector(k, std::vector<zt::Be32>{{0x0200000au}, {k}});
		break;
	case MsgKind::StringArray:
		m.insert_vector(k, std::vector<std::string>{"", text, "x"});
		break;
	}
}

// A value of another kind than the field's: both loads leave the field as it was.
void insertOtherKind(message& m, const ObjectProperty& p)
{
	if (p.kind == MsgKind::U32 || p.kind == MsgKind::Be32)
		m.insert(p.key, std::string("not a number"));
	else if (p.kind == MsgKind::Be32Array)
		m.insert_vector(p.key, std::vector<uint32_t>{1, 2});
	else if (p.kind != MsgKind::None)
		m.insert(p.key, 77u);
}

// Every field of the type, every third of another kind, and fields of
// kinds no property has (a nested message, 64-bit words) between them.
message rowOf(const ObjectInterface& type)
{
	message m;
	size_t n = 0;
	for (const ObjectProperty* p : type.propertiesByKey()) {
		if (p->kind == MsgKind::None || m.has(p->key))
			continue;
		if (++n % 3 == 0)
			insertOtherKind(m, *p);
		else
			insertOwnKind(m, *p);
		message nested;
		nested.insert(1, std::string("inside"));
		if (!type.findByKey(p->key + 1))
			m.insert(p->key + 1, nested);
	}
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{type.number()});
	m.insert_vector(0xfffffff0u, std::vector<uint64_t>{1, 2});
	return m;
}

std::string differences(const ObjectInterface& type, BaseObject* parsed, BaseObject* flat)
{
	std::string text;
	for (const auto& p : type.properties())
		// A field that is not a value of the object (a file's content, which
		// lies on disk) equals nothing, not even itself: the saves compare it.
		if (p->equal(parsed, parsed) && !p->equal(parsed, flat))
			text += " " + p->name + " (" + p->text(parsed) + " | " + p->text(flat) + ")";
	return text;
}

class FlatLoad : public ::testing::TestWithParam<uint32_t> {
protected:
	Common common;
};

TEST_P(FlatLoad, EveryTypeLoadsTheSameFromTheFlatFormAsFromTheParsedMessage)
{
	const uint32_t mask = GetParam();
	size_t types = 0;
	for (const auto& owned : common.registry().all()) {
		const ObjectInterface& type = *owned;
		ref<BaseObject> parsed(type.create());
		ref<BaseObject> flat(type.create());
		if (!parsed || !flat)
			continue;
		types++;
		const message row = rowOf(type);
		const std::string bytes = row.flatten();

		message reparsed;
		ASSERT_EQ(reparsed.parse(bytes), zt::ParseError::None) << type.name();
		parsed->load(reparsed, mask);
		KeptField to(zt::SYS_TO);
		ASSERT_EQ(flat->loadFlat(bytes, mask, &to), zt::ParseError::None) << type.name();
		ASSERT_TRUE(to.field.has_value()) << type.name();
		std::vector<uint32_t> path;
		zt::FlatView::wordsOf(*to.field, path);
		EXPECT_EQ(path, std::vector<uint32_t>{type.number()}) << type.name();

		EXPECT_EQ(differences(type, parsed.get(), flat.get()), "") << type.name();
		message savedParsed, savedFlat;
		parsed->save(savedParsed, 0xffffffffu);
		flat->save(savedFlat, 0xffffffffu);
		EXPECT_EQ(savedParsed.flatten(), savedFlat.flatten()) << type.name();
		// The row did change the object: a load that set nothing would agree too.
		ref<BaseObject> fresh(type.create());
		if (mask == MASK_STORE && type.properties().size() > 2) {
			EXPECT_NE(differences(type, fresh.get(), flat.get()), "") << type.name();
		}
	}
	EXPECT_GT(types, 40u) << "every type of the schema";
}

INSTANTIATE_TEST_SUITE_P(Masks, FlatLoad, ::testing::Values(MASK_STORE, MASK_CLIENT, PROP_FLAG_STATUS));

// ---- damaged bytes ----

using zt::FieldKind;
using zt::ParseError;

std::string le32(uint32_t v)
{
	std::string bytes(4, '\0');
	for (int i = 0; i < 4; i++)
		bytes[size_t(i)] = char(v >> (8 * i));
	return bytes;
}

std::string flatField(uint32_t key, FieldKind kind, const std::string& value) { return le32(key) + char(kind) + value; }

// A flattened message of these fields, as they are given (in whatever order).
std::string flatRow(const std::vector<std::string>& fields)
{
	std::string row = std::string(1, char(message::kFlatVersion)) + le32(uint32_t(fields.size()));
	for (const std::string& field : fields)
		row += field;
	return row;
}

// A damaged value of a field's own kind, where the load would read it into
// the object, behind a sound field of key 0 (below every field's key).
struct DamagedValue {
	MsgKind kind;
	std::string value;
	ParseError refused;
};

const DamagedValue kDamagedValues[] = {
	{MsgKind::U32, "\x01\x02", ParseError::Truncated},
	{MsgKind::U64, std::string(6, '\x01'), ParseError::Truncated},
	{MsgKind::Bool, "\x02", ParseError::BadValue},
	{MsgKind::String, le32(5) + "ab", ParseError::Truncated},
	{MsgKind::Raw, le32(5) + "ab", ParseError::Truncated},
	{MsgKind::Be32, "\x0a\x00", ParseError::Truncated},
	{MsgKind::Addr6, std::string(10, '\x02'), ParseError::Truncated},
	{MsgKind::U32Array, le32(1000) + le32(1), ParseError::BadValue},
	{MsgKind::Be32Array, le32(1000), ParseError::BadValue},
	{MsgKind::StringArray, le32(2) + le32(1) + "a" + le32(9) + "b", ParseError::Truncated},
};

// A deeper nesting than a message may have.
message tooDeep()
{
	message m;
	m.insert(1, 1u);
	for (int depth = 0; depth < message::kMaxDepth; depth++) {
		message outer;
		outer.insert(1, m);
		m = outer;
	}
	return m;
}

// Damage around the object's fields, the same for every type.
struct DamagedRow {
	const char* name;
	std::string bytes;
	ParseError refused;
};

std::vector<DamagedRow> damagedRows()
{
	const std::string id = flatField(zt::OBJ_ID, FieldKind::U32, le32(7));
	const std::string name = flatField(zt::OBJ_NAME, FieldKind::String, le32(2) + "ok");
	message deep;
	deep.insert(zt::OBJ_ID, 7u);
	deep.insert(zt::OBJ_NAME, tooDeep());
	return {
		{"empty", "", ParseError::Truncated},
		{"a newer form", "\x02" + le32(0), ParseError::BadVersion},
		{"the id twice", flatRow({id, flatField(zt::OBJ_ID, FieldKind::U32, le32(8))}), ParseError::DuplicateKey},
		{"the name before the id", flatRow({name, id}), ParseError::DuplicateKey},
		{"a byte after the last field", flatRow({id, name}) + "x", ParseError::TrailingBytes},
		{"kind 14 after the id", flatRow({id, le32(zt::OBJ_NAME) + char(14) + le32(0)}), ParseError::BadKind},
		{"kind 0 for the id", flatRow({le32(zt::OBJ_ID) + char(0) + le32(7), name}), ParseError::BadKind},
		{"more fields than bytes", flatRow({id}).replace(1, 4, le32(100)), ParseError::BadValue},
		{"the name nested too deep", deep.flatten(), ParseError::TooDeep},
		{"the id cut short", flatRow({id}).substr(0, 12), ParseError::Truncated},
	};
}

class FlatLoadRefusal : public ::testing::Test {
protected:
	// Each row must be refused as parse refuses it, and with refused.
	void expectRefused(const ObjectInterface& type, const std::string& what, const std::string& bytes,
		ParseError refused)
	{
		message parsed;
		ASSERT_EQ(parsed.parse(bytes), refused) << what << ": the case itself";
		for (uint32_t mask : {MASK_STORE, MASK_CLIENT}) {
			ref<BaseObject> object(type.create());
			KeptField to(zt::SYS_TO);
			EXPECT_EQ(object->loadFlat(bytes, mask, &to), refused) << type.name() << ": " << what;
		}
	}
	Common common;
};

TEST_F(FlatLoadRefusal, DamagedValuesOfEveryFieldKindAreRefusedAsParseRefusesThem)
{
	std::vector<bool> seen(std::size(kDamagedValues));
	for (const auto& owned : common.registry().all()) {
		const ObjectInterface& type = *owned;
		if (!ref<BaseObject>(type.create()))
			continue;
		for (const ObjectProperty* p : type.propertiesByKey())
			for (size_t i = 0; i < std::size(kDamagedValues); i++) {
				const DamagedValue& damage = kDamagedValues[i];
				if (damage.kind != p->kind)
					continue;
				seen[i] = true;
				const std::string bytes = flatRow(
					{flatField(0, FieldKind::U32, le32(1)), flatField(p->key, flatKindOf(p->kind), damage.value)});
				expectRefused(type, p->name, bytes, damage.refused);
			}
	}
	for (size_t i = 0; i < seen.size(); i++)
		EXPECT_TRUE(seen[i]) << "no field of kind " << int(kDamagedValues[i].kind) << " in the schema";
}

TEST_F(FlatLoadRefusal, DamageAroundTheFieldsIsRefusedAsParseRefusesIt)
{
	for (const auto& owned : common.registry().all()) {
		if (!ref<BaseObject>(owned->create()))
			continue;
		for (const DamagedRow& row : damagedRows())
			expectRefused(*owned, row.name, row.bytes, row.refused);
	}
}

TEST_F(FlatLoadRefusal, EveryCutOfARowIsRefusedAsParseRefusesIt)
{
	for (const auto& owned : common.registry().all()) {
		if (!ref<BaseObject>(owned->create()))
			continue;
		const std::string bytes = rowOf(*owned).flatten();
		for (size_t length = 0; length < bytes.size(); length++) {
			const std::string cut = bytes.substr(0, length);
			message parsed;
			ParseError verdict = parsed.parse(cut);
			ASSERT_NE(verdict, ParseError::None) << owned->name() << " cut at " << length;
			ref<BaseObject> object(owned->create());
			ASSERT_EQ(object->loadFlat(cut, MASK_STORE), verdict) << owned->name() << " cut at " << length;
		}
	}
}

}  // namespace
