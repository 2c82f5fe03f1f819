// SharedBytes: a value that reads, compares and orders as its bytes, whose
// copies share one record; and a field held so, which loads, saves, stores,
// copies, compares and shows exactly as a Bytes field holding the same
// bytes, while objects loaded with their default's bytes share its record.
// SharedText, the same held as a text field, does all of it as a
// std::string field holding the same text does.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/object/shared_bytes.h"
#include "base/schema/registration.h"
#include "tests/base/object/test_type_block.h"

namespace {

using zt::message;

// Each pair of samples is compared both as SharedBytes and as std::string, and the string's answer
// is the expected one. The order is therefore by unsigned byte: "a" < "ab" < "b", and the run of
// 0x90 bytes sorts after all the letters.
TEST(SharedBytes, ReadsComparesAndOrdersAsItsBytes)
{
	// The explicit length 3 keeps the NUL and the b after it; from the literal alone the string
	// would stop at the NUL and repeat the next case.
	const std::string cases[] = {"", std::string("a\0b", 3), "a", "ab", "b", std::string(60, '\x90')};
	for (const std::string& a : cases) {
		SharedBytes held(a);
		EXPECT_EQ(held.view(), a);
		EXPECT_EQ(held.str(), a);
		EXPECT_EQ(held.size(), a.size());
		EXPECT_EQ(held.empty(), a.empty());
		for (const std::string& b : cases) {
			SharedBytes other(b);
			EXPECT_EQ(held == other, a == b) << a << " " << b;
			EXPECT_EQ(held < other, a < b) << a << " " << b;
			EXPECT_EQ(held == b, a == b);
		}
	}
}

// The samples hold no NUL, so c_str() must show the whole text. Conversions, concatenation and
// comparisons are each checked against the same operation on the std::string.
TEST(SharedText, ReadsAsTheTextItHolds)
{
	const std::string cases[] = {"", "admin", std::string(100, 't')};
	for (const std::string& a : cases) {
		SharedText held = a;
		EXPECT_STREQ(held.c_str(), a.c_str()) << "a NUL follows the text";
		EXPECT_EQ(std::string(held), a);
		EXPECT_EQ(std::string_view(held), a);
		EXPECT_EQ("<" + held + ">", "<" + a + ">");
		EXPECT_EQ(held + "!", a + "!");
		EXPECT_TRUE(held == a.c_str());
		for (const std::string& b : cases) {
			SharedText other(b);
			EXPECT_EQ(held == other, a == b);
			EXPECT_EQ(held < other, a < b);
			EXPECT_EQ(held < std::string_view(b), a < b);
		}
	}
	SharedText set;
	set = std::string("x");
	set = "y";
	EXPECT_EQ(set, "y");
}

TEST(SharedBytes, CopiesShareARecordUntilOneIsSetToOtherBytes)
{
	// Sixty equal bytes make the value; the checks below then tell sharing a record apart from
	// merely holding equal bytes.
	SharedBytes first(std::string(60, 'f'));
	SharedBytes copy = first;
	SharedBytes assigned;
	assigned = first;
	EXPECT_TRUE(copy.sharesRecordWith(first));
	EXPECT_TRUE(assigned.sharesRecordWith(first));

	copy = std::string(60, 'f');  // the bytes it holds: the record stays
	EXPECT_TRUE(copy.sharesRecordWith(first));
	copy = std::string(60, 'g');
	EXPECT_FALSE(copy.sharesRecordWith(first));
	EXPECT_EQ(first, std::string(60, 'f')) << "the others keep their bytes";
	EXPECT_EQ(assigned, std::string(60, 'f'));

	// By now copy holds other bytes and assigned has been moved from, so clearing first must drop
	// only its own hold and leave moved with the record intact.
	SharedBytes moved = std::move(assigned);
	EXPECT_TRUE(moved.sharesRecordWith(first));
	first.clear();
	EXPECT_TRUE(first.empty());
	EXPECT_EQ(moved, std::string(60, 'f')) << "the record lives while one holds it";
}

// The default both fields start with, as a font field's.
const SharedBytes& defaultRecord()
{
	// Built once, on the first call, so every Twin copies the same object and a test can later ask
	// whether a field still shares its record.
	static const SharedBytes record(std::string(60, 'd'));
	return record;
}

const SharedText& defaultText()
{
	static const SharedText text("admin");
	return text;
}

// The same bytes held both ways, under keys kTestTypeBlock and kTestTypeBlock
// + 1; the same text both ways under kTestTypeBlock + 2 and + 3.
struct Twin : BaseObject {
	WDX_OBJECT_TYPE(Device)  // borrows a slot of the registry: the test registers no Device
	Bytes plain = defaultRecord().str();
	SharedBytes shared = defaultRecord();
	std::string plainText = defaultText();
	SharedText sharedText = defaultText();
};

// GoogleTest builds a new fixture for each test, so each has its own registry with Twin registered
// in it. The private field and its shared counterpart sit under neighbouring keys, which lets one
// message carry both.
class SharedBytesField : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The root types go in first because the next line looks up TypeIndex::Root as Twin's
		// parent.
		registerRootTypes(reg);
		twin = reg.registerType([] { return new Twin; }, reg.at(TypeIndex::Root), 900, "Twin", TypeIndex::Device);
		plain = twin->addRaw("plain", &Twin::plain, kTestTypeBlock);
		shared = twin->addRaw("shared", &Twin::shared, kTestTypeBlock + 1);
		plainText = twin->addString("plainText", &Twin::plainText, kTestTypeBlock + 2);
		sharedText = twin->addString("sharedText", &Twin::sharedText, kTestTypeBlock + 3);
	}
	// The downcast holds because the factory registered in SetUp makes nothing but a Twin. Every
	// object gets the same id, so the objects of a test differ only in the fields it sets.
	ref<Twin> make()
	{
		ref<Twin> t(static_cast<Twin*>(twin->create()));
		t->id = 10001;
		return t;
	}
	ObjectBase reg;
	ObjectInterface* twin = nullptr;
	const ObjectProperty* plain = nullptr;
	const ObjectProperty* shared = nullptr;
	const ObjectProperty* plainText = nullptr;
	const ObjectProperty* sharedText = nullptr;
};

