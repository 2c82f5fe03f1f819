// The convertor each field type code gets by default.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/convert/factories.h"
#include "base/object/values.h"

namespace {

// A code is known here by the text its convertor gives of itself, so codes that share a text, such
// as PROP_OBJECT and PROP_OBJECT_LIST, are not told apart. The -1 in the ranges is a maximum with
// all bits set, printed as a signed number.
TEST(DefaultConvertor, DescribeTextsByTypeCode)
{
	struct Case {
		uint32_t code;
		std::string describe;
	};
	std::vector<Case> cases = {
		{PROP_BOOL, "boolean"},
		{PROP_U32, "decimal number in range [0;-1]"},
		{PROP_U64, "number"},
		{PROP_STRING, "text with number of symbols in range [0;-1]"},
		{PROP_RAW, "raw"},
		// A list describes itself as its element does.
		{PROP_U32_LIST, "decimal number in range [0;-1]"},
		{PROP_U64_LIST, "number"},
		{PROP_STRING_LIST, "text with number of symbols in range [0;-1]"},
		{PROP_ID, "id"},
		{PROP_COLOR, "color hex data"},
		{PROP_DATE, "date"},
		{PROP_OBJECT, "convertor"},
		{PROP_OBJECT_LIST, "convertor"},
	};
	for (const auto& k : cases) {
		ref<IConvertor> c(defaultConvertor(k.code));
		// An ASSERT, because the next line calls through the pointer.
		ASSERT_TRUE(c) << k.code;
		EXPECT_EQ(c->describe(), k.describe) << k.code;
	}
}

TEST(DefaultConvertor, AddressCodesAndNone)
{
	for (uint32_t code : {PROP_IP, PROP_IP_RANGE, PROP_IP_LIST, PROP_IP6}) {
		ref<IConvertor> c(defaultConvertor(code));
		EXPECT_TRUE(c) << code;
	}
	EXPECT_EQ(defaultConvertor(PROP_NONE), nullptr);
	// A code without a convertor gives null, not a fallback, so a caller has to test the result.
	EXPECT_EQ(defaultConvertor(1002), nullptr);
}

TEST(DefaultConvertor, EachCallMakesAFreshUnheldConvertor)
{
	// Raw pointers, because a ref would raise the count before it is read below. Both objects are
	// alive at once, so different addresses prove two convertors.
	IConvertor* a = defaultConvertor(PROP_U32);
	IConvertor* b = defaultConvertor(PROP_U32);
	EXPECT_NE(a, b);
	EXPECT_EQ(a->refCount(), 0u);
	// The count starts at 0: these refs are the first owners and release both objects when the
	// test ends.
	ref<IConvertor> holdA(a), holdB(b);
}

TEST(DefaultConvertor, TextsOfTheValueStorage)
{
	ref<IConvertor> boolean(defaultConvertor(PROP_BOOL));
	bool yes = true, no = false;
	EXPECT_EQ(boolean->toText(&yes), "yes");
	EXPECT_EQ(boolean->toText(&no), "no");

	ref<IConvertor> numbers(defaultConvertor(PROP_U32_LIST));
	std::vector<uint32_t> list = {1, 2, 3};
	EXPECT_EQ(numbers->toText(&list), "1, 2, 3");

	ref<IConvertor> wide(defaultConvertor(PROP_U64_LIST));
	std::vector<uint64_t> wideList = {1, 18446744073709551615ull};
	EXPECT_EQ(wide->toText(&wideList), "1, 18446744073709551615");

	ref<IConvertor> texts(defaultConvertor(PROP_STRING_LIST));
	std::vector<std::string> textList = {"a", "b"};
	EXPECT_EQ(texts->toText(&textList), "a, b");

	ref<IConvertor> addresses(defaultConvertor(PROP_IP_LIST));
	// Addresses are stored in network byte order, hence htonl: 0x0a000001 is 10.0.0.1.
	std::vector<uint32_t> addressList = {htonl(0x0a000001), htonl(0x0a000002)};
	EXPECT_EQ(addresses->toText(&addressList), "10.0.0.1, 10.0.0.2");

	ref<IConvertor> date(defaultConvertor(PROP_DATE));
	// 1577836800 is the start of 2020 in UTC. The 97445 seconds above it are one day and 03:04:05,
	// so the expected text is UTC time.
	uint32_t when = 1577934245;
	EXPECT_EQ(date->toText(&when), "Jan/02/2020 03:04:05");
}

}  // namespace
