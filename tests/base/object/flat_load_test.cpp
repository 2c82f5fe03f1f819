// Loading an object from a flattened message read where it lies (the way the
// server loads its store) against loading it from the parsed message: for
// every type of the schema, a message holding a value for each of its fields
// (some of another kind than the field's, which both ways must ignore, and
// fields no type has) gives the same object both ways, field by field.
#include <gtest/gtest.h>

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
		zt::FlatView view;
		ASSERT_EQ(view.open(bytes), zt::ParseError::None) << type.name();
		flat->load(view, mask);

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

}  // namespace
