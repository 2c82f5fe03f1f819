// OID values and texts: OidKey, parseOid and oidToText with and without a
// MIB tree, and the "snmp oid" convertor with its parse cache.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/convert/oid.h"
#include "base/object/registry.h"
#include "base/schema/registration.h"
#include "base/schema/rule_types.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

using Oid = std::vector<uint32_t>;

std::string oidText(const Oid& oid) { return OidKey{oid}.text(); }

// --- OidKey ---

TEST(OidKey, ParseTable)
{
	struct {
		const char* text;
		Oid components;
	} cases[] = {
		{"1.3.6", {1, 3, 6}}, {".1.3.6", {1, 3, 6}}, {"1.", {1}}, {"", {}}, {"0.0", {0, 0}},
		{"1..2", {1, 2}},                                    // the second "." starts the next component
		{".", {0}}, {"a", {0}},                              // a component without digits is 0
		{"1.a.2", {1, 0, 2}}, {"12x.5", {12, 5}},            // the character that ends a number is eaten
		{"4294967295", {4294967295u}}, {"4294967296", {0}},  // modulo 2^32
	};
	for (const auto& t : cases)
		EXPECT_EQ(OidKey::parse(t.text).components, t.components) << '"' << t.text << '"';
}

TEST(OidKey, NullKindTextOrder)
{
	EXPECT_EQ(OidKey::null().components, (Oid{0, 0}));
	EXPECT_EQ(&OidKey::null(), &OidKey::null());
	OidKey copy = OidKey::parse("1.3");
	EXPECT_EQ(copy.kind, 15u);
	EXPECT_EQ(copy.text(), "1.3");
	EXPECT_EQ(OidKey{}.text(), "");

	EXPECT_LT(OidKey::parse("1.3.6"), OidKey::parse("1.3.6.1"));
	EXPECT_LT(OidKey::parse("1.3.6"), OidKey::parse("1.3.7"));
	EXPECT_LT(OidKey::parse("1.3.6.9"), OidKey::parse("1.3.7"));
	EXPECT_LT(OidKey::parse("2"), OidKey::parse("4294967295"));
	EXPECT_FALSE(OidKey::parse("1.3.6") < OidKey::parse("1.3.6"));
	EXPECT_EQ(OidKey::parse(".1.3"), OidKey::parse("1.3"));
}

// --- numeric OID texts ---

TEST(OidText, NumbersOnly)
{
	struct {
		const char* text;
		bool valid;
		Oid components;
	} cases[] = {
		{"1.3.6.1.2.1", true, {1, 3, 6, 1, 2, 1}},
		{".1.3.6.1", true, {1, 3, 6, 1}},
		{"0", true, {0}},
		{"4294967295.0", true, {4294967295u, 0}},
		{"1.3.", false, {1, 3}},
		{"1..3", false, {1}},
		{"..1", false, {}},
		{".", false, {}},
		{"", false, {}},
		{"4294967296", false, {}},  // too big for a number: a name, and unknown
		{"iso.3", false, {}},       // no names without a MIB tree
		{"1.3.6.1 ", false, {1, 3, 6}},
		{"-1", false, {}},
		{"1,3", false, {}},
	};
	for (const auto& t : cases) {
		Oid out = {99};
		EXPECT_EQ(parseOid(t.text, out), t.valid) << '"' << t.text << '"';
		EXPECT_EQ(out, t.components) << t.text;
	}
	EXPECT_EQ(oidToText({1, 3, 6, 1}), "1.3.6.1");
	EXPECT_EQ(oidToText({}), "");
	EXPECT_EQ(oidToText({4294967295u}), "4294967295");
}

TEST(OidText, AtMost128Components)
{
	std::string text = "1";
	for (int i = 1; i < 128; ++i)
		text += ".1";
	Oid out;
	EXPECT_TRUE(parseOid(text, out));
	EXPECT_EQ(out.size(), 128u);
	EXPECT_FALSE(parseOid(text + ".1", out));
	EXPECT_EQ(out.size(), 128u);  // what was read before the limit
}

// --- the convertor without a MIB tree ---

TEST(SnmpOidConvertor, WithoutATree)
{
	ref<IConvertor> c = newSnmpOidConvertor();
	EXPECT_EQ(c->describe(), "snmp oid");

	struct {
		const char* text;
		bool valid;
		Oid components;  // what fromText leaves
		const char* written;
	} cases[] = {
		{"1.3.6.1.2.1.1.1.0", true, {1, 3, 6, 1, 2, 1, 1, 1, 0}, "1.3.6.1.2.1.1.1.0"},
		{".1.3.6.1", true, {1, 3, 6, 1}, "1.3.6.1"},
		{"", true, {}, ""},               // the empty OID
		{"1.2.x", false, {1, 2}, "1.2"},  // what the parse read before the bad part
		{"sysDescr", false, {}, ""},
	};
	for (const auto& t : cases) {
		EXPECT_EQ(c->isValid(t.text), t.valid) << t.text;
		Oid v = {7, 7};
		c->fromText(&v, t.text);
		EXPECT_EQ(v, t.components) << t.text;
		EXPECT_EQ(c->toText(&v), t.written) << t.text;
		// the cached answer is the same as the first
		EXPECT_EQ(c->isValid(t.text), t.valid) << t.text;
		Oid again = {8};
		c->fromText(&again, t.text);
		EXPECT_EQ(again, t.components) << t.text;
	}
}

