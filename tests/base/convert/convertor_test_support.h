// Helpers shared by the convertor tests: tables of texts read and written
// through a convertor, dotted quads read by the C library, and a live object
// list by id for the convertors that choose from one. Not a test itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/convertor.h"
#include "base/object/values.h"

namespace wardex::test {

// 2020-01-02 03:04:05 UTC: a time the time convertors' tests read and write.
inline constexpr uint32_t kJan2020 = 1577934245;

// One text as a user may type it: whether it is accepted, and the value that
// fromText leaves when it starts from the test's value.
template <class T>
struct ReadCase {
	std::string text;
	bool valid;
	T after;
};

template <class T>
void expectReads(IConvertor& c, const std::vector<ReadCase<T>>& cases, const T& before)
{
	for (const auto& rc : cases) {
		SCOPED_TRACE("text \"" + rc.text + "\"");
		EXPECT_EQ(c.isValid(rc.text), rc.valid);
		T v = before;
		c.fromText(&v, rc.text);
		EXPECT_EQ(v, rc.after);
	}
}

// A value and the text the convertor writes for it.
template <class T>
struct WriteCase {
	T value;
	std::string text;
};

template <class T>
void expectWrites(IConvertor& c, const std::vector<WriteCase<T>>& cases)
{
	for (const auto& wc : cases)
		EXPECT_EQ(c.toText(&wc.value), wc.text) << "value " << ::testing::PrintToString(wc.value);
}

// A dotted quad in network order, read by the C library rather than by the
// parser under test.
uint32_t ip(const char* dotted);
// Two dotted quads: a range, or a network and its mask.
IpRange ipPair(const char* a, const char* b);

// The choice list a convertor offers (its IID_OBJECT_LIST), null for none.
PlainObjectList* choiceListOf(IConvertor* c);

// A live object list as a map keeps one: objects by id, walked in id order,
// and the listener records it has handed out. Subclasses fill it and decide
// when to tell the listeners.
class IdObjectList : public PlainObjectList {
public:
	BaseObject* find(uint32_t id) const override;
	BaseObject* next(const BaseObject* e) const override;
	ref<ListenerRecord> addListener(ListenerRecord::Callback cb) override;

protected:
	std::map<uint32_t, ref<BaseObject>> objects_;
	std::vector<ref<ListenerRecord>> records_;
};

}  // namespace wardex::test