// Each value enters four objects by four routes, with the Bytes field fed alongside. The Bytes
// field's answers then serve as the expected ones for bytes, text, isSet and equality.
TEST_F(SharedBytesField, EveryWayInAndOutMatchesABytesField)
{
	// Sixty 'd' bytes are the default itself, so that round loads what the field already holds;
	// the other values must replace it.
	const std::string values[] = {"", std::string("a\0b", 3), std::string(60, 'd'), std::string(200, '\xff')};
	for (const std::string& v : values) {
		SCOPED_TRACE(testing::PrintToString(v));
		// In through a message, a stored row, a byte form and a text.
		message in;
		in.insert(kTestTypeBlock, zt::Raw{v});
		in.insert(kTestTypeBlock + 1, zt::Raw{v});
		ref<Twin> loaded = make(), flat = make(), bytes = make(), text = make();
		loaded->load(in, MASK_CLIENT);
		ASSERT_EQ(flat->loadFlat(in.flatten(), MASK_STORE), zt::ParseError::None);
		plain->fromBytes(bytes.get(), v);
		shared->fromBytes(bytes.get(), v);
		// The text comes from the Bytes field and is given to both convertors, so the shared field
		// has to accept the other's written form.
		const std::string hex = plain->text(loaded.get());
		plain->convertor->fromText(plain->valueIn(text.get()), hex);
		shared->convertor->fromText(shared->valueIn(text.get()), hex);
		for (Twin* t : {loaded.get(), flat.get(), bytes.get(), text.get()}) {
			EXPECT_EQ(t->plain, v);
			EXPECT_EQ(t->shared, v);
			EXPECT_EQ(shared->toBytes(t), plain->toBytes(t));
			EXPECT_EQ(shared->text(t), plain->text(t));
			EXPECT_EQ(shared->convertor->isSet(shared->valueIn(t)), plain->convertor->isSet(plain->valueIn(t)));
			// Out: the same message field, flattened byte for byte.
			message out, expected;
			t->save(out, MASK_STORE);
			// Starts from the same save, then has the shared key set straight from v as Raw. Equal
			// flattened bytes mean the shared field was written with the same kind and content as
			// a plain Raw value.
			t->save(expected, MASK_STORE);
			expected.insert(kTestTypeBlock + 1, zt::Raw{v});
			EXPECT_EQ(out.flatten(), expected.flatten());
			EXPECT_EQ(out.get<zt::Raw>(kTestTypeBlock + 1).bytes, out.get<zt::Raw>(kTestTypeBlock).bytes);
		}
		// Copies, comparisons and the change-only save.
		ref<Twin> copy = make();
		shared->copy(copy.get(), loaded.get());
		EXPECT_EQ(copy->shared, v);
		EXPECT_TRUE(shared->equal(copy.get(), loaded.get()));
		// A new object holds the default, so both sides are true for the sixty 'd' bytes and false
		// for the other three values.
		EXPECT_EQ(shared->equal(make().get(), loaded.get()), plain->equal(make().get(), loaded.get()));
	}
}

