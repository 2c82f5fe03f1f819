// Numbers of the expression language read and print the same under a
// process locale whose decimal separator is a comma. The locale is built by
// localedef into a folder of the test's own.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/calc/c_numbers.h"
#include "server/calc/calc_value.h"

namespace {

class CommaLocale : public ::testing::Test {
protected:
	void SetUp() override
	{
		char name[] = "/tmp/calc_locale.XXXXXX";
		ASSERT_NE(mkdtemp(name), nullptr);
		dir_ = name;
		std::string build = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
		if (std::system(build.c_str()) != 0)
			GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
		setenv("LOCPATH", dir_.c_str(), 1);
		if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
			GTEST_SKIP() << "the built locale does not load";
	}
	void TearDown() override
	{
		std::setlocale(LC_ALL, "C");
		unsetenv("LOCPATH");
		std::system(("rm -rf " + dir_).c_str());
	}

private:
	std::string dir_;
};

TEST_F(CommaLocale, NumbersKeepTheirPoint)
{
	char plain[16];
	std::snprintf(plain, sizeof plain, "%.1f", 0.5);
	ASSERT_EQ(std::string(plain), "0,5");  // the locale is in force

	EXPECT_EQ(cNumberText(0.5), "0.5");
	EXPECT_EQ(readCNumber("2.25"), 2.25);
	EXPECT_EQ(readCNumber("2,25"), 2);
	EXPECT_EQ(CalcValue::ofText(" 7.5kg").toNumber(), 7.5);
	EXPECT_EQ(CalcValue::ofNumber(1.0 / 3).toText(), "0.3333333333");
}

}  // namespace
