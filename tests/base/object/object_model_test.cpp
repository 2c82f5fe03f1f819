// The generic machinery of objects: registration, saving and loading through
// messages with masks, change-only saves, byte forms, copies and descriptions,
// on a small type of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/registration.h"
#include "tests/base/object/test_type_block.h"

namespace {

using zt::message;

// The defaults matter to the tests: 7 and "x" differ from zero and empty, so a field left alone
// can be told from one that was cleared.
struct Gadget : BaseObject {
	WDX_OBJECT_TYPE(Device)  // borrows a slot of the registry: the test registers no Device
	bool on = true;
	uint32_t count = 7;
	uint64_t big = 0;
	std::string label = "x";
	Bytes blob;
	std::vector<uint32_t> numbers;
	std::vector<uint32_t> addresses;
	std::vector<std::string> words;
	uint32_t address = 0;
	uint32_t status = 0;
	uint32_t hidden = 0;
	IpRange span;
	Ip6 v6{};
};

class ObjectModel : public ::testing::Test {
protected:
	ObjectBase reg;
	ObjectInterface* gadget = nullptr;

	void SetUp() override
	{
		// The parent type handed to registerType is looked up in the registry, so the root has to
		// be registered first.
		registerRootTypes(reg);
		gadget = reg.registerType([] { return new Gadget; }, reg.at(TypeIndex::Root), 900, "Gadget", TypeIndex::Device);
		gadget->addBool("on", &Gadget::on, kTestTypeBlock + 0);
		gadget->addNumber("count", &Gadget::count, kTestTypeBlock + 1);
		gadget->addNumber64("big", &Gadget::big, kTestTypeBlock + 2);
		gadget->addString("label", &Gadget::label, kTestTypeBlock + 3);
		gadget->addRaw("blob", &Gadget::blob, kTestTypeBlock + 4);
		gadget->addNumberList("numbers", &Gadget::numbers, kTestTypeBlock + 5);
		gadget->addAddressList("addresses", &Gadget::addresses, kTestTypeBlock + 6);
		gadget->addStringList("words", &Gadget::words, kTestTypeBlock + 7);
		gadget->addAddress("address", &Gadget::address, kTestTypeBlock + 8);
		// The flags are what the mask test turns on: status is sent to readers but not stored,
		// hidden is stored but not sent.
		gadget->addNumber("status", &Gadget::status, kTestTypeBlock + 9, PROP_U32, nullptr, PROP_FLAG_STATUS);
		gadget->addNumber("hidden", &Gadget::hidden, kTestTypeBlock + 10, PROP_U32, nullptr, PROP_FLAG_INTERNAL);
		gadget->addRange("span", &Gadget::span, kTestTypeBlock + 11, kTestTypeBlock + 12);
		gadget->addIp6("v6", &Gadget::v6, kTestTypeBlock + 13);
	}

