// The schema of notifications, remote actions, functions, SNMP profiles,
// syslog and trap rules, MIB nodes and modules, address lists and MAC
// mappings: field lists, ids, defaults, masks and the types' own behaviour.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/schema/registration.h"
#include "base/schema/rule_types.h"
#include "tests/base/schema/schema_test_support.h"
#include "tests/base/schema/type_table.h"

namespace {

using namespace wardex::test;

// A registry with the base types and this group, in the sequence's order.
class RuleSchema : public SchemaTest {
protected:
	// The registration functions run against the fixture's own registry, so these tests need no
	// full Common. The entry type stands before the list type, whose new objects carry the entry
	// type's name as their element type.
	RuleSchema()
		: SchemaTest({registerSnmpProfile, registerSyslogRule, registerSnmpTrapRule, registerNotification,
			  registerRemoteAction, registerMibNode, registerMibModule, registerAddressListEntry, registerAddressList,
			  registerFunction, registerMacMapping})
	{
	}
};

// The rows of the shared type table for this group. Most tests below loop over them and take
// parent, block and stored state from there, so a type added to the fixture must be added here
// too.
const std::vector<TypeCase> kRuleTypes = typeCases({TypeIndex::SnmpProfile, TypeIndex::SyslogRule,
	TypeIndex::SnmpTrapRule, TypeIndex::Notification, TypeIndex::RemoteAction, TypeIndex::MibNode, TypeIndex::MibModule,
	TypeIndex::AddressListEntry, TypeIndex::AddressList, TypeIndex::Function, TypeIndex::MacMapping});

// Own fields in registration order with their number in the type's block
// (-1: no message value) and type code: the wire and storage form.
struct FieldRow {
	const char* name;
	// Independent of the position in the list: mailServer6 has number 26 but is registered right
	// after mailServer with number 4. Moving a field must not change its number, because the
	// message key is built from it.
	int number;
	uint32_t type;
};

// Holds only what the type adds itself; inherited fields are left out and are skipped by counting
// back from the end of the type's list.
struct TypeFields {
	TypeIndex index;
	std::vector<FieldRow> fields;
};

// Numbers may have gaps, as in the SNMP profile, which goes from 7 to 9, or the MIB module, which
// starts at 1. The address list has an empty row because it adds no fields to those of its parent.
const TypeFields kFields[] = {
	{TypeIndex::SnmpProfile,
		{{"version", 0, PROP_U32}, {"community", 1, PROP_STRING}, {"port", 2, PROP_U32}, {"v3Security", 3, PROP_U32},
			{"v3AuthMethod", 4, PROP_U32}, {"v3AuthPassword", 5, PROP_STRING}, {"v3CryptMethod", 6, PROP_U32},
			{"v3CryptPassword", 7, PROP_STRING}, {"tryCount", 9, PROP_U32}, {"tryTimeout", 10, PROP_U32}}},
	{TypeIndex::SyslogRule,
		{{"enabled", 0, PROP_BOOL}, {"src", -1, PROP_IP_RANGE}, {"src.first", 1, PROP_IP}, {"src.second", 2, PROP_IP},
			{"regexp", 3, PROP_STRING}, {"srcNot", 4, PROP_BOOL}, {"regexpNot", 5, PROP_BOOL}, {"srcSet", 6, PROP_BOOL},
			{"regexpSet", 7, PROP_BOOL}, {"action", 8, PROP_U32}, {"notifyID", 9, PROP_ID}}},
	{TypeIndex::SnmpTrapRule,
		{{"enabled", 0, PROP_BOOL}, {"src.first", 1, PROP_IP}, {"src.second", 2, PROP_IP},
			{"trapIDs", 3, PROP_U32_LIST}, {"srcNot", 4, PROP_BOOL}, {"trapNot", 5, PROP_BOOL},
			{"srcSet", 6, PROP_BOOL}, {"trapSet", 7, PROP_BOOL}, {"action", 8, PROP_U32}, {"notifyID", 9, PROP_ID}}},
	{TypeIndex::Notification,
		{{"enabled", 0, PROP_BOOL}, {"typeID", 1, PROP_ID}, {"activity", 2, PROP_U32_LIST},
			{"textTemplate", 3, PROP_STRING}, {"mailServer", 4, PROP_IP}, {"mailServer6", 26, PROP_IP6},
			{"mailServerDns", 27, PROP_STRING}, {"mailPort", 5, PROP_U32}, {"mailUser", 6, PROP_STRING},
			{"mailPassword", 7, PROP_STRING}, {"mailTlsMode", 8, PROP_U32}, {"mailFrom", 25, PROP_STRING},
			{"mailTo", 9, PROP_STRING}, {"mailCc", 10, PROP_STRING_LIST}, {"mailSubject", 11, PROP_STRING},
			{"syslogServer", 12, PROP_IP}, {"syslogPort", 13, PROP_U32}, {"soundFileID", 14, PROP_ID},
			{"groupNotifyIDs", 15, PROP_U32_LIST}, {"logPrefix", 16, PROP_STRING}, {"logUseColor", 17, PROP_BOOL},
			{"logColor", 18, PROP_COLOR}, {"speakRate", 19, PROP_U32}, {"speakVolume", 20, PROP_U32},
			{"statusList", 21, PROP_U32_LIST}, {"delayInterval", 22, PROP_U32}, {"repeatInterval", 23, PROP_U32},
			{"repeatCount", 24, PROP_U32}}},
	{TypeIndex::RemoteAction,
		{{"type", 0, PROP_U32}, {"admin", 1, PROP_STRING}, {"deviceID", 2, PROP_ID}, {"popupTime", 3, PROP_U32},
			{"popupText", 4, PROP_STRING}, {"popupColor", 5, PROP_COLOR}, {"soundFileID", 6, PROP_ID},
			{"speakText", 8, PROP_STRING}, {"speakRate", 9, PROP_U32}, {"speakVolume", 10, PROP_U32},
			{"executeCommand", 7, PROP_STRING}}},
	{TypeIndex::MibNode,
		{{"parentID", 0, PROP_ID}, {"childrenIDs", 1, PROP_U32_LIST}, {"denseName", 2, PROP_STRING},
			{"denseParentID", 3, PROP_ID}, {"oid", 4, PROP_U32}, {"moduleIDs", 5, PROP_U32_LIST}, {"type", 6, PROP_U32},
			{"access", 7, PROP_U32}, {"status", 8, PROP_U32}, {"enumIDs", 9, PROP_U32_LIST},
			{"enumStrings", 10, PROP_STRING_LIST}, {"ranges", 11, PROP_U32_LIST}, {"indexes", 12, PROP_U32_LIST},
			{"augments", 13, PROP_ID}, {"varbinds", 14, PROP_U32_LIST}, {"hint", 15, PROP_STRING},
			{"unit", 16, PROP_STRING}, {"description", 17, PROP_STRING}, {"defaultValue", 18, PROP_STRING}}},
	{TypeIndex::MibModule, {{"importIDs", 1, PROP_U32_LIST}, {"missingImports", 2, PROP_STRING}}},
	{TypeIndex::AddressListEntry,
		{{"listID", 0, PROP_ID}, {"address", -1, PROP_IP_RANGE}, {"address.first", 1, PROP_IP},
			{"address.second", 2, PROP_IP}}},
	{TypeIndex::AddressList, {}},
	{TypeIndex::Function,
		{{"builtin", 0, PROP_BOOL}, {"code", 1, PROP_STRING}, {"descr", 2, PROP_STRING}, {"minArguments", 3, PROP_U32},
			{"maxArguments", 4, PROP_U32}, {"argumentDescrs", 5, PROP_STRING_LIST}, {"error", 6, PROP_STRING}}},
	{TypeIndex::MacMapping,
		{{"address", 0, PROP_IP}, {"mac", 1, PROP_RAW}, {"sourceDeviceID", 2, PROP_ID}, {"sourceType", 3, PROP_U32}}},
};

// Searches the group's rows for the type's block. It returns kNoBlock for a type outside the
// group, which no row of kFields is.
uint32_t blockOf(TypeIndex index)
{
	for (const TypeCase& row : kRuleTypes)
		if (row.index == index)
			return row.block;
	return kNoBlock;
}

TEST_F(RuleSchema, OwnFieldsHaveTheirNamesIdsAndTypeCodesInOrder)
{
	for (const TypeFields& tf : kFields) {
		const ObjectInterface& t = type(tf.index);
		SCOPED_TRACE(t.name());
		const auto& props = t.properties();
		// Fatal, because the subtraction below is unsigned and would wrap to a huge index if
		// fields were missing.
		ASSERT_GE(props.size(), tf.fields.size());
		// Own fields follow the inherited ones, so they are the tail of the list. A field appended
		// without a row here shifts the window by one, and the names no longer match.
		size_t first = props.size() - tf.fields.size();
		for (size_t i = 0; i < tf.fields.size(); i++) {
			const FieldRow& want = tf.fields[i];
			const ObjectProperty& p = *props[first + i];
			EXPECT_EQ(p.name, want.name);
			EXPECT_EQ(p.type, want.type) << want.name;
			// For src.first of the syslog rule, number 1 in block 6, this gives 0x100000 + 6000 +
			// 1 = 0x101771, the literal used in the range tests below. A field without a message
			// value has key 0.
			uint32_t key = want.number < 0 ? 0 : 0x100000 + 1000 * blockOf(tf.index) + uint32_t(want.number);
			EXPECT_EQ(p.key, key) << want.name;
		}
	}
}

TEST_F(RuleSchema, FieldIdsAreUniqueAndOwnIdsLieInTheTypesBlock)
{
	for (const TypeCase& row : kRuleTypes) {
		SCOPED_TRACE(row.name);
		// The parent's field count tells the helper where the type's own fields begin; only those
		// have to lie in the block.
		expectIdsUniqueAndOwnInBlock(type(row.index), type(row.parent).properties().size(), row.block);
	}
}

// Inherited fields are checked as well. None of this group's types may have a message kind that
// departs from its type code.
TEST_F(RuleSchema, EveryFieldTravelsAsItsTypeCodeSays)
{
	for (const TypeCase& row : kRuleTypes)
		for (const auto& p : type(row.index).properties())
			EXPECT_EQ(p->kind, messageKindOf(p->type)) << row.name << "." << p->name;
}

TEST_F(RuleSchema, OnlyFunctionErrorIsAStatusFieldAndOwnFieldsAreConfiguration)
{
	for (const TypeCase& row : kRuleTypes) {
		const ObjectInterface& t = type(row.index);
		size_t inherited = type(row.parent).properties().size();
		// Starts after the inherited fields, since these may carry other flags: sys-nextID, for
		// example, is internal.
		for (size_t i = inherited; i < t.properties().size(); i++) {
			const ObjectProperty& p = *t.properties()[i];
			bool status = row.index == TypeIndex::Function && p.name == "error";
			EXPECT_EQ(p.flags, status ? PROP_FLAG_STATUS : PROP_FLAG_CONFIG) << row.name << "." << p.name;
		}
	}
}

TEST_F(RuleSchema, SecretFieldsAreStoredButShownMasked)
{
	// Secret does not mean unsaved: they are stored like any setting.
	EXPECT_TRUE(field(TypeIndex::SnmpProfile, "community").selectedBy(MASK_STORE));
	ref<BaseObject> profile = make(TypeIndex::SnmpProfile);
	// The second argument asks for the masked form. The default community is "public", so the
	// stars do replace a real value here.
	EXPECT_EQ(field(TypeIndex::SnmpProfile, "community").text(profile.get(), true), "***");
}

// Compares each pair of fields once by offset and size. Two fields registered on the same member
// by mistake would overwrite each other on load, which no check of names or keys would show.
TEST_F(RuleSchema, NoTwoFieldsShareStorageExceptARangeAndItsHalves)
{
	for (const TypeCase& row : kRuleTypes) {
		const auto& props = type(row.index).properties();
		for (size_t i = 0; i < props.size(); i++)
			for (size_t j = i + 1; j < props.size(); j++) {
				const ObjectProperty& a = *props[i];
				const ObjectProperty& b = *props[j];
				// Half-open intervals, so neighbours do not count as overlapping: a field at
				// offset 40 with size 4 ends where one at offset 44 begins.
				bool overlap = a.offset < b.offset + b.size && b.offset < a.offset + a.size;
				// The search from position 0 is a prefix test, and the dot matters: "src." fits
				// src.first but not srcNot. As a is the earlier field, the exception holds only
				// when the range is registered before its halves.
				bool half = a.type == PROP_IP_RANGE && b.name.rfind(a.name + ".", 0) == 0;
				if (overlap && !half)
					ADD_FAILURE() << row.name << ": " << a.name << " overlaps " << b.name;
			}
	}
}

// Seven 32-bit words with all bits set, in the form in which a number list is written as text:
// decimal and joined by a comma and a space.
const char* const kAllBits7 = "4294967295, 4294967295, 4294967295, 4294967295, 4294967295, 4294967295, 4294967295";

// Defaults of a new object, as each field's convertor writes them.
const DefaultText kRuleDefaults[] = {
	{TypeIndex::SnmpProfile, "sys-id", "4294967295"},
	{TypeIndex::SnmpProfile, "sys-name", ""},
	{TypeIndex::SnmpProfile, "version", "1"},
	{TypeIndex::SnmpProfile, "community", "public"},
	{TypeIndex::SnmpProfile, "port", "161"},
	{TypeIndex::SnmpProfile, "v3Security", "none"},
	{TypeIndex::SnmpProfile, "v3AuthMethod", "md5"},
	{TypeIndex::SnmpProfile, "v3AuthPassword", ""},
	{TypeIndex::SnmpProfile, "v3CryptMethod", "des"},
	{TypeIndex::SnmpProfile, "v3CryptPassword", ""},
	{TypeIndex::SnmpProfile, "tryCount", "3"},
	{TypeIndex::SnmpProfile, "tryTimeout", "3000"},

	{TypeIndex::Notification, "sys-id", "4294967295"},
	{TypeIndex::Notification, "sys-name", ""},
	{TypeIndex::Notification, "enabled", "yes"},
	{TypeIndex::Notification, "typeID", "badid"},
	{TypeIndex::Notification, "activity", kAllBits7},
	{TypeIndex::Notification, "textTemplate",
		"Service [Probe.Name] on [Device.Name] is now [Service.Status] ([Service.ProblemDescription])"},
	{TypeIndex::Notification, "mailServer", "0.0.0.0"},
	{TypeIndex::Notification, "mailServer6", "::"},
	{TypeIndex::Notification, "mailServerDns", ""},
	{TypeIndex::Notification, "mailPort", "0"},
	{TypeIndex::Notification, "mailUser", ""},
	{TypeIndex::Notification, "mailPassword", ""},
	{TypeIndex::Notification, "mailTlsMode", "0"},
	{TypeIndex::Notification, "mailFrom", ""},
	{TypeIndex::Notification, "mailTo", ""},
	{TypeIndex::Notification, "mailCc", ""},
	{TypeIndex::Notification, "mailSubject", "Service [Probe.Name] on [Device.Name] is now [Service.Status]"},
	{TypeIndex::Notification, "syslogServer", "0.0.0.0"},
	{TypeIndex::Notification, "syslogPort", "514"},
	{TypeIndex::Notification, "soundFileID", "badid"},
	{TypeIndex::Notification, "groupNotifyIDs", ""},
	{TypeIndex::Notification, "logPrefix", ""},
	{TypeIndex::Notification, "logUseColor", "no"},
	{TypeIndex::Notification, "logColor", "000000"},
	{TypeIndex::Notification, "speakRate", "10"},
	{TypeIndex::Notification, "speakVolume", "100"},
	// up to down, unstable to down, down to up
	{TypeIndex::Notification, "statusList", "65538, 262146, 131073"},
	{TypeIndex::Notification, "delayInterval", "00:00:00"},
	{TypeIndex::Notification, "repeatInterval", "00:00:00"},
	{TypeIndex::Notification, "repeatCount", "0"},

	{TypeIndex::SyslogRule, "sys-nextID", "4294967295"},
	{TypeIndex::SyslogRule, "enabled", "yes"},
	{TypeIndex::SyslogRule, "src", "0.0.0.0"},
	{TypeIndex::SyslogRule, "src.first", "0.0.0.0"},
	{TypeIndex::SyslogRule, "regexp", ""},
	{TypeIndex::SyslogRule, "regexpSet", "no"},
	{TypeIndex::SyslogRule, "action", "accept"},
	{TypeIndex::SyslogRule, "notifyID", "badid"},
	{TypeIndex::SnmpTrapRule, "sys-nextID", "4294967295"},
	{TypeIndex::SnmpTrapRule, "enabled", "yes"},
	{TypeIndex::SnmpTrapRule, "src.second", "0.0.0.0"},
	{TypeIndex::SnmpTrapRule, "trapIDs", ""},
	{TypeIndex::SnmpTrapRule, "trapSet", "no"},
	{TypeIndex::SnmpTrapRule, "action", "accept"},
	{TypeIndex::SnmpTrapRule, "notifyID", "badid"},
	{TypeIndex::RemoteAction, "type", "popup"},
	{TypeIndex::RemoteAction, "deviceID", "badid"},
	{TypeIndex::RemoteAction, "popupColor", "000000"},
	{TypeIndex::RemoteAction, "soundFileID", "badid"},
	{TypeIndex::MibNode, "parentID", "badid"},
	{TypeIndex::MibNode, "denseParentID", "badid"},
	{TypeIndex::MibNode, "oid", "0"},
	{TypeIndex::MibNode, "augments", "badid"},
	{TypeIndex::MibModule, "importIDs", ""},
	{TypeIndex::AddressListEntry, "listID", "badid"},
	{TypeIndex::AddressListEntry, "address", "0.0.0.0"},
	{TypeIndex::AddressList, "type", "Address List Entry"},
	{TypeIndex::AddressList, "ordered", "no"},
	{TypeIndex::Function, "builtin", "no"},
	{TypeIndex::Function, "error", ""},
	{TypeIndex::MacMapping, "address", "0.0.0.0"},
	{TypeIndex::MacMapping, "mac", ""},
	{TypeIndex::MacMapping, "sourceDeviceID", "badid"},
	{TypeIndex::MacMapping, "sourceType", "0"},
};

// Values are compared as text, so numeric fields with named values appear by name, such as "none"
// for v3Security. In statusList the old status is in the upper 16 bits and the new one in the
// lower: 65538 = 1 * 65536 + 2 is up to down, and 131073 = 2 * 65536 + 1 is down to up.
TEST_F(RuleSchema, NewObjectsAndPrototypesHoldTheDefaults) { expectDefaultTexts(reg, kRuleDefaults); }

// These two types are listed in full above, the others only in part. A field added to either of
// them without a default row fails here.
TEST_F(RuleSchema, DefaultsTableCoversEveryFieldOfTheProfileAndTheNotification)
{
	for (TypeIndex index : {TypeIndex::SnmpProfile, TypeIndex::Notification})
		for (const auto& p : type(index).properties()) {
			bool listed = std::any_of(std::begin(kRuleDefaults), std::end(kRuleDefaults),
				[&](const DefaultText& r) { return r.index == index && p->name == r.field; });
			EXPECT_TRUE(listed) << type(index).name() << "." << p->name;
		}
}

// Pairs a mask with the word that names it in failure output.
struct MaskCase {
	uint32_t mask;
	const char* what;
};

TEST_F(RuleSchema, SaveAndLoadCarryExactlyTheFieldsOfTheMask)
{
	const MaskCase masks[] = {{MASK_CLIENT, "client"}, {MASK_READ, "read"}, {MASK_STORE, "store"}};
	for (const TypeCase& row : kRuleTypes) {
		const ObjectInterface& t = type(row.index);
		ref<BaseObject> source = make(row.index);
		// The source has to differ from a new object; otherwise a field that was skipped would
		// look the same as one that was carried over.
		perturb(source.get());
		zt::message full;
		// All mask bits except the delta bit, which would limit the message to changes. This
		// message is meant to hold more than a single mask selects, so that load has something to
		// refuse.
		source->save(full, ~MASK_DELTA);
		for (const MaskCase& mc : masks) {
			SCOPED_TRACE(std::string(row.name) + " mask " + mc.what);
			zt::message saved;
			source->save(saved, mc.mask);
			// A new target for each mask, so that values loaded under the previous one cannot hide
			// a field that was not taken.
			ref<BaseObject> target = make(row.index);
			// Loading the full message must still take only the mask's fields.
			target->load(full, mc.mask);
			size_t carried = 0;
			for (const auto& p : t.properties()) {
				// A range field has no key of its own; its two halves are separate fields and are
				// checked in its place.
				if (p->kind == MsgKind::None)
					continue;
				bool selected = p->selectedBy(mc.mask);
				carried += selected;
				EXPECT_EQ(saved.has(p->key), selected) << p->name;
				// A selected field must arrive from the source, and an unselected one must keep
				// the prototype's default even though the full message offers a value for it.
				const BaseObject* expected = selected ? source.get() : t.prototype();
				EXPECT_TRUE(p->equal(target.get(), expected)) << p->name;
			}
			// The loop above only asks for known keys. Equal totals show that the message holds
			// nothing beyond the selected fields.
			EXPECT_EQ(saved.size(), carried);
		}
	}
}

TEST_F(RuleSchema, ClientsNeitherSetStatusFieldsNorSeeInternalOnes)
{
	ref<BaseObject> fn = make(TypeIndex::Function);
	zt::message m;
	// Function has block 52, so 0x100000 + 52006 = 0x10cb26 is its error field and 0x10cb21 its
	// code. Both are sent together to show that load drops the status field and still takes the
	// setting.
	m.insert(0x10cb26, std::string("syntax error"));
	m.insert(0x10cb21, std::string("1 + 1"));
	fn->load(m, MASK_CLIENT);
	EXPECT_EQ(static_cast<Function*>(fn.get())->error, "");
	EXPECT_EQ(static_cast<Function*>(fn.get())->code, "1 + 1");

	ref<BaseObject> rule = make(TypeIndex::SyslogRule);
	// Written directly, because the field is internal. Key 0xfe0005 must then be missing from what
	// clients read but present in the stored row, or the value would be lost on a restart.
	static_cast<SyslogRule*>(rule.get())->nextId = 10042;
	zt::message read, row;
	rule->save(read, MASK_READ);
	rule->save(row, MASK_STORE);
	EXPECT_FALSE(read.has(0xfe0005));
	EXPECT_TRUE(row.has(0xfe0005));
}

TEST_F(RuleSchema, RangesTravelOnlyAsTheirTwoHalves)
{
	ref<BaseObject> o = make(TypeIndex::SyslogRule);
	auto* rule = static_cast<SyslogRule*>(o.get());
	// Addresses are held in network byte order, hence htonl on both the values set and the values
	// expected.
	rule->src = {htonl(0x0a000001), htonl(0x0a0000ff)};
	zt::message m;
	rule->save(m, MASK_READ);
	// Fatal, because the next lines dereference the result of find and read it as a Be32.
	ASSERT_EQ(m.kind(0x101771), zt::FieldKind::Be32);
	EXPECT_EQ(std::get<zt::Be32>(m.find(0x101771)->value).value, htonl(0x0a000001));
	EXPECT_EQ(std::get<zt::Be32>(m.find(0x101772)->value).value, htonl(0x0a0000ff));
	EXPECT_EQ(field(TypeIndex::SyslogRule, "src").text(rule), "10.0.0.1-10.0.0.255");

	ref<BaseObject> entry = make(TypeIndex::AddressListEntry);
	// The message holds keys of block 6, which the entry type does not own, so load must pass over
	// them and leave the address at its default.
	entry->load(m, MASK_CLIENT);  // other keys: nothing taken
	EXPECT_EQ(static_cast<AddressListEntry*>(entry.get())->address, IpRange{});

	// The trap rule has the halves without the range field.
	EXPECT_EQ(type(TypeIndex::SnmpTrapRule).findProperty("src"), nullptr);
	ref<BaseObject> trap = make(TypeIndex::SnmpTrapRule);
	// The trap rule has fields of the same names, but its keys come from block 7. Fields are
	// matched by key, not by name, so the syslog rule's range must not reach it.
	trap->load(m, MASK_CLIENT);
	EXPECT_EQ(static_cast<SnmpTrapRule*>(trap.get())->src, IpRange{});
	zt::message t;
	// Block 7 starts at 0x101b58, so these two keys are numbers 1 and 2, the halves of the trap
	// rule's source range.
	t.insert(0x101b59, zt::Be32{htonl(0x7f000001)});
	t.insert(0x101b5a, zt::Be32{htonl(0x7f0000ff)});
	trap->load(t, MASK_CLIENT);
	// The extra parentheses keep the macro from splitting the braced value at its comma.
	EXPECT_EQ(static_cast<SnmpTrapRule*>(trap.get())->src, (IpRange{htonl(0x7f000001), htonl(0x7f0000ff)}));
}

TEST_F(RuleSchema, AChangeOnlySaveCarriesAChangedRange)
{
	// Change-only notifications must tell clients of a new source range,
	// which only its two halves carry.
	ref<BaseObject> o = make(TypeIndex::SyslogRule);
	zt::message first;
	// Saved once before the change, so that the second save is about the new range and not about
	// the first report of a new object.
	o->save(first, MASK_READ | MASK_DELTA);
	static_cast<SyslogRule*>(o.get())->src = {htonl(0xc0a80001), htonl(0xc0a800ff)};
	zt::message change;
	o->save(change, MASK_READ | MASK_DELTA);
	// Keys 1 and 2 of block 6, src.first and src.second. The range field itself has no message
	// value, so a change is visible to clients only if the halves are compared too.
	EXPECT_TRUE(change.has(0x101771));
	EXPECT_TRUE(change.has(0x101772));
}

TEST_F(RuleSchema, WhichObjectsAreStored)
{
	for (const TypeCase& row : kRuleTypes)
		EXPECT_EQ(make(row.index)->isStored(), row.stored) << row.name;
	// The table's stored state holds for default objects only. For a function the answer depends
	// on builtin, so both values are tried here.
	Function fn;
	fn.builtin = true;
	EXPECT_FALSE(fn.isStored());
	fn.builtin = false;
	EXPECT_TRUE(fn.isStored());
}

TEST_F(RuleSchema, EnabledStateIsTheEnabledField)
{
	for (TypeIndex index : {TypeIndex::Notification, TypeIndex::SyslogRule, TypeIndex::SnmpTrapRule}) {
		SCOPED_TRACE(type(index).name());
		ref<BaseObject> o = make(index);
		const ObjectProperty& enabled = field(index, "enabled");
		EXPECT_TRUE(o->isEnabled());
		o->setEnabled(false);
		// Reads the member through its field description instead of isEnabled, which shows that
		// setEnabled writes the registered field and not some separate state.
		EXPECT_FALSE(*static_cast<const bool*>(enabled.valueIn(o.get())));
		EXPECT_FALSE(o->isEnabled());
		zt::message m;
		// The opposite direction: a value loaded from a message must show through isEnabled.
		m.insert(enabled.key, true);
		o->load(m, MASK_CLIENT);
		EXPECT_TRUE(o->isEnabled());
	}
	// Types without the field are always enabled.
	EXPECT_TRUE(make(TypeIndex::SnmpProfile)->isEnabled());
}

TEST_F(RuleSchema, AnAddressListIsAnUnorderedListOfEntries)
{
	// Built directly and not through the registry, so the element type and the order flag must
	// come from the constructor or the member defaults.
	AddressList list;
	EXPECT_EQ(list.type, type(TypeIndex::AddressListEntry).name());
	EXPECT_FALSE(list.ordered);
}

// --- the syslog rule's compiled expression ---

SyslogRule* asRule(const ref<BaseObject>& o) { return static_cast<SyslogRule*>(o.get()); }

// Builds the message for a pattern change: 0x101773 is number 3 of block 6, regexp, and 0x101777
// is number 7, regexpSet. Both are sent because the compiled form depends on the two together.
zt::message pattern(const char* regexp, bool set)
{
	zt::message m;
	m.insert(0x101773, std::string(regexp));
	m.insert(0x101777, set);
	return m;
}

TEST_F(RuleSchema, ANewSyslogRuleHasNoCompiledExpression)
{
	ref<BaseObject> o = make(TypeIndex::SyslogRule);
	// Null stands for "no pattern set". A pattern that does not compile gives a non-null
	// expression instead, as a later test shows.
	EXPECT_EQ(asRule(o)->compiledRegexp(), nullptr);
}

TEST_F(RuleSchema, LoadingASetPatternCompilesItOnce)
{
	ref<BaseObject> o = make(TypeIndex::SyslogRule);
	// Loaded with the store mask, as a row read at start-up would be, so compiling must not depend
	// on a client's change.
	o->load(pattern("link (up|down)", true), MASK_STORE);
	const Regex* compiled = asRule(o)->compiledRegexp();
	ASSERT_NE(compiled, nullptr);
	// The expression is searched for within the text; it need not cover the whole line.
	EXPECT_TRUE(compiled->match("ether1 link down"));
	EXPECT_FALSE(compiled->match("ether1 link flapping"));

	// Changes that leave the pattern alone keep the compiled form.
	zt::message other;
	// Key 0x101774 is srcNot, a field that has no part in the pattern. The load after it sends the
	// same pattern again; in both cases the unchanged address shows that nothing was compiled
	// anew.
	other.insert(0x101774, true);
	o->load(other, MASK_CLIENT);
	o->load(pattern("link (up|down)", true), MASK_CLIENT);
	EXPECT_EQ(asRule(o)->compiledRegexp(), compiled);

	// From here on the old pointer may no longer be valid, so the test asks the rule again and
	// compares the pattern's text, not the address.
	o->load(pattern("dhcp", true), MASK_CLIENT);
	ASSERT_NE(asRule(o)->compiledRegexp(), nullptr);
	EXPECT_EQ(asRule(o)->compiledRegexp()->pattern(), "dhcp");
}

// The text stays "x" throughout and only regexpSet changes, so the flag alone must create and drop
// the compiled form.
TEST_F(RuleSchema, AnUnsetPatternHasNoCompiledExpression)
{
	ref<BaseObject> o = make(TypeIndex::SyslogRule);
	o->load(pattern("x", false), MASK_CLIENT);
	EXPECT_EQ(asRule(o)->compiledRegexp(), nullptr);
	o->load(pattern("x", true), MASK_CLIENT);
	EXPECT_NE(asRule(o)->compiledRegexp(), nullptr);
	o->load(pattern("x", false), MASK_CLIENT);
	EXPECT_EQ(asRule(o)->compiledRegexp(), nullptr);
}

TEST_F(RuleSchema, ABadPatternIsKeptFlaggedAndMatchesNothing)
{
	ref<BaseObject> o = make(TypeIndex::SyslogRule);
	// The group is left open, so the pattern cannot compile. The rule must still hold an
	// expression that reports the failure, and it must not fall back to a plain text search, which
	// would find "fail(" in itself.
	o->load(pattern("fail(", true), MASK_CLIENT);
	const Regex* compiled = asRule(o)->compiledRegexp();
	ASSERT_NE(compiled, nullptr);
	EXPECT_TRUE(compiled->failed());
	EXPECT_FALSE(compiled->match("fail("));
}

TEST_F(RuleSchema, CopiesAndDirectChangesFollowThePattern)
{
	ref<BaseObject> a = make(TypeIndex::SyslogRule);
	a->load(pattern("ssh", true), MASK_CLIENT);
	ref<BaseObject> b = make(TypeIndex::SyslogRule);
	b->copyFrom(*a);
	// The copy shares the compiled object with its source and does not compile again. A later
	// change must therefore replace the pointer in one rule and never alter the shared object.
	EXPECT_EQ(asRule(b)->compiledRegexp(), asRule(a)->compiledRegexp());

	asRule(b)->regexp = "telnet";
	// Writing the member bypasses load, which otherwise keeps the compiled form up to date, so
	// code that sets regexp directly has to make this call itself.
	asRule(b)->updateCompiledRegexp();
	EXPECT_TRUE(asRule(b)->compiledRegexp()->match("telnet login"));
	// The source still matches its own pattern, which shows that the change to the copy did not
	// reach the object they shared.
	EXPECT_TRUE(asRule(a)->compiledRegexp()->match("ssh login"));
}

}  // namespace
