// The --allow option of the two programs that send to targets: talmord and
// probeagent take the same texts and refuse the same ones with the same reason.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/wire/probe_agent_wire.h"
#include "tests/support/support.h"

namespace {

using namespace wardex::test;

struct Program {
	const char* name;
	const char* path;
	uint32_t servedNumber;  // the number it serves once it runs
};

const Program kPrograms[] = {{"talmord", TALMORD_BIN, 20},
	{"probeagent", PROBEAGENT_BIN, probeagent::SERVICE_PROBE_AGENT}};

struct AllowCase {
	const char* text;
	const char* refusal;  // nullptr: the program takes the list and serves
};

const AllowCase kCases[] = {
	{"127.0.0.1, ::1", nullptr},
	{"127.0.0.0/8,::1", nullptr},
	{" 10.200.0.0/16 , fd00::/8 ", nullptr},
	{"", "bad address '' in the allow-list"},
	{"127.0.0.0/8,", "bad address '' in the allow-list"},
	{"10.0.0/8", "bad address '10.0.0/8' in the allow-list"},
	{"::1/129", "bad prefix length in '::1/129' in the allow-list"},
	{"127.0.0.0/8x", "bad prefix length in '127.0.0.0/8x' in the allow-list"},
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }
void PrintTo(const AllowCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class AllowOption : public BusFixture, public ::testing::WithParamInterface<std::tuple<Program, AllowCase>> {};

TEST_P(AllowOption, TakesOrRefusesTheListAsTheOtherProgramDoes)
{
	auto [program, c] = GetParam();
	if (!c.refusal) {
		Process* started = startProgram(program.path, {"--allow", c.text}, program.servedNumber);
		ASSERT_NE(started, nullptr) << c.text;
		EXPECT_EQ(started->stop(), 0) << started->takeReport();
		return;
	}
	Process refused(program.path, {"--allow", c.text}, root().path());
	ASSERT_TRUE(refused.wait(kStartWait)) << refused.takeReport();
	EXPECT_EQ(refused.exitStatus(), 2) << refused.takeReport();
	EXPECT_NE(refused.log().find(c.refusal), std::string::npos) << refused.takeReport();
}

// Named by program and case number: "probeagent_0" takes "127.0.0.1, ::1".
std::string caseName(const ::testing::TestParamInfo<AllowOption::ParamType>& info)
{
	return std::string(std::get<0>(info.param).name) + "_" + std::to_string(info.index % std::size(kCases));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, AllowOption,
	::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kCases)), caseName);

}  // namespace
