// The internal check: it holds in every build, NDEBUG or not, and a failed
// check reports one "BUG" line and stops the process.
#ifndef NDEBUG
#define NDEBUG  // as a release build has it
#endif

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/bedrock/check.h"

namespace {

int checkedTwice(int value)
{
	WDX_ASSERT(value >= 0);
	return value * 2;
}

TEST(Check, APassingCheckLetsTheCodeRun) { EXPECT_EQ(checkedTwice(21), 42); }

TEST(Check, AFailedCheckStopsTheProcessEvenWithNdebug)
{
	// The report goes to standard output; the death test reads standard error.
	EXPECT_DEATH(
		{
			dup2(2, 1);
			checkedTwice(-1);
		},
		"BUG in wardex version .*: ASSERT value >= 0 failed in .*checkedTwice.* at .*check_test.cpp:[0-9]+");
}

}  // namespace
