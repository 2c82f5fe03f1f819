// The kid-control stand-in's file of scripted answers.
#include <gtest/gtest.h>

#include <string>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/talmord/kid_control_service.h"

namespace {

using namespace talmord;

// Checks how one line of the scripted answers file becomes the reply message for a client's
// address. The lookup takes the first line for that address, turns its tab-separated items into
// message fields and adds the uptime to relative times. Where no usable line exists the reply is
// an error message instead.
constexpr int32_t kAnswerUptime = 500;

zt::IPv6 client(const char* text)
{
	if (auto v4 = zt::IPv4::parse(text))
		return zt::IPv6::mapped(*v4);
	return *zt::IPv6::parse(text);
}

TEST(KidAnswers, ReadsTheLineOfTheClient)
{
	const std::string file = "# scripted devices\n"
							 "127.0.0.2\tname=Kim\tflags=paused,blocked\tpause-left=90\tleft=3600\n"
							 "127.0.0.3\tname=Tab\\there\tflags=limited\n"
							 "::1\tname=Six\n"
							 "127.0.0.4\terror=0xfe0006\n"
							 "127.0.0.5\terror=16646149\n"
							 "127.0.0.6\tname=Odd\tcolour=blue\tleft=soon\n"
							 "127.0.0.2\tname=Second line loses\n";

	zt::message kim = kidControlAnswer(file, client("127.0.0.2"), kAnswerUptime);
	EXPECT_EQ(zt::getError(kim), 0u);
	EXPECT_EQ(kim.get<std::string>(zt::OBJ_NAME), "Kim");
	EXPECT_TRUE(kim.get<bool>(kKidPaused));
	EXPECT_TRUE(kim.get<bool>(kKidBlocked));
	EXPECT_FALSE(kim.get<bool>(kKidLimited));
	// The file holds seconds from now and the message an end time: 500 + 90 = 590.
	EXPECT_EQ(kim.get<uint32_t>(kKidPauseEnd), uint32_t(kAnswerUptime + 90));
	EXPECT_EQ(kim.get<uint32_t>(kKidTimeLeft), uint32_t(kAnswerUptime + 3600));

	zt::message tab = kidControlAnswer(file, client("::ffff:127.0.0.3"), kAnswerUptime);
	EXPECT_EQ(tab.get<std::string>(zt::OBJ_NAME), "Tab\there");
	EXPECT_TRUE(tab.get<bool>(kKidLimited));
	EXPECT_FALSE(tab.has(kKidTimeLeft));

	EXPECT_EQ(kidControlAnswer(file, client("::1"), kAnswerUptime).get<std::string>(zt::OBJ_NAME), "Six");
	EXPECT_EQ(zt::getError(kidControlAnswer(file, client("127.0.0.4"), kAnswerUptime)), 0xfe0006u);
	// Codes may be decimal too: 16646149 is 0xfe0005.
	EXPECT_EQ(zt::getError(kidControlAnswer(file, client("127.0.0.5"), kAnswerUptime)), 0xfe0005u);

	// A line with an item that does not read is refused whole.
	EXPECT_EQ(zt::getError(kidControlAnswer(file, client("127.0.0.6"), kAnswerUptime)), kKidErrUnknownAddress);

	EXPECT_EQ(zt::getError(kidControlAnswer(file, client("127.0.0.9"), kAnswerUptime)), kKidErrUnknownAddress);
	EXPECT_EQ(zt::getError(kidControlAnswer("", client("127.0.0.2"), kAnswerUptime)), kKidErrUnknownAddress);
}

}  // namespace
