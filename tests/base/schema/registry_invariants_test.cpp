// Invariants of the whole registered schema: the 64 types in their sequence
// with numbers, parents, field counts, id blocks, flags, message kinds and
// secrets as the store's stored data and its clients rely on.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "base/schema/rule_types.h"

namespace {

constexpr uint32_t NONE = 0xffffffff;
constexpr int NO_BLOCK = -1;
constexpr int ROUTER_KEYS = -2;
enum class Stored { Yes, No, NoMap, Special };

struct TypeRow {
	size_t k;
	const char* name;
	uint32_t number;
	const char* parent;
	int block;
	size_t own, all;
	Stored stored;
};

const TypeRow kTypes[] = {
	{0, "", NONE, "", NO_BLOCK, 2, 2, Stored::NoMap},
	{1, "Base Object", NONE, "(root)", NO_BLOCK, 1, 3, Stored::Yes},
	{2, "Object List", 1, "(root)", 2, 2, 4, Stored::Yes},
	{3, "History Action", 2, "Base Object", 3, 2, 5, Stored::No},
	{4, "Server Configuration", 3, "(root)", 4, 108, 110, Stored::Yes},
	{5, "Snmp Profile", 58, "(root)", 81, 10, 12, Stored::Yes},
	{6, "Agent", 60, "(root)", 5, 9, 11, Stored::Yes},
	{7, "Syslog Rule", 67, "Base Object", 6, 11, 14, Stored::Yes},
	{8, "Snmp Trap Rule", 68, "Base Object", 7, 10, 13, Stored::Yes},
	{9, "Device", 15, "(root)", 8, 42, 44, Stored::Yes},
	{10, "Device Group", 49, "(root)", 9, 1, 3, Stored::Yes},
	{11, "Device Type", 14, "Base Object", 10, 6, 9, Stored::Yes},
	{12, "Network", 16, "(root)", 11, 3, 5, Stored::Yes},
	{13, "Service", 17, "(root)", 12, 22, 24, Stored::Yes},
	{14, "Probe", 13, "(root)", 14, 34, 36, Stored::Yes},
	{15, "Notification", 24, "(root)", 16, 28, 30, Stored::Yes},
	{16, "Remote Action", 19, "(root)", 17, 11, 13, Stored::No},
	{17, "Log Entry", 73, "(root)", 18, 1, 3, Stored::No},
	{18, "Panel Element", 77, "(root)", 19, 8, 10, Stored::Yes},
	{19, "Panel", 59, "Object List", 20, 4, 8, Stored::Yes},
	{20, "Note", 9, "(root)", 21, 2, 4, Stored::Yes},
	{21, "Link", 31, "(root)", 22, 10, 12, Stored::Yes},
	{22, "Link Type", 34, "Base Object", 23, 4, 7, Stored::Yes},
	{23, "Network Map Element", 74, "(root)", 24, 33, 35, Stored::Yes},
	{24, "Network Map", 10, "Object List", 25, 88, 92, Stored::Yes},
	{25, "Discover Info", 11, "(root)", 26, 29, 31, Stored::Special},
	{26, "File", 5, "(root)", 27, 10, 12, Stored::Yes},
	{27, "Version", 6, "(root)", 28, 1, 3, Stored::No},
	{28, "Tool", 4, "(root)", 30, 4, 6, Stored::Yes},
	{29, "Snmp Object", NONE, "(root)", 33, 4, 6, Stored::No},
	{30, "Snmp Interface", 27, "Snmp Object", 34, 32, 38, Stored::No},
	{31, "Snmp Ip", 28, "Snmp Object", 35, 5, 11, Stored::No},
	{32, "Snmp Route", 29, "Snmp Object", 36, 13, 19, Stored::No},
	{33, "Snmp Arp", 30, "Snmp Object", 37, 4, 10, Stored::No},
	{34, "Snmp Bridge Fdb Entry", 32, "Snmp Object", 38, 3, 9, Stored::No},
	{35, "Snmp Storage", 35, "Snmp Object", 39, 8, 14, Stored::No},
	{36, "Snmp Cpu", 36, "Snmp Object", 40, 2, 8, Stored::No},
	{37, "Snmp Wireless Station", 37, "Snmp Object", 41, 7, 13, Stored::No},
	{38, "Snmp Registration Table Entry", 38, "Snmp Object", 42, 9, 15, Stored::No},
	{39, "Snmp Queue", 39, "Snmp Object", 43, 9, 15, Stored::No},
	{40, "Snmp Dhcp Lease", 63, "Snmp Object", 44, 11, 17, Stored::No},
	{41, "Mib Node", 53, "(root)", 45, 19, 21, Stored::No},
	{42, "Mib Module", 54, "(root)", 46, 2, 4, Stored::No},
	{43, "Address List Entry", 76, "(root)", 47, 4, 6, Stored::Yes},
	{44, "Address List", 33, "Object List", NO_BLOCK, 0, 4, Stored::Yes},
	{45, "Data Source", 41, "(root)", 49, 12, 14, Stored::Yes},
	{46, "Chart Line", 75, "Base Object", 50, 7, 10, Stored::Yes},
	{47, "Chart", 42, "Object List", NO_BLOCK, 0, 4, Stored::Yes},
	{48, "Function", 57, "(root)", 52, 7, 9, Stored::Special},
	{49, "Mac Mapping", 62, "(root)", 54, 4, 6, Stored::No},
	{50, "Talmor Object", NONE, "(root)", 55, 2, 4, Stored::NoMap},
	{51, "Talmor File", NONE, "Talmor Object", ROUTER_KEYS, 5, 9, Stored::NoMap},
	{52, "Talmor Package", NONE, "Talmor Object", ROUTER_KEYS, 7, 11, Stored::NoMap},
	{53, "Talmor Interface", NONE, "Talmor Object", ROUTER_KEYS, 22, 26, Stored::NoMap},
	{54, "Talmor Traffic", NONE, "Talmor Object", ROUTER_KEYS, 13, 17, Stored::NoMap},
	{55, "Talmor Ip", NONE, "Talmor Object", ROUTER_KEYS, 10, 14, Stored::NoMap},
	{56, "Talmor Resources", NONE, "Talmor Object", ROUTER_KEYS, 11, 15, Stored::NoMap},
	{57, "Talmor Torch", NONE, "Talmor Object", ROUTER_KEYS, 13, 17, Stored::NoMap},
	{58, "Talmor Neighbor", NONE, "Talmor Object", ROUTER_KEYS, 10, 14, Stored::NoMap},
	{59, "Talmor Wireless Registration", NONE, "Talmor Object", ROUTER_KEYS, 43, 47, Stored::NoMap},
	{60, "Talmor Simple Queue", NONE, "Talmor Object", ROUTER_KEYS, 31, 35, Stored::NoMap},
	{61, "Talmor Arp", NONE, "Talmor Object", ROUTER_KEYS, 6, 10, Stored::NoMap},
	{62, "Talmor Route", NONE, "Talmor Object", ROUTER_KEYS, 19, 23, Stored::NoMap},
	{63, "Talmor Dhcp Lease", NONE, "Talmor Object", ROUTER_KEYS, 13, 17, Stored::NoMap},
};

bool isSystemKey(uint32_t key)
{
	return key == 0xfe0001 || key == 0xfe0010 || key == 0xfe0005 || (key >= 0xfe0007 && key <= 0xfe000a);
}

class Schema : public ::testing::Test {
protected:
	Common common;
	const std::vector<std::unique_ptr<ObjectInterface>>& all = common.registry().all();
};

TEST_F(Schema, SixtyFourTypesInTheirSequence)
{
	ASSERT_EQ(all.size(), 64u);
	std::set<std::string> stripped;
	size_t named = 0;
	for (const TypeRow& row : kTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		EXPECT_EQ(t.name(), row.name);
		EXPECT_EQ(t.number(), row.number);
		if (!t.name().empty()) {
			named++;
			EXPECT_TRUE(stripped.insert(t.strippedName()).second);
			EXPECT_EQ(common.registry().byName(row.name), &t);
			EXPECT_EQ(common.registry().byStrippedName(t.strippedName()), &t);
		}
	}
	EXPECT_EQ(named, 63u);
}

TEST_F(Schema, FieldListsInheritTheirParentsAndCountAsRegistered)
{
	std::map<std::string, const ObjectInterface*> byName;
	for (const auto& t : all)
		byName[t->name().empty() ? "(root)" : t->name()] = t.get();
	size_t registrations = 0;
	for (const TypeRow& row : kTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		EXPECT_EQ(t.properties().size(), row.all);
		size_t inherited = 0;
		if (*row.parent) {
			const ObjectInterface* parent = byName.at(row.parent);
			inherited = parent->properties().size();
			ASSERT_GE(t.properties().size(), inherited);
			for (size_t i = 0; i < inherited; i++)
				EXPECT_EQ(t.properties()[i].get(), parent->properties()[i].get()) << "shared, in the parent's order";
		}
		EXPECT_EQ(t.properties().size() - inherited, row.own);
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
	for (const TypeRow& row : kTypes) {
		const ObjectInterface& t = *all[row.k];
		SCOPED_TRACE(row.name);
		std::set<uint32_t> keys;
		for (const auto& p : t.properties()) {
			if (p->kind == MsgKind::None)
				continue;
			EXPECT_TRUE(keys.insert(p->key).second) << p->name << " repeats a key";
			if (isSystemKey(p->key) || p->owner != &t || row.block == NO_BLOCK)
				continue;
			if (row.block == ROUTER_KEYS) {
				// The one field the server computes itself has an id of its own.
				if (p->name == "speedBps") {
					EXPECT_EQ((p->key - 0x100000) / 1000, 58u);
				}
				continue;
			}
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
			flags[p->flags]++;
			std::string where = t->name() + "." + p->name;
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
	std::sort(internal.begin(), internal.end());
	EXPECT_EQ(internal, (std::vector<std::string>{"Base Object.sys-nextID",
		"Server Configuration.lastChartMaintenanceTime", "Server Configuration.timeZoneHistory"}));
	std::sort(kindExceptions.begin(), kindExceptions.end());
	EXPECT_EQ(kindExceptions, (std::vector<std::string>{"Talmor Dhcp Lease.server", "Talmor Route.gw",
		"Talmor Simple Queue.srcs"}));
	std::sort(secrets.begin(), secrets.end());
	EXPECT_EQ(secrets, (std::vector<std::string>{"Agent.pwd", "Device.passwordCopy", "Device.pwd",
		"Notification.mailPassword", "Snmp Profile.community", "Snmp Profile.v3AuthPassword",
		"Snmp Profile.v3CryptPassword"}));
}

TEST_F(Schema, WhichTypesAreStored)
{
	for (const TypeRow& row : kTypes) {
		if (row.stored == Stored::NoMap)
			continue;
		SCOPED_TRACE(row.name);
		// Functions and discover infos are stored unless built in or run once: not by default.
		bool expected = row.stored != Stored::No;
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
	EXPECT_EQ(legacy->properties().size(), 2u);
	EXPECT_EQ(common.registry().all().size(), 65u);
}

TEST_F(Schema, TheRegistryIsRebuiltFromScratch)
{
	const ObjectInterface* device = common.registry().byName("Device");
	ASSERT_NE(device, nullptr);
	EXPECT_EQ(Common::current(), &common);
	EXPECT_EQ(common.defaultSnmpProfile()->getInterface(), common.registry().byName("Snmp Profile"));
}

}  // namespace
