// The order of OID keys in the maps keyed by them: numeric component by
// component, a proper prefix first, equal keys not less than each other.
#include <gtest/gtest.h>

#include <map>

#include "base/convert/oid.h"

namespace {

struct OrderCase {
	const char* a;
	const char* b;
	bool less;
};

const OrderCase kCases[] = {
	{"1.3.6.1", "1.3.6.1.2", true},
	{"1.3.6.1.2", "1.3.6.1", false},
	{"1.3.6.1.10", "1.3.6.1.9", false},
	{"1.3.6.1.9", "1.3.6.1.10", true},
	{"1.3.6.1", "1.3.6.1", false},
	{"", "0", true},
	{"4294967295", "1.2", false},
};

TEST(OidKeyOrder, ComponentsAsNumbersPrefixFirst)
{
	for (const OrderCase& c : kCases) {
		OidKey a = OidKey::parse(c.a), b = OidKey::parse(c.b);
		EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
	}
	EXPECT_EQ(OidKey::kind & 7, 7u);  // every key shares the compared mask bits
}

TEST(OidKeyOrder, MapWalksInOrder)
{
	std::map<OidKey, int> keys;
	for (const char* text : {"1.3.6.1.10", "1.3.6.1.9", "1.3.6.1", "1.3.6.1.9.1", "1.3.6.2"})
		keys[OidKey::parse(text)] = 0;
	std::vector<std::string> order;
	for (auto& entry : keys)
		order.push_back(entry.first.text());
	EXPECT_EQ(order, (std::vector<std::string>{"1.3.6.1", "1.3.6.1.9", "1.3.6.1.9.1", "1.3.6.1.10", "1.3.6.2"}));
}

}  // namespace
