// The selection convertor over an enumeration and over a live list whose
// entries come, go and are renamed; its choice list and change signal.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/convert/selection_convertor.h"
#include "base/enum/enums.h"
#include "base/object/registry.h"
#include "tests/base/convert/convertor_test_support.h"

namespace {

using namespace wardex::test;

constexpr uint32_t kAdded = 0, kChanged = 1, kRemoved = 2, kCleared = 3;

// A small live object list, like a map: entries by id, listeners told of
// every event. A listener whose holder let go of its record is dropped.
class LiveList : public IdObjectList {
public:
	size_t listeners()
	{
		std::erase_if(records_, [](const ref<ListenerRecord>& r) { return r->refCount() == 1; });
		return records_.size();
	}

	BaseObject* add(uint32_t id, const std::string& name)
	{
		objects_[id] = new BaseObject(id, name);
		fire(kAdded, objects_[id].get());
		return objects_[id].get();
	}
	void rename(uint32_t id, const std::string& name)
	{
		objects_[id]->name = name;
		fire(kChanged, objects_[id].get());
	}
	// A change of some field other than the name.
	void touch(uint32_t id) { fire(kChanged, objects_[id].get()); }
	void remove(uint32_t id)
	{
		ref<BaseObject> gone = objects_[id];
		objects_.erase(id);
		fire(kRemoved, gone.get());
	}
	void clear()
	{
		objects_.clear();
		fire(kCleared, nullptr);
	}
	void fire(uint32_t event, BaseObject* object)
	{
		listeners();
		for (auto records = records_; auto& r : records)
			r->callback(event, object);
	}
};

// Counts the emissions of a change signal and keeps their arguments.
struct SignalCounter {
	explicit SignalCounter(IConvertor* c) : subscription(c->choices(), [this](uint64_t a) { seen.push_back(a); }) {}
	std::vector<uint64_t> seen;
	Subscription subscription;
};

class SelectionOverEnum : public ::testing::Test {
protected:
	ObjectBase registry_;
	ref<IConvertor> status_{newSelectionConvertor(enumeration(EnumId::ServiceStatusEnum))};
};

TEST_F(SelectionOverEnum, ValueToText)
{
	const std::pair<uint32_t, const char*> cases[] = {
		{0, "unknown"},
		{2, "down"},
		{4, "unstable"},
		{5, ""},
		{BADID, ""},
	};
	for (const auto& [value, text] : cases)
		EXPECT_EQ(status_->toText(&value), text) << value;
}

TEST_F(SelectionOverEnum, TextToValue)
{
	struct Case {
		const char* text;
		bool valid;
		uint32_t read;
	} cases[] = {
		{"down", true, 2},
		{"2", true, 2},
		{"partially down", false, BADID},  // another enumeration's text
		{"Down", false, BADID},            // names match case and all
		{"down ", false, BADID},
		{" 3", true, 3},  // numbers read as "%u" reads them
		{"3abc", true, 3},
		{"+1", true, 1},
		{"9", false, 9},  // a number outside the list is kept
		{"-1", false, BADID},
		{"99999999999", false, BADID},
		{"", false, BADID},
		{"x", false, BADID},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(status_->isValid(c.text), c.valid) << c.text;
		uint32_t value = 77;
		status_->fromText(&value, c.text);
		EXPECT_EQ(value, c.read) << c.text;
	}
}

TEST_F(SelectionOverEnum, SetUnsetDescribe)
{
	uint32_t value = 0;
	EXPECT_TRUE(status_->isSet(&value));  // 0 is "unknown", an entry
	value = 5;
	EXPECT_FALSE(status_->isSet(&value));
	status_->unset(&value);
	EXPECT_EQ(value, 0u);
	EXPECT_EQ(status_->describe(), "selection");

	// Where 0 has no entry, unsetting leaves a value that is not set.
	ref<IConvertor> compare = newSelectionConvertor(enumeration(EnumId::CompareMethodEnum));
	compare->unset(&value);
	EXPECT_EQ(value, 0u);
	EXPECT_FALSE(compare->isSet(&value));
	EXPECT_EQ(compare->toText(&value), "");
}

TEST_F(SelectionOverEnum, OrderIsByName)
{
	struct Case {
		uint32_t a, b;
		bool less;
	} cases[] = {
		{3, 2, true},  // "acked" < "down"
		{2, 3, false},
		{1, 4, false},  // "up" > "unstable"
		{9, 0, true},   // no entry: the empty name sorts first
		{9, 8, false},
		{2, 2, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(status_->less(&c.a, &c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(SelectionOverEnum, SnmpVersionNoneByNameAndNumber)
{
	ref<IConvertor> version = newSelectionConvertor(enumeration(EnumId::SnmpVersionEnum));
	uint32_t value = 0;
	version->fromText(&value, "none");
	EXPECT_EQ(value, BADID);
	EXPECT_EQ(version->toText(&value), "none");
	EXPECT_TRUE(version->isSet(&value));
	// "2c" is a name before it is the number 2.
	version->fromText(&value, "2c");
	EXPECT_EQ(value, 1u);
	EXPECT_TRUE(version->isValid("4294967295"));
	EXPECT_FALSE(version->isValid("2"));
}

TEST_F(SelectionOverEnum, ChoiceListAnswersTheListInterface)
{
	PlainObjectList* source = enumeration(EnumId::ServiceStatusEnum);
	PlainObjectList* choices = choiceListOf(status_.get());
	ASSERT_NE(choices, nullptr);
	EXPECT_NE(choices, source);
	EXPECT_EQ(status_->queryInterface(IID_OBJECT_LIST + 1), nullptr);
	EXPECT_EQ(choices->queryInterface(IID_OBJECT_LIST), choices);
	EXPECT_EQ(choices->find(3), source->find(3));
	EXPECT_EQ(choices->next(nullptr), source->find(0));
	EXPECT_EQ(choices->next(source->find(4)), nullptr);
	EXPECT_EQ(choices->count(), source->count());
	EXPECT_EQ(choices->nameOf(source->find(1)), "up");
}

TEST_F(SelectionOverEnum, EnumerationTextsNeverSignal)
{
	SignalCounter counter(status_.get());
	EXPECT_NE(status_->choices(), ChangeSignal::inert());
	EXPECT_TRUE(counter.seen.empty());
}

class SelectionOverLiveList : public ::testing::Test {
protected:
	void SetUp() override
	{
		list_->add(10, "core");
		list_->add(20, "edge");
		conv_ = newSelectionConvertor(list_.get());
	}
	ref<LiveList> list_{new LiveList};
	ref<IConvertor> conv_;
};

TEST_F(SelectionOverLiveList, TextsFollowTheList)
{
	uint32_t value = 20;
	EXPECT_EQ(conv_->toText(&value), "edge");
	list_->rename(20, "border");
	EXPECT_EQ(conv_->toText(&value), "border");
	EXPECT_FALSE(conv_->isValid("edge"));
	EXPECT_TRUE(conv_->isValid("border"));
	list_->remove(20);
	EXPECT_EQ(conv_->toText(&value), "");
	EXPECT_FALSE(conv_->isSet(&value));
	list_->add(30, "new");
	conv_->fromText(&value, "new");
	EXPECT_EQ(value, 30u);
}

TEST_F(SelectionOverLiveList, FirstNameInListOrderWinsAndNamesBeatNumbers)
{
	list_->add(5, "dup");
	list_->add(3, "dup");
	list_->add(1, "20");
	uint32_t value = 0;
	conv_->fromText(&value, "dup");
	EXPECT_EQ(value, 3u);
	conv_->fromText(&value, "20");
	EXPECT_EQ(value, 1u);
	conv_->fromText(&value, "10");
	EXPECT_EQ(value, 10u);
}

// Renaming emits once; a change that leaves the name as it was emits only
// the first time (the choice list has not seen that entry's name before).
TEST_F(SelectionOverLiveList, OnlyNameChangesReachTheSignal)
{
	SignalCounter counter(conv_.get());
	struct Step {
		const char* what;
		std::function<void(LiveList&)> act;
		std::vector<uint64_t> emitted;  // all emissions so far
	} steps[] = {
		{"first change of an entry", [](LiveList& l) { l.touch(10); }, {kChanged}},
		{"same name again", [](LiveList& l) { l.touch(10); }, {kChanged}},
		{"rename", [](LiveList& l) { l.rename(10, "hub"); }, {kChanged, kChanged}},
		{"same name after rename", [](LiveList& l) { l.touch(10); }, {kChanged, kChanged}},
		{"rename to the same name", [](LiveList& l) { l.rename(10, "hub"); }, {kChanged, kChanged}},
		{"added", [](LiveList& l) { l.add(40, "x"); }, {kChanged, kChanged, kAdded}},
		{"added entry touched", [](LiveList& l) { l.touch(40); }, {kChanged, kChanged, kAdded}},
		{"removed", [](LiveList& l) { l.remove(40); }, {kChanged, kChanged, kAdded, kRemoved}},
		{"cleared", [](LiveList& l) { l.clear(); }, {kChanged, kChanged, kAdded, kRemoved, kCleared}},
		{"other event", [](LiveList& l) { l.fire(7, nullptr); }, {kChanged, kChanged, kAdded, kRemoved, kCleared, 7}},
	};
	for (Step& s : steps) {
		s.act(*list_);
		EXPECT_EQ(counter.seen, s.emitted) << s.what;
	}
}

TEST_F(SelectionOverLiveList, AddedEntriesAreCachedAndClearingForgetsThem)
{
	list_->touch(10);
	list_->remove(10);
	list_->add(10, "core");
	SignalCounter counter(conv_.get());
	list_->touch(10);  // cached on "added": no change
	EXPECT_TRUE(counter.seen.empty());
	list_->clear();
	list_->add(11, "a");
	list_->touch(11);
	EXPECT_EQ(counter.seen, (std::vector<uint64_t>{kCleared, kAdded}));
}

TEST_F(SelectionOverLiveList, ChoiceListForwardsEventsToItsListeners)
{
	PlainObjectList* choices = choiceListOf(conv_.get());
	std::vector<std::pair<uint32_t, BaseObject*>> heard;
	ref<ListenerRecord> record = choices->addListener([&](uint32_t e, BaseObject* o) { heard.emplace_back(e, o); });
	ASSERT_TRUE(record);
	EXPECT_FALSE(choices->addListener(nullptr));
	list_->rename(20, "x");
	EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, BaseObject*>>{{kChanged, list_->find(20)}}));
	record.reset();
	list_->rename(20, "y");
	EXPECT_EQ(heard.size(), 1u);
}

// A listener may drop its own record or another one while it is called.
TEST_F(SelectionOverLiveList, ListenersDroppedDuringTheWalk)
{
	PlainObjectList* choices = choiceListOf(conv_.get());
	std::vector<std::string> calls;
	ref<ListenerRecord> a, b, c;
	a = choices->addListener([&](uint32_t, BaseObject*) {
		calls.push_back("a");
		a.reset();  // itself
		c.reset();  // one not yet called
	});
	b = choices->addListener([&](uint32_t, BaseObject*) { calls.push_back("b"); });
	c = choices->addListener([&](uint32_t, BaseObject*) { calls.push_back("c"); });
	list_->rename(10, "one");
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
	list_->rename(10, "two");
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(SelectionOverLiveList, ListenerRecordMayOutliveTheConvertor)
{
	ref<ListenerRecord> record = choiceListOf(conv_.get())->addListener([](uint32_t, BaseObject*) {});
	conv_.reset();
	EXPECT_EQ(list_->listeners(), 0u);
	list_->rename(10, "after");  // nobody left to tell
	record.reset();
}

TEST_F(SelectionOverLiveList, ReleasingTheConvertorLetsGoOfTheList)
{
	EXPECT_EQ(list_->refCount(), 2u);  // ours and the choice list's
	EXPECT_EQ(list_->listeners(), 1u);
	ref<ChangeSignal> signal = conv_->choices();
	conv_.reset();
	EXPECT_EQ(list_->refCount(), 1u);
	EXPECT_EQ(list_->listeners(), 0u);
	EXPECT_EQ(signal->refCount(), 1u);
}

// A subscriber may drop the last reference to the convertor while it is told.
TEST_F(SelectionOverLiveList, ConvertorReleasedFromItsOwnSignal)
{
	int told = 0;
	Subscription subscription(conv_->choices(), [&](uint64_t) {
		told++;
		conv_.reset();
	});
	list_->rename(10, "gone");
	EXPECT_EQ(told, 1);
	EXPECT_FALSE(conv_);
	EXPECT_EQ(list_->listeners(), 0u);
	list_->rename(10, "again");
	EXPECT_EQ(told, 1);
}

}  // namespace
