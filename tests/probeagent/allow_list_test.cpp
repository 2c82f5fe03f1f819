// The agent's allow-list: what reads, what it lets through.
#include <gtest/gtest.h>

#include "probeagent/allow_list.h"

namespace {

using probeagent::AllowList;

// Dereferences the parse result unchecked, so each text passed here must be a valid IPv4 address.
zt::IPv4 v4(const char* text) { return *zt::IPv4::parse(text); }

TEST(AllowListTest, ReadsNetworksAndRefusesBadEntries)
{
	struct Case {
		const char* text;
		const char* normal;  // nullptr: refused
	};
	const Case cases[] = {
		{"127.0.0.0/8,::1", "127.0.0.0/8,::1/128"},
		{" 10.1.2.3 , fe80::/10 ", "10.1.2.3/32,fe80::/10"},
		{"0.0.0.0/0", "0.0.0.0/0"},
		{"", nullptr},
		{"127.0.0.0/8,", nullptr},
		{",::1", nullptr},
		{"127.0.0.0/33", nullptr},
		{"::1/129", nullptr},
		{"127.0.0.0/", nullptr},
		{"127.0.0.0/8x", nullptr},
		{"localhost", nullptr},
		{"10.1", nullptr},
	};
	for (const Case& c : cases) {
		std::string error;
		auto list = AllowList::parse(c.text, &error);
		if (!c.normal) {
			EXPECT_FALSE(list) << c.text;
			EXPECT_NE(error, "") << c.text;
			continue;
		}
		// Must stop the test here, since the next line dereferences the list.
		ASSERT_TRUE(list) << c.text << ": " << error;
		EXPECT_EQ(list->text(), c.normal);
	}
}

TEST(AllowListTest, LetsThroughOnlyAddressesInsideItsNetworks)
{
	std::string error;
	auto list = *AllowList::parse("127.0.0.0/8,192.168.7.0/25,2001:db8::/32", &error);
	struct Case {
		const char* address;
		bool allowed;
	};
	const Case cases[] = {
		{"127.0.0.1", true},     {"127.255.255.254", true}, {"128.0.0.1", false},
		{"192.168.7.127", true}, {"192.168.7.128", false},  {"10.0.0.1", false},
		{"0.0.0.0", false},      {"255.255.255.255", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(list.allows(v4(c.address)), c.allowed) << c.address;
	EXPECT_TRUE(list.allows(*zt::IPv6::parse("2001:db8::5")));
	EXPECT_FALSE(list.allows(*zt::IPv6::parse("2001:db9::5")));
	// An IPv4 network does not let through IPv6 addresses beside its mapped ones.
	EXPECT_FALSE(list.allows(*zt::IPv6::parse("::1")));
}

TEST(AllowListTest, DefaultsToLoopbackOnly)
{
	AllowList list = AllowList::loopback();
	EXPECT_TRUE(list.allows(v4("127.0.0.1")));
	// Loopback means more than the single address 127.0.0.1.
	EXPECT_TRUE(list.allows(v4("127.3.4.5")));
	EXPECT_TRUE(list.allows(*zt::IPv6::parse("::1")));
	EXPECT_FALSE(list.allows(v4("10.0.0.1")));
	EXPECT_FALSE(list.allows(v4("0.0.0.0")));
}

}  // namespace
