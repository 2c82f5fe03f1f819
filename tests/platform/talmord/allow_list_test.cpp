// talmord's target allow-list: loopback by default, networks of both families
// from the command line, and malformed lists refused whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/talmord/allow_list.h"

namespace {

using talmord::AllowList;

// Tries IPv4 first and dereferences the IPv6 result without a check, so a test's address must
// parse as one of the two.
bool allows(const AllowList& list, const std::string& address)
{
	if (auto v4 = zt::IPv4::parse(address))
		return list.allows(*v4);
	return list.allows(*zt::IPv6::parse(address));
}

TEST(AllowList, DefaultIsLoopbackOnly)
{
	AllowList list;
	struct Case {
		const char* address;
		bool allowed;
	};
	const Case cases[] = {
		{"127.0.0.1", true}, {"127.255.255.254", true}, {"::1", true}, {"::ffff:127.0.0.1", true},
		{"128.0.0.1", false}, {"10.0.0.1", false}, {"::2", false}, {"192.168.88.1", false}, {"fe80::1", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(allows(list, c.address), c.allowed) << c.address;
}

TEST(AllowList, NetworksFromTheCommandLineReplaceTheDefault)
{
	AllowList list;
	std::string error;
	ASSERT_TRUE(list.parse("10.200.0.0/16,192.0.2.7,fd00::/8", &error)) << error;
	struct Case {
		const char* address;
		bool allowed;
	};
	const Case cases[] = {
		{"10.200.1.2", true}, {"10.201.0.1", false}, {"192.0.2.7", true}, {"192.0.2.8", false},
		{"fd12::5", true}, {"fe00::1", false}, {"127.0.0.1", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(allows(list, c.address), c.allowed) << c.address;
}

TEST(AllowList, MalformedListsAreRefusedWhole)
{
	for (const char* text : {"", "10.0.0.0/33", "10.0.0/8", "::1/129", "10.0.0.0/", "10.0.0.0/8,", "host.example", "1.2.3.4/8x"}) {
		AllowList list;
		std::string error;
		EXPECT_FALSE(list.parse(text, &error)) << text;
		EXPECT_FALSE(error.empty()) << text;
		EXPECT_TRUE(allows(list, "127.0.0.1")) << "the list stays as it was: " << text;
	}
}

TEST(AllowList, RefusalNamesTheTarget)
{
	EXPECT_EQ(AllowList::refusal("10.0.0.1"), "target 10.0.0.1 is not on talmord's allow-list");
}

}  // namespace