TEST(SnmpOidConvertor, SetAndOrder)
{
	ref<IConvertor> c = newSnmpOidConvertor();
	Oid empty, some = {1, 3};
	EXPECT_FALSE(c->isSet(&empty));
	EXPECT_TRUE(c->isSet(&some));
	c->unset(&some);
	EXPECT_TRUE(some.empty());

	const std::pair<Oid, Oid> ordered[] = {
		{{1, 3, 6}, {1, 3, 6, 1}}, {{1, 3, 6}, {1, 3, 7}}, {{1, 3, 6, 9}, {1, 3, 7}}, {{}, {0}},
		{{2}, {4294967295u}},  // unsigned
	};
	for (const auto& [a, b] : ordered) {
		EXPECT_TRUE(c->less(&a, &b)) << oidText(a) << " < " << oidText(b);
		EXPECT_FALSE(c->less(&b, &a)) << oidText(b) << " < " << oidText(a);
	}
	Oid x = {1, 3, 6}, y = {1, 3, 6};
	EXPECT_FALSE(c->less(&x, &y));
}

// --- with a MIB tree ---

// The Mib Nodes map as the convertor sees it: nodes by id, listeners told of
// every change, and a count of look-ups so that a test can see a parse.
class MibList : public IdObjectList {
public:
	BaseObject* find(uint32_t id) const override
	{
		++lookups;
		return IdObjectList::find(id);
	}

	MibNode* add(uint32_t id, const char* name, uint32_t oid, uint32_t parent = BADID)
	{
		auto* n = new MibNode;
		n->id = id;
		n->name = name;
		n->oid = oid;
		n->parentID = parent;
		objects_[id] = n;
		if (parent != BADID)
			node(parent)->childrenIDs.push_back(id);
		return n;
	}
	MibNode* node(uint32_t id) { return static_cast<MibNode*>(objects_.at(id).get()); }
	void changed(uint32_t id)
	{
		for (auto& r : records_)
			if (r->callback)
				r->callback(1, node(id));
	}

	mutable int lookups = 0;
};

class MibTreeTest : public ::testing::Test {
protected:
	MibTreeTest()
	{
		registerRootTypes(reg);
		registerMibNode(reg);
		list = new MibList;
		list->add(1, "ccitt", 0);
		list->add(2, "iso", 1);
		list->add(3, "joint-iso-ccitt", 2);
		list->add(4, "org", 3, 2);
		list->add(5, "dod", 6, 4);
		list->add(6, "internet", 1, 5);
		list->add(7, "mgmt", 2, 6);
		list->add(8, "mib-2", 1, 7);
		list->add(9, "system", 1, 8);
		list->add(10, "sysDescr", 1, 9);
		list->add(11, "sysObjectID", 2, 9);
		list->add(12, "interfaces", 2, 8);
		// two children of one name: the first one owns it
		list->add(13, "twin", 50, 8);
		list->add(14, "twin", 51, 8);
		// names that would not read back as themselves
		list->add(15, "", 60, 8);
		list->add(16, "61", 61, 8);
		list->add(17, "a.b", 62, 8);
	}

	ObjectBase reg;
	ref<MibList> list;
};

TEST_F(MibTreeTest, ParseNamesAndNumbers)
{
	struct {
		const char* text;
		bool valid;
		Oid components;
	} cases[] = {
		{"iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0", true, {1, 3, 6, 1, 2, 1, 1, 1, 0}},
		{"iso", true, {1}},
		{"1.3.6.internet.2", true, {1, 3, 6, 1, 2}},  // numbers walk the tree too
		{".iso.3.dod", true, {1, 3, 6}},
		{"iso.org.dod.internet.mgmt.mib-2.twin", true, {1, 3, 6, 1, 2, 1, 50}},
		{"iso.org.dod.internet.4.1.9", true, {1, 3, 6, 1, 4, 1, 9}},  // off the tree: numbers only
		{"1.3.7.internet", false, {1, 3, 7}},                         // a name after leaving the tree
		{"sysDescr", false, {}},                                      // only top nodes come first
		{"org", false, {}},
		{"iso.org.nope", false, {1, 3}},
		{"ISO", false, {}},  // names match exactly
		{"iso..org", false, {1}},
		{"iso.org.", false, {1, 3}},
	};
	for (const auto& t : cases) {
		Oid out;
		EXPECT_EQ(parseOid(t.text, out, list.get()), t.valid) << t.text;
		EXPECT_EQ(out, t.components) << t.text;
	}
}

