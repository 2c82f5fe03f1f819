// The target allow-list: which texts read and to what, the reason a text is
// refused, and which addresses a list lets through.
#include <gtest/gtest.h>

#include <string>

#include "platform/kitbag/allow_list.h"

namespace {

using zt::AllowList;

bool allows(const AllowList& list, const std::string& address)
{
	if (auto v4 = zt::IPv4::parse(address))
		return list.allows(*v4);
	// Dereferenced unchecked: the address must be valid in one of the two forms.
	return list.allows(*zt::IPv6::parse(address));
}

TEST(AllowList, ReadsNetworksAndRefusesBadEntriesWithTheReason)
{
	struct Case {
		const char* text;
		const char* result;  // the text form, or the refusal when refused
		bool accepted;
	};
	// An entry without a prefix length stands for one address and is printed with /32 or /128.
	// Spaces around entries are dropped, and empty entries are refused, so a comma at either end
	// makes the whole list fail, as the empty text does.
	const Case cases[] = {
		{"127.0.0.0/8,::1", "127.0.0.0/8,::1/128", true},
		{"127.0.0.1, ::1", "127.0.0.1/32,::1/128", true},
		{" 10.1.2.3 , fe80::/10 ", "10.1.2.3/32,fe80::/10", true},
		{"10.200.0.0/16,192.0.2.7,fd00::/8", "10.200.0.0/16,192.0.2.7/32,fd00::/8", true},
		{"0.0.0.0/0", "0.0.0.0/0", true},
		{"", "bad address '' in the allow-list", false},
		{"127.0.0.0/8,", "bad address '' in the allow-list", false},
		{",::1", "bad address '' in the allow-list", false},
		{"localhost", "bad address 'localhost' in the allow-list", false},
		{"10.1", "bad address '10.1' in the allow-list", false},
		{"10.0.0/8", "bad address '10.0.0/8' in the allow-list", false},
		{"127.0.0.0/33", "bad prefix length in '127.0.0.0/33' in the allow-list", false},
		{"::1/129", "bad prefix length in '::1/129' in the allow-list", false},
		{"127.0.0.0/", "bad prefix length in '127.0.0.0/' in the allow-list", false},
		{"127.0.0.0/8x", "bad prefix length in '127.0.0.0/8x' in the allow-list", false},
		{"127.0.0.0/-1", "bad prefix length in '127.0.0.0/-1' in the allow-list", false},
	};
	for (const Case& c : cases) {
		std::string error;
		auto list = AllowList::parse(c.text, &error);
		// This has to stop the test on a mismatch, since the next line dereferences the list in
		// rows marked as accepted.
		ASSERT_EQ(list.has_value(), c.accepted) << c.text << ": " << error;
		EXPECT_EQ(c.accepted ? list->text() : error, c.result) << c.text;
	}
}

TEST(AllowList, LetsThroughOnlyAddressesInsideItsNetworks)
{
	struct Case {
		const char* list;  // nullptr: the default list
		const char* address;
		bool allowed;
	};
	const Case cases[] = {
		{nullptr, "127.0.0.1", true},
		{nullptr, "127.255.255.254", true},
		{nullptr, "::1", true},
		{nullptr, "::ffff:127.0.0.1", true},
		{nullptr, "128.0.0.1", false},
		{nullptr, "10.0.0.1", false},
		{nullptr, "0.0.0.0", false},
		{nullptr, "::2", false},
		{nullptr, "fe80::1", false},
		{"127.0.0.0/8,192.168.7.0/25,2001:db8::/32", "192.168.7.127", true},
		{"127.0.0.0/8,192.168.7.0/25,2001:db8::/32", "192.168.7.128", false},
		{"127.0.0.0/8,192.168.7.0/25,2001:db8::/32", "255.255.255.255", false},
		{"127.0.0.0/8,192.168.7.0/25,2001:db8::/32", "2001:db8::5", true},
		{"127.0.0.0/8,192.168.7.0/25,2001:db8::/32", "2001:db9::5", false},
		// An IPv4 network lets through no IPv6 address beside its mapped ones.
		{"127.0.0.0/8", "::1", false},
		{"10.200.0.0/16,192.0.2.7,fd00::/8", "10.201.0.1", false},
		{"10.200.0.0/16,192.0.2.7,fd00::/8", "192.0.2.8", false},
		{"10.200.0.0/16,192.0.2.7,fd00::/8", "fd12::5", true},
		// A list given replaces the default one.
		{"10.200.0.0/16,192.0.2.7,fd00::/8", "127.0.0.1", false},
	};
	for (const Case& c : cases) {
		std::string error;
		// Both branches end up as an optional: the default list is wrapped in one, so the same
		// assertion and call below serve both kinds of row.
		auto list = c.list ? AllowList::parse(c.list, &error) : AllowList();
		ASSERT_TRUE(list) << c.list << ": " << error;
		EXPECT_EQ(allows(*list, c.address), c.allowed) << (c.list ? c.list : "default") << " " << c.address;
	}
}

TEST(AllowList, RefusalNamesTheTargetAndTheList)
{
	// The networks are spelled as in the printed form of a list, so ::1 shows up as ::1/128.
	EXPECT_EQ(AllowList().refusal("10.0.0.1"),
		"target 10.0.0.1 is not in the allowed networks (127.0.0.0/8,::1/128); widen them with --allow");
}

}  // namespace
