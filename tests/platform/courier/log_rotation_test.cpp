// A program's log file stays within its bound: the limit read from the
// environment, and a file that passes it turned into "<file>.1" while the
// log goes on in a new file of the same name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/courier/log_rotation.h"
#include "platform/courier/lstream.h"

namespace {

namespace fs = std::filesystem;

TEST(LogRotation, TheLimitComesFromTheEnvironmentWithinItsFloor)
{
	// The two in-range numbers are taken as they are, and 1000 and 0 are raised to the minimum.
	// Text that isn't wholly a number in range, such as "-5", "4M" or the 23-digit value, gives
	// the default instead of the minimum.
	const struct {
		const char* value;  // nullptr: unset
		uint64_t limit;
	} cases[] = {
		{nullptr, zt::kDefaultLogFileBytes},
		{"", zt::kDefaultLogFileBytes},
		{"10485760", 10485760},
		{"65536", 65536},
		{"1000", zt::kMinLogFileBytes},
		{"0", zt::kMinLogFileBytes},
		{"-5", zt::kDefaultLogFileBytes},
		{"4M", zt::kDefaultLogFileBytes},
		{"99999999999999999999999", zt::kDefaultLogFileBytes},
	};
	for (const auto& c : cases) {
		if (c.value)
			::setenv("WARDEX_LOG_MAX_BYTES", c.value, 1);
		else
			::unsetenv("WARDEX_LOG_MAX_BYTES");
		EXPECT_EQ(zt::logFileLimit(), c.limit) << (c.value ? c.value : "unset");
	}
	::unsetenv("WARDEX_LOG_MAX_BYTES");
}

std::string contents(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

TEST(LogRotation, ALogFilePastItsLimitMovesAsideAndANewOneGoesOn)
{
	fs::path dir = fs::temp_directory_path() / ("wardex-log-rotation-" + std::to_string(::getpid()));
	fs::create_directories(dir);
	fs::path log = dir / "program.log";
	std::FILE* file = std::fopen(log.c_str(), "a");
	ASSERT_NE(file, nullptr);
	::setenv("WARDEX_LOG_MAX_BYTES", std::to_string(zt::kMinLogFileBytes).c_str(), 1);
	// The variable is set just for this call and removed before the first line is logged, so the
	// test relies on the sink taking its limit when it is made.
	zt::setLogSink(zt::logSinkTo(file));
	::unsetenv("WARDEX_LOG_MAX_BYTES");
	const std::string filler(1000, 'x');
	const int lines = 200;  // about three times the limit
	for (int i = 0; i < lines; i++)
		zt::logInfo({}, "line " + std::to_string(i) + " " + filler);
	// The sink writes through file, so it has to be dropped before the fclose below.
	zt::setLogSink({});
	std::fclose(file);

	const uint64_t line = filler.size() + 64;
	ASSERT_TRUE(fs::exists(dir / "program.log.1"));
	EXPECT_FALSE(fs::exists(dir / "program.log.1.1")) << "one older file only";
	EXPECT_LT(fs::file_size(log), zt::kMinLogFileBytes + line);
	// The older file must have reached the limit and overshot it by less than one line, which pins
	// down when the file is turned over.
	EXPECT_GE(fs::file_size(dir / "program.log.1"), zt::kMinLogFileBytes);
	EXPECT_LT(fs::file_size(dir / "program.log.1"), zt::kMinLogFileBytes + line);
	// The newest lines are in the file of the log's name, whole.
	std::string current = contents(log);
	EXPECT_NE(current.find("line " + std::to_string(lines - 1) + " " + filler + "\n"), std::string::npos);
	EXPECT_EQ(contents(dir / "program.log.1").find("line " + std::to_string(lines - 1) + " "), std::string::npos);
	fs::remove_all(dir);
}

TEST(LogRotation, OutputThatIsNoFileIsLeftAlone)
{
	int fds[2];
	ASSERT_EQ(::pipe(fds), 0);
	// The stream takes over fds[1], so the fclose below closes it and just fds[0] is left to close
	// by hand.
	std::FILE* pipeEnd = ::fdopen(fds[1], "w");
	EXPECT_FALSE(zt::rotateFullLogFile(pipeEnd, 1));
	std::fclose(pipeEnd);
	::close(fds[0]);
	std::FILE* unnamed = std::tmpfile();
	std::fputs("some bytes\n", unnamed);
	// Flushing puts the 11 bytes in the file itself, over the limit of 1, so a refusal can't be
	// put down to the file being too small.
	std::fflush(unnamed);
	EXPECT_FALSE(zt::rotateFullLogFile(unnamed, 1)) << "a file without a name has nowhere to go";
	std::fclose(unnamed);
}

}  // namespace