TEST_F(SharedBytesField, ATextFieldMatchesAStringFieldEveryWayInAndOut)
{
	const std::string values[] = {"", "admin", "a\nb", std::string(200, 'x')};
	for (const std::string& v : values) {
		SCOPED_TRACE(v);
		message in;
		in.insert(kTestTypeBlock + 2, v);
		in.insert(kTestTypeBlock + 3, v);
		ref<Twin> loaded = make(), flat = make(), bytes = make(), text = make();
		loaded->load(in, MASK_CLIENT);
		ASSERT_EQ(flat->loadFlat(in.flatten(), MASK_STORE), zt::ParseError::None);
		plainText->fromBytes(bytes.get(), v);
		sharedText->fromBytes(bytes.get(), v);
		// A text field's text form is the text itself, so v goes in directly, where the bytes test
		// needed hex.
		plainText->convertor->fromText(plainText->valueIn(text.get()), v);
		sharedText->convertor->fromText(sharedText->valueIn(text.get()), v);
		for (Twin* t : {loaded.get(), flat.get(), bytes.get(), text.get()}) {
			EXPECT_EQ(t->plainText, v);
			EXPECT_EQ(t->sharedText, v);
			EXPECT_EQ(sharedText->toBytes(t), plainText->toBytes(t));
			EXPECT_EQ(sharedText->text(t), plainText->text(t));
			EXPECT_EQ(sharedText->convertor->isSet(sharedText->valueIn(t)),
				plainText->convertor->isSet(plainText->valueIn(t)));
			message out;
			t->save(out, MASK_STORE);
			// The kind is checked apart from the content: a shared text must travel as a String
			// like its twin, not as raw bytes.
			EXPECT_EQ(out.kind(kTestTypeBlock + 3), zt::FieldKind::String);
			EXPECT_EQ(out.get<std::string>(kTestTypeBlock + 3), out.get<std::string>(kTestTypeBlock + 2));
		}
		ref<Twin> copy = make();
		sharedText->copy(copy.get(), loaded.get());
		// Equal text would not be enough here; copying a field must share the source's record.
		EXPECT_TRUE(copy->sharedText.sharesRecordWith(loaded->sharedText));
		EXPECT_TRUE(sharedText->equal(copy.get(), loaded.get()));
		EXPECT_EQ(sharedText->equal(make().get(), loaded.get()), plainText->equal(make().get(), loaded.get()));
		// The temporaries from make() live until the whole comparison ends, so the pointers
		// valueIn takes from them stay valid while less runs.
		EXPECT_EQ(sharedText->convertor->less(sharedText->valueIn(make().get()), sharedText->valueIn(loaded.get())),
			plainText->convertor->less(plainText->valueIn(make().get()), plainText->valueIn(loaded.get())));
	}
	// A stored row with the default's text keeps the default's record.
	message row;
	// str() gives the load a separate string, so the sharing checked below has to come from the
	// load recognising the default's text.
	row.insert(kTestTypeBlock + 3, defaultText().str());
	ref<Twin> stored = make();
	ASSERT_EQ(stored->loadFlat(row.flatten(), MASK_STORE), zt::ParseError::None);
	EXPECT_TRUE(stored->sharedText.sharesRecordWith(defaultText()));
}

TEST_F(SharedBytesField, OrdersAndEmptiesAsABytesField)
{
	ref<Twin> a = make(), b = make();
	// Hex pairs for the edges of the order: empty before one byte, a prefix before the longer
	// value, and equal values, where neither is less. 7F against 80 shows unsigned comparison,
	// since 0x80 read as a signed char is -128 and would sort first.
	const std::string texts[][2] = {{"", "00"}, {"00", "0000"}, {"7F", "80"}, {"FF", "00"}, {"01", "01"}};
	for (const auto& pair : texts) {
		for (const ObjectProperty* p : {plain, shared}) {
			p->convertor->fromText(p->valueIn(a.get()), pair[0]);
			p->convertor->fromText(p->valueIn(b.get()), pair[1]);
		}
		EXPECT_EQ(shared->convertor->less(shared->valueIn(a.get()), shared->valueIn(b.get())),
			plain->convertor->less(plain->valueIn(a.get()), plain->valueIn(b.get())))
			<< pair[0] << " " << pair[1];
	}
	// Unset must leave the field empty, not return it to its sixty-byte default.
	shared->convertor->unset(shared->valueIn(a.get()));
	EXPECT_TRUE(a->shared.empty());
	EXPECT_FALSE(shared->convertor->isSet(shared->valueIn(a.get())));
}

TEST_F(SharedBytesField, ObjectsLoadedWithTheDefaultBytesShareItsRecord)
{
	message row;
	row.insert(kTestTypeBlock + 1, zt::Raw{defaultRecord().str()});
	const std::string flat = row.flatten();
	// fresh is never loaded and shows the starting state; the other three reach the default's
	// bytes through a message, a stored row and a copy.
	ref<Twin> fresh = make(), loaded = make(), stored = make(), copied = make();
	loaded->load(row, MASK_CLIENT);
	ASSERT_EQ(stored->loadFlat(flat, MASK_STORE), zt::ParseError::None);
	copied->copyFrom(*loaded);
	for (Twin* t : {fresh.get(), loaded.get(), stored.get(), copied.get()})
		EXPECT_TRUE(t->shared.sharesRecordWith(defaultRecord()));

	message other;
	other.insert(kTestTypeBlock + 1, zt::Raw{std::string(60, 'o')});
	// Loading other bytes must give loaded a different record. Writing into the shared one would
	// also change copied and the default.
	loaded->load(other, MASK_CLIENT);
	EXPECT_EQ(loaded->shared, std::string(60, 'o'));
	EXPECT_TRUE(copied->shared.sharesRecordWith(defaultRecord())) << "a copy keeps its bytes";
	EXPECT_EQ(copied->shared, defaultRecord());
}

}  // namespace