// The tree is walked only as far as a name needs it.
TEST_F(MibTreeTest, OnlyANameLooksUpNodes)
{
	struct {
		const char* text;
		bool looksUp;
	} cases[] = {
		{"1.3.6.1.2.1.25.3.3.1.2", false},
		{".1.3.6.1.2.1.1.1.0", false},
		{"1.3.6.1.2.1.99999999999", true},  // too large for a number: read as a name
		{"1.3.6.internet.2", true},
		{"iso.3", true},
	};
	for (const auto& t : cases) {
		Oid out;
		list->lookups = 0;
		parseOid(t.text, out, list.get());
		EXPECT_EQ(list->lookups > 0, t.looksUp) << t.text;
	}
}

TEST_F(MibTreeTest, TextUsesNamesAsFarAsTheTreeGoes)
{
	struct {
		Oid components;
		const char* text;
	} cases[] = {
		{{1, 3, 6, 1, 2, 1, 1, 1, 0}, "iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0"},
		{{1, 3, 6, 1, 4, 1, 9}, "iso.org.dod.internet.4.1.9"},
		{{1, 3, 6, 1, 2, 1, 2, 1}, "iso.org.dod.internet.mgmt.mib-2.interfaces.1"},
		{{0, 1}, "ccitt.1"},
		{{5, 1}, "5.1"},
		{{}, ""},
		{{1, 3, 6, 1, 2, 1, 50}, "iso.org.dod.internet.mgmt.mib-2.twin"},
		{{1, 3, 6, 1, 2, 1, 51, 1}, "iso.org.dod.internet.mgmt.mib-2.51.1"},  // "twin" names 50
		{{1, 3, 6, 1, 2, 1, 60}, "iso.org.dod.internet.mgmt.mib-2.60"},
		{{1, 3, 6, 1, 2, 1, 61}, "iso.org.dod.internet.mgmt.mib-2.61"},
		{{1, 3, 6, 1, 2, 1, 62}, "iso.org.dod.internet.mgmt.mib-2.62"},
	};
	ref<IConvertor> c = newSnmpOidConvertor(list.get());
	for (const auto& t : cases) {
		EXPECT_EQ(oidToText(t.components, list.get()), t.text);
		EXPECT_EQ(c->toText(&t.components), t.text);
		// and it reads back as the same OID
		Oid back;
		ASSERT_TRUE(c->isValid(t.text)) << t.text;
		c->fromText(&back, t.text);
		EXPECT_EQ(back, t.components) << t.text;
	}
}

TEST_F(MibTreeTest, ConvertorRetainsTheList)
{
	uint32_t before = list->refCount();
	{
		ref<IConvertor> c = newSnmpOidConvertor(list.get());
		EXPECT_EQ(list->refCount(), before + 1);
	}
	EXPECT_EQ(list->refCount(), before);
	// the dropped convertor is no longer called back
	list->changed(4);
}

TEST_F(MibTreeTest, ATextIsParsedOnceUntilTheTreeChanges)
{
	ref<IConvertor> c = newSnmpOidConvertor(list.get());
	const std::string text = "iso.org.dod.internet.mgmt";

	EXPECT_TRUE(c->isValid(text));
	int afterFirst = list->lookups;
	EXPECT_GT(afterFirst, 0);
	Oid v;
	c->fromText(&v, text);
	EXPECT_TRUE(c->isValid(text));
	EXPECT_EQ(list->lookups, afterFirst);  // answered from the cache
	EXPECT_EQ(v, (Oid{1, 3, 6, 1, 2}));

	// A rename that the list does not report leaves the cached answer...
	list->node(7)->name = "management";
	EXPECT_TRUE(c->isValid(text));
	EXPECT_EQ(list->lookups, afterFirst);
	// ...and any event of the list drops every cached text.
	list->changed(7);
	EXPECT_FALSE(c->isValid(text));
	EXPECT_GT(list->lookups, afterFirst);
	EXPECT_TRUE(c->isValid("iso.org.dod.internet.management"));
	Oid oid = {1, 3, 6, 1, 2};
	EXPECT_EQ(c->toText(&oid), "iso.org.dod.internet.management");
}

TEST_F(MibTreeTest, NewTopNodesAreSeenAfterTheEvent)
{
	ref<IConvertor> c = newSnmpOidConvertor(list.get());
	Oid oid = {9, 1};
	EXPECT_EQ(c->toText(&oid), "9.1");
	list->add(40, "nine", 9);
	list->changed(40);
	EXPECT_EQ(c->toText(&oid), "nine.1");
	EXPECT_TRUE(c->isValid("nine.1"));
}

}  // namespace
