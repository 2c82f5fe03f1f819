// The field-lookup convertor: for an id, the values of the candidate objects
// whose key field (an id or a list of ids) refers to it.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/convert/field_lookup_convertor.h"
#include "base/object/base_object.h"

namespace {

// A candidate: a service of one device, shown on several maps.
struct CandidateService : BaseObject {
	// The base is initialised before the members, so label is still whole when it is passed on and
	// is moved from only afterwards.
	CandidateService(uint32_t id, uint32_t device, std::vector<uint32_t> maps, std::string label)
		: BaseObject(id, label), device(device), maps(std::move(maps)), label(std::move(label))
	{
	}
	uint32_t device;
	std::vector<uint32_t> maps;
	std::string label;
};

// Measures on a real object how many bytes the member lies behind the BaseObject part. The lookup
// takes its fields as such offsets, and offsetof is not guaranteed to work for a class with a base
// like this one.
template <class V>
uint32_t offsetIn(V CandidateService::*member)
{
	// Static, so one probe is built for each field type V and then reused.
	static CandidateService probe(0, 0, {}, "");
	return uint32_t(reinterpret_cast<const char*>(&(probe.*member)) -
		reinterpret_cast<const char*>(static_cast<const BaseObject*>(&probe)));
}

// Candidates in the order given, which is not id order.
class Candidates : public PlainObjectList {
public:
	void add(CandidateService* s) { items_.push_back(s); }
	BaseObject* find(uint32_t id) const override
	{
		for (const auto& s : items_)
			if (s->id == id)
				return s.get();
		return nullptr;
	}
	BaseObject* next(const BaseObject* e) const override
	{
		if (!e)
			return items_.empty() ? nullptr : items_.front().get();
		// The last item is left out of the search because nothing follows it; it ends the walk
		// with null, as does an object not in the list. Writing i + 1 < size() also avoids the
		// wrap that size() - 1 would make on an empty list.
		for (size_t i = 0; i + 1 < items_.size(); i++)
			if (items_[i].get() == e)
				return items_[i + 1].get();
		return nullptr;
	}

private:
	std::vector<ref<CandidateService>> items_;
};

struct Labels : IConvertor {
	std::string toText(const void* v) const override { return *static_cast<const std::string*>(v); }
	std::string describe() const override { return "labels"; }
	bool less(const void*, const void*) const override { return false; }
};

class FieldLookup : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The ids run 3, 1, 2, 4, 5, so a result sorted by id would differ from one in list order.
		// Service 4 has an empty label to test the separators.
		candidates_->add(new CandidateService(3, 100, {7}, "ping"));
		candidates_->add(new CandidateService(1, 200, {7, 8}, "http"));
		candidates_->add(new CandidateService(2, 100, {}, "dns"));
		candidates_->add(new CandidateService(4, 100, {8}, ""));
		candidates_->add(new CandidateService(5, 100, {8}, "ssh"));
	}
	ref<IConvertor> byDevice(bool column)
	{
		return newFieldLookupConvertor(owner_.get(), candidates_.get(), offsetIn(&CandidateService::device),
			offsetIn(&CandidateService::label), new Labels, column, false);
	}
	// The last argument tells the convertor that the key field is a list of ids, any of which may
	// match, rather than a single id.
	ref<IConvertor> byMap(bool column)
	{
		return newFieldLookupConvertor(owner_.get(), candidates_.get(), offsetIn(&CandidateService::maps),
			offsetIn(&CandidateService::label), new Labels, column, true);
	}
	ref<Candidates> owner_{new Candidates};
	ref<Candidates> candidates_{new Candidates};
};

TEST_F(FieldLookup, ValuesOfTheReferringObjectsInListOrder)
{
	// Device 100 is the key of services 3, 2, 4 and 5, which gives "ping", "dns", "" and "ssh" in
	// that order. Map 8 is listed by services 1, 4 and 5. An id that nothing refers to gives the
	// empty text.
	struct Case {
		bool keyIsList, column;
		uint32_t id;
		const char* text;
	} cases[] = {
		// The empty label of service 4 still gets its separator: the text so
		// far was not empty.
		{false, false, 100, "ping, dns, , ssh"},
		{false, true, 100, "ping\r\ndns\r\n\r\nssh"},
		{false, false, 200, "http"},
		{false, false, 300, ""},
		{false, false, BADID, ""},
		{true, false, 7, "ping, http"},
		{true, true, 8, "http\r\n\r\nssh"},
		{true, false, 9, ""},
	};
	for (const Case& c : cases) {
		ref<IConvertor> conv = c.keyIsList ? byMap(c.column) : byDevice(c.column);
		EXPECT_EQ(conv->toText(&c.id), c.text) << c.id;
	}
}

TEST_F(FieldLookup, OutputOnly)
{
	ref<IConvertor> conv = byDevice(false);
	uint32_t value = 100;
	EXPECT_FALSE(conv->isValid("ping"));
	conv->fromText(&value, "ping");
	// The text is not looked up, but the value does not survive either: fromText leaves it unset.
	EXPECT_EQ(value, BADID);
	EXPECT_FALSE(conv->isSet(&value));
	value = 0;
	// BADID is what marks a value as unset; 0 counts as an ordinary id.
	EXPECT_TRUE(conv->isSet(&value));
	conv->unset(&value);
	EXPECT_EQ(value, BADID);
	EXPECT_EQ(conv->describe(), "fast mapper");
}

TEST_F(FieldLookup, OrderIsByText)
{
	// The order is the reverse of the ids: 200 is written "http" and comes before 100, written
	// "ping, dns, , ssh". 300 has no services, and its empty text comes before both.
	ref<IConvertor> conv = byDevice(false);
	uint32_t d100 = 100, d200 = 200, none = 300;
	EXPECT_TRUE(conv->less(&d200, &d100));  // "http" < "ping, ..."
	EXPECT_FALSE(conv->less(&d100, &d200));
	EXPECT_TRUE(conv->less(&none, &d200));
	EXPECT_FALSE(conv->less(&none, &none));
}

TEST_F(FieldLookup, HoldsItsLists)
{
	ref<IConvertor> conv = byDevice(false);
	// One reference is the fixture's and one the convertor's, which keeps both lists alive for as
	// long as it may read them.
	EXPECT_EQ(owner_->refCount(), 2u);
	EXPECT_EQ(candidates_->refCount(), 2u);
	conv.reset();
	EXPECT_EQ(owner_->refCount(), 1u);
	EXPECT_EQ(candidates_->refCount(), 1u);
}

}  // namespace