	ref<Gadget> make()
	{
		// The cast holds because the registered factory makes a Gadget. The name set here differs
		// from the default, so the first change-only save has a name to send.
		ref<Gadget> g(static_cast<Gadget*>(gadget->create()));
		g->id = 10001;
		g->name = "g1";
		return g;
	}
};

TEST_F(ObjectModel, PropertyListStartsWithTheRootFieldsAndHalvesFollowTheirRange)
{
	std::vector<std::string> names;
	for (const auto& p : gadget->properties())
		names.push_back(p->name);
	ASSERT_GE(names.size(), 2u);
	EXPECT_EQ(names[0], "sys-id");
	EXPECT_EQ(names[1], "sys-name");
	auto span = std::find(names.begin(), names.end(), "span");
	ASSERT_NE(span, names.end());
	EXPECT_EQ(*(span + 1), "span.first");
	EXPECT_EQ(*(span + 2), "span.second");
	EXPECT_EQ(gadget->findProperty("span")->kind, MsgKind::None) << "a range has no message value of its own";
	EXPECT_EQ(reg.byName("Gadget"), gadget);
	EXPECT_EQ(reg.byStrippedName("ObjectList"), reg.at(TypeIndex::ObjectList));
	EXPECT_EQ(reg.byName(""), nullptr) << "the nameless root is in no name map";
}

TEST_F(ObjectModel, MasksSelectWhatIsSavedAndLoaded)
{
	ref<Gadget> g = make();
	g->status = 3;
	g->hidden = 9;
	message client, read, store;
	g->save(client, MASK_CLIENT);
	g->save(read, MASK_READ);
	g->save(store, MASK_STORE);
	EXPECT_TRUE(client.has(kTestTypeBlock + 1));
	EXPECT_FALSE(client.has(kTestTypeBlock + 9)) << "status fields are not what clients send";
	EXPECT_TRUE(read.has(kTestTypeBlock + 9));
	EXPECT_FALSE(read.has(kTestTypeBlock + 10)) << "internal fields never reach clients";
	EXPECT_TRUE(store.has(kTestTypeBlock + 10));
	EXPECT_FALSE(store.has(kTestTypeBlock + 9)) << "status fields are not stored";
	// 0xfe0001 and 0xfe0010 are the keys of the root fields, the id and the name.
	EXPECT_EQ(client.get<uint32_t>(0xfe0001), 10001u);
	EXPECT_EQ(client.get<std::string>(0xfe0010), "g1");

	message in;
	// Under the client mask the name may land, while 55 and 66 have to be ignored although the
	// type knows their keys.
	in.insert(0xfe0010, std::string("renamed"));
	in.insert(kTestTypeBlock + 9, 55u);
	in.insert(kTestTypeBlock + 10, 66u);
	g->load(in, MASK_CLIENT);
	EXPECT_EQ(g->name, "renamed");
	EXPECT_EQ(g->count, 7u) << "absent keys leave fields as they were";
	EXPECT_EQ(g->status, 3u);
	EXPECT_EQ(g->hidden, 9u);
}

TEST_F(ObjectModel, EveryKindTravelsThroughAMessage)
{
	ref<Gadget> g = make();
	g->on = false;
	g->big = 1ull << 40;
	// The explicit length keeps the NUL and the b after it; built from a plain literal the string
	// would end at "a".
	g->label = std::string("a\0b", 3);
	g->blob = "\x01\x02";
	g->numbers = {1, 2, 3};
	g->addresses = {0x0100007f, 0x0200000a};
	g->words = {"one", "", "three"};
	g->address = 0x0101a8c0;
	g->span = {0x0000000a, 0xff00000a};
	g->v6[15] = 1;
	message m;
	g->save(m, MASK_STORE);
	EXPECT_EQ(m.kind(kTestTypeBlock + 6), zt::FieldKind::Be32Array);
	EXPECT_EQ(m.kind(kTestTypeBlock + 8), zt::FieldKind::Be32);
	EXPECT_EQ(m.kind(kTestTypeBlock + 4), zt::FieldKind::Raw);
	// Created without make(), so the id and name have to come out of the message to match.
	ref<Gadget> back(static_cast<Gadget*>(gadget->create()));
	back->load(m, MASK_STORE);
	// A range reports no message kind, so it is let in by its type. Status was not stored, and
	// matches because both objects hold 0.
	for (const auto& p : gadget->properties())
		if (p->kind != MsgKind::None || p->type == PROP_IP_RANGE) {
			EXPECT_TRUE(p->equal(g.get(), back.get())) << p->name;
		}
}

// Loading pairs a message's fields with the type's properties by key,
// whatever order the properties were registered in and whatever unknown
// keys lie between them.
TEST_F(ObjectModel, FieldsRegisteredInAnyKeyOrderAllLoad)
{
	// Finds its interface by name because it has no slot in the registry: the empty braces passed
	// to registerType leave out the type index.
	struct Backwards : BaseObject {
		uint32_t high = 0;
		uint32_t middle = 0;
		uint32_t low = 0;
		const ObjectInterface* getInterface() const override { return ObjectBase::current()->byName("Backwards"); }
	};
	ObjectInterface* t = reg.registerType([] { return new Backwards; }, reg.at(TypeIndex::Root), 901, "Backwards", {});
	t->addNumber("high", &Backwards::high, kTestTypeBlock + 30);
	t->addNumber("middle", &Backwards::middle, kTestTypeBlock + 20);
	t->addNumber("low", &Backwards::low, kTestTypeBlock + 10);
	message m;
	// Each value is its key's distance from the block start, so a value put into the wrong field
	// shows itself. 5, 15, 25 and 35 belong to no property; 10, 20 and 30 go to low, middle and
	// high.
	for (uint32_t key : {kTestTypeBlock + 5, kTestTypeBlock + 10, kTestTypeBlock + 15, kTestTypeBlock + 20,
			 kTestTypeBlock + 25, kTestTypeBlock + 30, kTestTypeBlock + 35})
		m.insert(key, key - kTestTypeBlock);
	ref<Backwards> b(static_cast<Backwards*>(t->create()));
	b->load(m, MASK_STORE);
	EXPECT_EQ(b->low, 10u);
	EXPECT_EQ(b->middle, 20u);
	EXPECT_EQ(b->high, 30u);
}

TEST_F(ObjectModel, AValueOfAnotherKindLeavesTheFieldAlone)
{
	ref<Gadget> g = make();
	message wrong;
	wrong.insert(kTestTypeBlock + 1, std::string("seven"));
	wrong.insert(kTestTypeBlock + 3, 5u);
	wrong.insert(kTestTypeBlock + 6, 5u);
	wrong.insert_vector(kTestTypeBlock + 8, std::vector<uint32_t>{1});
	g->load(wrong, MASK_CLIENT);
	EXPECT_EQ(g->count, 7u);
	EXPECT_EQ(g->label, "x");
	EXPECT_TRUE(g->addresses.empty());
	EXPECT_EQ(g->address, 0u);
}

TEST_F(ObjectModel, ChangeOnlySaveSendsWhatChangedSinceTheLastOne)
{
	ref<Gadget> fresh(static_cast<Gadget*>(gadget->create()));
	message first;
	// With no earlier save to compare with, a field counts as changed when it differs from the
	// type's defaults; the id goes along regardless.
	fresh->save(first, MASK_READ | MASK_DELTA);
	EXPECT_EQ(first.size(), 1u) << "a new object with its defaults sends its id alone";

	ref<Gadget> g = make();
	message m1, m2, m3;
	g->save(m1, MASK_READ | MASK_DELTA);
	EXPECT_TRUE(m1.has(0xfe0010));
	g->save(m2, MASK_READ | MASK_DELTA);
	EXPECT_EQ(m2.size(), 1u) << "nothing changed: the id alone";
	g->count = 8;
	g->status = 1;
	g->save(m3, MASK_READ | MASK_DELTA);
	EXPECT_EQ(m3.size(), 3u);
	EXPECT_EQ(m3.get<uint32_t>(kTestTypeBlock + 1), 8u);
	EXPECT_TRUE(m3.has(kTestTypeBlock + 9));
	g->span.second = 0x0a0a0a0a;
	message ranged;
	g->save(ranged, MASK_READ | MASK_DELTA);
	EXPECT_EQ(ranged.get<zt::Be32>(kTestTypeBlock + 12).value, 0x0a0a0a0au) << "a range's change travels in its halves";
	message plain;
	g->count = 9;
	g->save(plain, MASK_READ);  // ordinary saves leave the snapshot alone
	message m4;
	// count went from 8 to 9 before the plain save; had that save moved the snapshot, this one
	// would leave count out.
	g->save(m4, MASK_READ | MASK_DELTA);
	EXPECT_EQ(m4.get<uint32_t>(kTestTypeBlock + 1), 9u);
}

TEST_F(ObjectModel, ByteFormsOfFixedSizeFieldsNeedTheirExactLength)
{
	ref<Gadget> g = make();
	const ObjectProperty* count = gadget->findProperty("count");
	// Three bytes are refused whole rather than padded; four are read lowest byte first and give
	// 5.
	count->fromBytes(g.get(), std::string("\x01\x02\x03", 3));
	EXPECT_EQ(g->count, 7u);
	count->fromBytes(g.get(), std::string("\x05\x00\x00\x00", 4));
	EXPECT_EQ(g->count, 5u);
	// Nine bytes hold two whole 4-byte numbers; the odd byte is dropped.
	gadget->findProperty("numbers")->fromBytes(g.get(), std::string(9, '\x01'));
	EXPECT_EQ(g->numbers.size(), 2u);

	const ObjectProperty* words = gadget->findProperty("words");
	g->words = {"ab", ""};
	std::string bytes = words->toBytes(g.get());
	g->words.clear();
	words->fromBytes(g.get(), bytes);
	EXPECT_EQ(g->words, (std::vector<std::string>{"ab", ""})) << "a final empty string is kept";
	// Seven bytes hold the whole "ab" record and break off inside the one for the empty string.
	words->fromBytes(g.get(), bytes.substr(0, 7));
	EXPECT_EQ(g->words, std::vector<std::string>{"ab"}) << "a cut record drops only itself";
}

TEST_F(ObjectModel, CopyTakesValuesButKeepsCountAndSnapshot)
{
	ref<Gadget> a = make();
	ref<Gadget> b = make();
	b->id = 10002;
	b->name = "other";
	b->numbers = {4};
	// A second holder brings a's count to 2 while b's is 1, so a copy that took the count over
	// would show.
	ref<Gadget> extra = a;
	message before;
	// Fixes the snapshot at "g1". As copyFrom leaves it there, the next change-only save sees
	// "other" as a change and sends the name.
	a->save(before, MASK_READ | MASK_DELTA);
	a->copyFrom(*b);
	EXPECT_EQ(a->id, 10002u);
	EXPECT_EQ(a->name, "other");
	EXPECT_EQ(a->numbers, std::vector<uint32_t>{4});
	EXPECT_EQ(a->refCount(), 2u);
	message after;
	a->save(after, MASK_READ | MASK_DELTA);
	EXPECT_TRUE(after.has(0xfe0010)) << "the copied-in change is still news to the snapshot";
}

TEST_F(ObjectModel, DescribeCutsLongNamesAndShowsLineBreaks)
{
	ref<Gadget> g = make();
	// Cuts out the text between the first dash and the last opening parenthesis: in
	// "Gadget-ab(10001)" the dash is at 6 and the parenthesis at 9, which leaves 9 - 6 - 1 = 2
	// characters.
	auto third = [&](const std::string& name) {
		g->name = name;
		std::string d = g->describe();
		size_t dash = d.find('-');
		return d.substr(dash + 1, d.rfind('(') - dash - 1);
	};
	EXPECT_EQ(third(std::string(30, 'n')), std::string(30, 'n'));
	// Thirty characters are the longest name shown whole; at 31 the first 30 stay and the dots
	// follow.
	EXPECT_EQ(third(std::string(31, 'n')), std::string(30, 'n') + "...");
	EXPECT_EQ(third("a\r\nb\nc"), "a\\nb\\nc");
	EXPECT_EQ(g->describe().rfind("Gadget-", 0), 0u);
	EXPECT_NE(g->describe().find("(10001)"), std::string::npos);
	EXPECT_EQ(g->describe().find("0x"), std::string::npos) << "no heap address";
}

// "Gad get" differs from the registered "Gadget" by its space alone, and still counts as the same
// name. The stop and the redirect happen in the death test's child process, so this registry stays
// as it was.
TEST_F(ObjectModel, DuplicateTypeNamesStopTheProgram)
{
	// The report goes to standard output; the death test reads standard error.
	EXPECT_DEATH(
		{
			dup2(2, 1);
			reg.registerType([] { return new BaseObject; }, nullptr, NO_TYPE_NUMBER, "Gad get", std::nullopt);
		},
		"BUG in wardex version .*: ASSERT .*failed in .* at .*:[0-9]+");
}

}  // namespace
