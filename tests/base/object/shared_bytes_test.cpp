// SharedBytes: a value that reads, compares and orders as its bytes, whose
// copies share one record; and a field held so, which loads, saves, stores,
// copies, compares and shows exactly as a Bytes field holding the same
// bytes, while objects loaded with their default's bytes share its record.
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

TEST(SharedBytes, ReadsComparesAndOrdersAsItsBytes)
{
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

TEST(SharedBytes, CopiesShareARecordUntilOneIsSetToOtherBytes)
{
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

	SharedBytes moved = std::move(assigned);
	EXPECT_TRUE(moved.sharesRecordWith(first));
	first.clear();
	EXPECT_TRUE(first.empty());
	EXPECT_EQ(moved, std::string(60, 'f')) << "the record lives while one holds it";
}

// The default both fields start with, as a font field's.
const SharedBytes& defaultRecord()
{
	static const SharedBytes record(std::string(60, 'd'));
	return record;
}

// The same bytes held both ways, under keys kTestTypeBlock and kTestTypeBlock + 1.
struct Twin : BaseObject {
	WDX_OBJECT_TYPE(Device)  // borrows a slot of the registry: the test registers no Device
	Bytes plain = defaultRecord().str();
	SharedBytes shared = defaultRecord();
};

class SharedBytesField : public ::testing::Test {
protected:
	void SetUp() override
	{
		registerRootTypes(reg);
		twin = reg.registerType([] { return new Twin; }, reg.at(TypeIndex::Root), 900, "Twin", TypeIndex::Device);
		plain = twin->addRaw("plain", &Twin::plain, kTestTypeBlock);
		shared = twin->addRaw("shared", &Twin::shared, kTestTypeBlock + 1);
	}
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
};

TEST_F(SharedBytesField, EveryWayInAndOutMatchesABytesField)
{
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
		EXPECT_EQ(shared->equal(make().get(), loaded.get()), plain->equal(make().get(), loaded.get()));
	}
}

TEST_F(SharedBytesField, OrdersAndEmptiesAsABytesField)
{
	ref<Twin> a = make(), b = make();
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
	shared->convertor->unset(shared->valueIn(a.get()));
	EXPECT_TRUE(a->shared.empty());
	EXPECT_FALSE(shared->convertor->isSet(shared->valueIn(a.get())));
}

TEST_F(SharedBytesField, ObjectsLoadedWithTheDefaultBytesShareItsRecord)
{
	message row;
	row.insert(kTestTypeBlock + 1, zt::Raw{defaultRecord().str()});
	const std::string flat = row.flatten();
	ref<Twin> fresh = make(), loaded = make(), stored = make(), copied = make();
	loaded->load(row, MASK_CLIENT);
	ASSERT_EQ(stored->loadFlat(flat, MASK_STORE), zt::ParseError::None);
	copied->copyFrom(*loaded);
	for (Twin* t : {fresh.get(), loaded.get(), stored.get(), copied.get()})
		EXPECT_TRUE(t->shared.sharesRecordWith(defaultRecord()));

	message other;
	other.insert(kTestTypeBlock + 1, zt::Raw{std::string(60, 'o')});
	loaded->load(other, MASK_CLIENT);
	EXPECT_EQ(loaded->shared, std::string(60, 'o'));
	EXPECT_TRUE(copied->shared.sharesRecordWith(defaultRecord())) << "a copy keeps its bytes";
	EXPECT_EQ(copied->shared, defaultRecord());
}

}  // namespace
