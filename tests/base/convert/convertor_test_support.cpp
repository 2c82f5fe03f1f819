/*
 * Turns dotted quads into network-order integers through inet_pton, and serves objects out of a
 * map keyed by id, so that a walk with next() runs by rising id.
 */
#include "tests/base/convert/convertor_test_support.h"

#include <arpa/inet.h>

namespace wardex::test {

uint32_t ip(const char* dotted)
{
	in_addr a{};
	EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
	return a.s_addr;
}

IpRange ipPair(const char* a, const char* b) { return IpRange{ip(a), ip(b)}; }

PlainObjectList* choiceListOf(IConvertor* c)
{
	return static_cast<PlainObjectList*>(c->queryInterface(IID_OBJECT_LIST));
}

BaseObject* IdObjectList::find(uint32_t id) const
{
	auto it = objects_.find(id);
	return it == objects_.end() ? nullptr : it->second.get();
}

BaseObject* IdObjectList::next(const BaseObject* e) const
{
	// The search goes by id, not by position: with ids 1, 4 and 9, an e of id 4 yields 9, even if
	// 4 has left the map.
	auto it = e ? objects_.upper_bound(e->id) : objects_.begin();
	return it == objects_.end() ? nullptr : it->second.get();
}

ref<ListenerRecord> IdObjectList::addListener(ListenerRecord::Callback cb)
{
	ref<ListenerRecord> r(new ListenerRecord(std::move(cb)));
	records_.push_back(r);
	return r;
}

}  // namespace wardex::test
