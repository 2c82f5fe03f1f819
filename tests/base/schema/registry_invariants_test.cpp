// Invariants of the whole registered schema: the 64 types in their sequence
// with numbers, parents, field counts, id blocks, flags, message kinds and
// secrets as the store's stored data and its clients rely on.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "base/schema/rule_types.h"
#include "tests/base/schema/type_table.h"

namespace {

using wardex::test::kNoIdBlock;
using wardex::test::kRouterKeys;
using wardex::test::RegisteredType;
using wardex::test::Stored;

// Rows carry their position k in the registry, so the tests look a type up with all[row.k] and do
// not depend on name lookup, which is itself under test.
const std::span<const RegisteredType> kRegisteredTypes = wardex::test::registeredTypes();

// These keys lie outside the numbered blocks, so the block check must let them pass. The last
// range includes both ends: 0xfe0007, 0xfe0008, 0xfe0009 and 0xfe000a.
bool isSystemKey(uint32_t key)
{
	return key == 0xfe0001 || key == 0xfe0010 || key == 0xfe0005 || (key >= 0xfe0007 && key <= 0xfe000a);
}

// Googletest builds a new fixture for each test, so each one starts with its own freshly
// registered schema. A type added by one test therefore cannot upset the counts of another.
class Schema : public ::testing::Test {
protected:
	Common common;
	// Must stay below common: members are initialised in declaration order and this reference
	// binds to common's registry. Being a reference, it also shows types registered later.
	const std::vector<std::unique_ptr<ObjectInterface>>& all = common.registry().all();
};

TEST_F(Schema, SixtyFourTypesInTheirSequence)
{
	// Fatal on purpose, as the loop indexes all by row.k.
	ASSERT_EQ(all.size(), 64u);
	std::set<std::string> stripped;
	size_t named = 0;
	for (const RegisteredType& row : kRegisteredTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		EXPECT_EQ(t.name(), row.name);
		EXPECT_EQ(t.number(), row.number);
		if (!t.name().empty()) {
			named++;
			// The insert fails if two names become equal once stripped, and then byStrippedName
			// could answer for only one of them.
			EXPECT_TRUE(stripped.insert(t.strippedName()).second);
			EXPECT_EQ(common.registry().byName(row.name), &t);
			EXPECT_EQ(common.registry().byStrippedName(t.strippedName()), &t);
		}
	}
	EXPECT_EQ(named, 63u);
}

// A type is found by its number, and its prototype and new objects answer
// with it, without an id or a name.
TEST_F(Schema, TypesAreFoundByNumberAndTheirObjectsAnswerWithThem)
{
	for (const RegisteredType& row : kRegisteredTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		if (row.number != wardex::test::kNoNumber) {
			EXPECT_EQ(common.registry().byNumber(row.number), &t);
		}
		if (row.k == 0)
			continue;  // the root has no objects of its own
		EXPECT_EQ(t.prototype()->getInterface(), &t);
		ref<BaseObject> made(t.create());
		EXPECT_EQ(made->getInterface(), &t);
		EXPECT_EQ(made->id, BADID);
		EXPECT_EQ(made->name, "");
	}
}

TEST_F(Schema, FieldListsInheritTheirParentsAndCountAsRegistered)
{
	// The nameless root is entered as "(root)", so that a row can name it as parent, while an
	// empty parent string means that the type has none. An unknown parent makes at() throw and
	// fails the test.
	std::map<std::string, const ObjectInterface*> byName;
	for (const auto& t : all)
		byName[t->name().empty() ? "(root)" : t->name()] = t.get();
	size_t registrations = 0;
	for (const RegisteredType& row : kRegisteredTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		EXPECT_EQ(t.properties().size(), row.all);
		size_t inherited = 0;
		if (*row.parent) {
			const ObjectInterface* parent = byName.at(row.parent);
			inherited = parent->properties().size();
			// Guards the indexing below and the unsigned subtraction after it, which would wrap if
			// a type had fewer fields than its parent.
			ASSERT_GE(t.properties().size(), inherited);
			for (size_t i = 0; i < inherited; i++)
				EXPECT_EQ(t.properties()[i].get(), parent->properties()[i].get()) << "shared, in the parent's order";
		}
		EXPECT_EQ(t.properties().size() - inherited, row.own);
		// Only a type's own fields are added, so an inherited field counts once, at its owner. The
		// total agrees with the flag counts further down: 812 + 48 + 3 = 863.
		registrations += t.properties().size() - inherited;
		if (row.k > 0) {
			EXPECT_EQ(t.properties()[0]->name, "sys-id");
			EXPECT_EQ(t.properties()[1]->name, "sys-name");
		}
	}
	EXPECT_EQ(registrations, 863u);
}

TEST_F(Schema, FieldIdsAreUniqueAndInsideTheirTypesBlock)
{
	for (const RegisteredType& row : kRegisteredTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		// One set per type: a key may come back in another type, but not within one type's list,
		// inherited fields included.
		std::set<uint32_t> keys;
		for (const auto& p : t.properties()) {
			if (p->kind == MsgKind::None)
				continue;
			EXPECT_TRUE(keys.insert(p->key).second) << p->name << " repeats a key";
			// Inherited fields take part in the uniqueness check only. Their block is checked in
			// the row of the type that owns them.
			if (isSystemKey(p->key) || p->owner != &t || row.block == kNoIdBlock)
				continue;
			if (row.block == kRouterKeys) {
				// The one field the server computes itself has an id of its own.
				if (p->name == "speedBps") {
					// The division drops the position within the block: 0x100000 + 58000 up to
					// 0x100000 + 58999 all give 58.
					EXPECT_EQ((p->key - 0x100000) / 1000, 58u);
				}
				continue;
			}
			// Block 6, for example, starts at 0x100000 + 6000 = 0x101770 and ends before 0x101b58,
			// where block 7 starts.
			uint32_t first = 0x100000 + 1000 * uint32_t(row.block);
			EXPECT_GE(p->key, first) << p->name;
			EXPECT_LT(p->key, first + 1000) << p->name;
		}
	}
}

TEST_F(Schema, FlagsMessageKindsAndSecretsAsRegistered)
{
	std::map<uint32_t, size_t> flags;
	std::vector<std::string> kindExceptions, secrets, internal;
	for (const auto& t : all)
		for (const auto& p : t->properties()) {
			if (p->owner != t.get())
				continue;
			// Counted by the whole flags value, not by single bits, so a field with a new
			// combination lands in a bucket of its own and lowers the expected counts.
			flags[p->flags]++;
			std::string where = t->name() + "." + p->name;
			// Collects the fields whose message kind departs from the usual one for their type
			// code. A new exception changes how clients and stored rows must read the field, so it
			// has to be listed here.
			if ((p->type == PROP_U32_LIST && p->kind == MsgKind::Be32Array) ||
				(p->type == PROP_IP && p->kind == MsgKind::U32))
				kindExceptions.push_back(where);
			if (p->secret)
				secrets.push_back(where);
			if (p->flags & PROP_FLAG_INTERNAL)
				internal.push_back(where);
		}
	EXPECT_EQ(flags[PROP_FLAG_CONFIG], 812u);
	EXPECT_EQ(flags[PROP_FLAG_STATUS], 48u);
	EXPECT_EQ(flags[PROP_FLAG_INTERNAL] + flags[PROP_FLAG_INTERNAL | PROP_FLAG_STATUS], 3u);
	// Sorted first, so that the comparison does not depend on the order of registration.
	std::sort(internal.begin(), internal.end());
	EXPECT_EQ(internal,
		(std::vector<std::string>{"Base Object.sys-nextID", "Server Configuration.lastChartMaintenanceTime",
			"Server Configuration.timeZoneHistory"}));
	std::sort(kindExceptions.begin(), kindExceptions.end());
	EXPECT_EQ(kindExceptions,
		(std::vector<std::string>{"Talmor Dhcp Lease.server", "Talmor Route.gw", "Talmor Simple Queue.srcs"}));
	std::sort(secrets.begin(), secrets.end());
	EXPECT_EQ(secrets,
		(std::vector<std::string>{"Agent.pwd", "Device.passwordCopy", "Device.pwd", "Notification.mailPassword",
			"Snmp Profile.community", "Snmp Profile.v3AuthPassword", "Snmp Profile.v3CryptPassword"}));
}

TEST_F(Schema, WhichTypesAreStored)
{
	for (const RegisteredType& row : kRegisteredTypes) {
		if (row.stored == Stored::NoMap)
			continue;
		SCOPED_TRACE(row.name);
		// Functions and discover infos are stored unless built in or run once: not by default.
		bool expected = row.stored != Stored::No;
		// Asked of the prototype, so the answer is the one for default values; an object's own
		// fields may change it.
		EXPECT_EQ(all[row.k]->prototype()->isStored(), expected);
	}
}

TEST_F(Schema, ClientsNeverSeeInternalFieldsAndRowsHoldNoStatus)
{
	for (const auto& t : all) {
		ref<BaseObject> object(t->create());
		zt::message read, row;
		object->save(read, MASK_READ);
		object->save(row, MASK_STORE);
		EXPECT_FALSE(read.has(0xfe0005)) << t->name();
		for (const auto& p : t->properties()) {
			if (p->kind == MsgKind::None)
				continue;
			// Compares the whole flags value, so this covers fields that are status and nothing
			// else.
			if (p->flags == PROP_FLAG_STATUS) {
				EXPECT_FALSE(row.has(p->key)) << t->name() << "." << p->name;
			}
		}
	}
}

TEST_F(Schema, ImportTypesJoinAfterStartUpUnderTheRoot)
{
	ObjectInterface* legacy = common.registry().registerType([] { return new BaseObject; },
		common.registry().at(TypeIndex::Root), 0xffffffff, "Legacy Thing", std::nullopt);
	EXPECT_EQ(common.registry().byName("Legacy Thing"), legacy);
	EXPECT_EQ(common.registry().byStrippedName("LegacyThing"), legacy);
	// The new type registers no fields of its own; both come from the root it was placed under.
	EXPECT_EQ(legacy->properties().size(), 2u);
	EXPECT_EQ(common.registry().all().size(), 65u);
}

TEST_F(Schema, TheRegistryIsRebuiltFromScratch)
{
	const ObjectInterface* device = common.registry().byName("Device");
	ASSERT_NE(device, nullptr);
	// The current instance must be this test's own, not one left from an earlier fixture.
	EXPECT_EQ(Common::current(), &common);
	EXPECT_EQ(common.defaultSnmpProfile()->getInterface(), common.registry().byName("Snmp Profile"));
}

}  // namespace
