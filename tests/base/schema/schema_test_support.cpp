/*
 * Supplies the schema tests with a filled type registry and with checks that walk a type's field
 * list instead of naming its members. The checks take an interface from the registry, create
 * objects from it and reach each field's storage through valueIn, with a cast chosen by the
 * field's type code. checkRoundTrip joins the pieces: perturb gives a new object distinct values,
 * save and load carry them through a message, and the result is compared with the source or the
 * prototype. Failed expectations are recorded and the walk goes on; only SchemaTest::field stops
 * the run.
 */
#include "tests/base/schema/schema_test_support.h"

#include <cstdlib>
#include <vector>

#include "base/object/values.h"
#include "base/schema/registration.h"

namespace wardex::test {

SchemaTest::SchemaTest(std::initializer_list<Registration> registrations)
{
	registerRootTypes(reg);
	for (Registration r : registrations)
		r(reg);
}

const ObjectProperty& SchemaTest::field(TypeIndex index, const std::string& name) const
{
	const ObjectProperty* p = type(index).findProperty(name);
	if (!p) {
		// The failure is recorded first so that the output names the type and field; abort then
		// ends the whole test program, not just this test.
		ADD_FAILURE() << type(index).name() << " has no field " << name;
		std::abort();
	}
	return *p;
}

MsgKind messageKindOf(uint32_t typeCode)
{
	switch (typeCode) {
	case PROP_BOOL:
		return MsgKind::Bool;
	case PROP_U32:
	case PROP_ID:
	case PROP_COLOR:
	case PROP_DATE:
		return MsgKind::U32;
	case PROP_U64:
		return MsgKind::U64;
	case PROP_STRING:
		return MsgKind::String;
	case PROP_RAW:
		return MsgKind::Raw;
	case PROP_U32_LIST:
		return MsgKind::U32Array;
	case PROP_STRING_LIST:
		return MsgKind::StringArray;
	case PROP_IP:
		return MsgKind::Be32;
	case PROP_IP_LIST:
		return MsgKind::Be32Array;
	case PROP_IP6:
		return MsgKind::Addr6;
	default:
		return MsgKind::None;
	}
}

const char* typeCodeName(uint32_t typeCode)
{
	switch (typeCode) {
	case PROP_BOOL:
		return "bool";
	case PROP_U32:
		return "u32";
	case PROP_U64:
		return "u64";
	case PROP_STRING:
		return "str";
	case PROP_RAW:
		return "raw";
	case PROP_U32_LIST:
		return "u32list";
	case PROP_STRING_LIST:
		return "strlist";
	case PROP_ID:
		return "id";
	case PROP_IP:
		return "ip";
	case PROP_IP_LIST:
		return "iplist";
	default:
		return "?";
	}
}

void expectOwnIdsRiseInBlock(const ObjectInterface& t, size_t own, uint32_t block,
	const std::set<std::string>& outOfOrder)
{
	const auto& props = t.properties();
	// For block 58 this is 1048576 + 58000 = 0x10e290, and the last id allowed is 999 above it.
	uint32_t low = 0x100000 + 1000 * block;
	std::set<uint32_t> seen;
	uint32_t previous = 0;
	for (size_t i = props.size() - own; i < props.size(); i++) {
		const ObjectProperty& p = *props[i];
		SCOPED_TRACE(p.name);
		if (p.kind == MsgKind::None) {  // such as File data: no message value, so no id
			EXPECT_EQ(p.key, 0u);
			continue;
		}
		EXPECT_GE(p.key, low);
		EXPECT_LE(p.key, low + 999);
		EXPECT_TRUE(seen.insert(p.key).second) << "repeated id";
		// An exempt field leaves previous alone, so with ids low + 1, low + 9 (exempt), low + 2
		// the third is still compared with the first and passes.
		if (outOfOrder.count(t.name() + "." + p.name))
			continue;
		EXPECT_GT(p.key, previous);
		previous = p.key;
	}
}

void expectIdsUniqueAndOwnInBlock(const ObjectInterface& t, size_t inherited, uint32_t block)
{
	const auto& props = t.properties();
	uint32_t low = 0x100000 + 1000 * block;
	std::set<uint32_t> keys;
	for (size_t i = 0; i < props.size(); i++) {
		const ObjectProperty& p = *props[i];
		SCOPED_TRACE(p.name);
		// Either sign of a range brings a field here and then both are required, so a field of
		// another type without a message kind fails.
		if (p.kind == MsgKind::None || p.type == PROP_IP_RANGE) {
			EXPECT_EQ(p.type, PROP_IP_RANGE);
			EXPECT_EQ(p.kind, MsgKind::None);
			EXPECT_EQ(p.key, 0u);
			continue;
		}
		EXPECT_TRUE(keys.insert(p.key).second) << "repeated id";
		// Inherited ids need not lie in this block. They are only entered in the set, where an own
		// id that repeats one is caught.
		if (i < inherited)
			continue;
		EXPECT_GE(p.key, low);
		EXPECT_LE(p.key, low + 999);
		EXPECT_EQ(t.findByKey(p.key), &p);
	}
}

void expectNewObjectsHold(const ObjectInterface& t, const NewObjectDefaults& d)
{
	ref<BaseObject> made = t.create();
	for (const BaseObject* o : {t.prototype(), static_cast<const BaseObject*>(made.get())}) {
		EXPECT_EQ(o->id, BADID);
		EXPECT_EQ(o->name, "");
		for (const auto& p : t.properties()) {
			if (d.skipped.count(p->name))
				continue;
			auto value = d.values.find(p->name);
			// BADID goes before values, so a field named in both must hold BADID. Names the type
			// lacks are never met, so one set can serve many types.
			if (d.badIdFields.count(p->name))
				EXPECT_EQ(*static_cast<const uint32_t*>(p->valueIn(o)), BADID) << p->name;
			else if (value != d.values.end())
				EXPECT_EQ(*static_cast<const uint32_t*>(p->valueIn(o)), value->second) << p->name;
			else
				EXPECT_TRUE(holdsZero(o, *p)) << p->name;
		}
	}
}

void expectDefaultTexts(const ObjectBase& reg, std::span<const DefaultText> cases)
{
	for (const DefaultText& c : cases) {
		const ObjectInterface& t = *reg.at(c.index);
		const ObjectProperty* p = t.findProperty(c.field);
		if (!p) {
			ADD_FAILURE() << t.name() << " has no field " << c.field;
			continue;
		}
		ref<BaseObject> fresh(t.create());
		EXPECT_EQ(p->text(fresh.get()), c.text) << t.name() << "." << c.field << " of a new object";
		EXPECT_EQ(p->text(t.prototype()), c.text) << t.name() << "." << c.field << " of the prototype";
	}
}

void perturb(BaseObject* o)
{
	// n counts every field, even those given no value. The third field has n = 4: a number becomes
	// 0x1004, a text "v4", a number list {4, 5}.
	uint32_t n = 1;
	for (const auto& p : o->getInterface()->properties()) {
		n++;
		void* v = p->valueIn(o);
		switch (p->type) {
		case PROP_BOOL:
			*static_cast<bool*>(v) = !*static_cast<bool*>(v);
			break;
		case PROP_U32:
		case PROP_ID:
		case PROP_COLOR:
		case PROP_DATE:
		case PROP_IP:
			*static_cast<uint32_t*>(v) = 0x1000 + n;
			break;
		// The value needs more than 32 bits, so a field cut down to 32 on the way would show.
		case PROP_U64:
			*static_cast<uint64_t*>(v) = 0x100000000ull + n;
			break;
		case PROP_STRING:
		case PROP_RAW:
			// Through the field: bytes may be held shared.
			p->fromBytes(o, "v" + std::to_string(n));
			break;
		case PROP_U32_LIST:
		case PROP_IP_LIST:
			*static_cast<std::vector<uint32_t>*>(v) = {n, n + 1};
			break;
		// An empty entry must travel as well as a filled one.
		case PROP_STRING_LIST:
			*static_cast<std::vector<std::string>*>(v) = {"s" + std::to_string(n), ""};
			break;
		case PROP_IP6:
			static_cast<Ip6*>(v)->fill(uint8_t(n));
			break;
		case PROP_IP_RANGE:
			break;  // set through its halves
		case PROP_NONE:
			break;  // no value of its own
		default:
			ADD_FAILURE() << "no value for type code " << p->type << " of " << p->name;
		}
	}
}

bool holdsZero(const BaseObject* o, const ObjectProperty& p)
{
	const void* v = p.valueIn(o);
	switch (p.type) {
	case PROP_BOOL:
		return !*static_cast<const bool*>(v);
	case PROP_U32:
	case PROP_ID:
	case PROP_IP:
		return *static_cast<const uint32_t*>(v) == 0;
	case PROP_U64:
		return *static_cast<const uint64_t*>(v) == 0;
	case PROP_STRING:
	case PROP_RAW:
		return p.toBytes(o).empty();  // bytes may be held shared
	case PROP_U32_LIST:
		return static_cast<const std::vector<uint32_t>*>(v)->empty();
	case PROP_STRING_LIST:
		return static_cast<const std::vector<std::string>*>(v)->empty();
	// A code without a case counts as not zero, so expectNewObjectsHold fails on such a field
	// unless d skips it or gives it a value.
	default:
		return false;
	}
}

void checkRoundTrip(const ObjectInterface& t, uint32_t saveMask, uint32_t loadMask)
{
	SCOPED_TRACE(t.name() + " save " + std::to_string(saveMask) + " load " + std::to_string(loadMask));
	ref<BaseObject> from(t.create());
	perturb(from.get());
	zt::message m;
	from->save(m, saveMask);
	ref<BaseObject> to(t.create());
	to->load(m, loadMask);
	for (const auto& p : t.properties()) {
		if (p->kind == MsgKind::None)  // no message value: nothing to carry
			continue;
		// Presence in the message depends on saveMask alone. A field that was saved but is not
		// selected by loadMask must still equal the prototype, which perturb's values make
		// visible.
		EXPECT_EQ(m.has(p->key), p->selectedBy(saveMask)) << p->name;
		if (p->selectedBy(saveMask) && p->selectedBy(loadMask))
			EXPECT_TRUE(p->equal(to.get(), from.get())) << p->name << " did not arrive";
		else
			EXPECT_TRUE(p->equal(to.get(), t.prototype())) << p->name << " changed";
	}
}

}  // namespace wardex::test
