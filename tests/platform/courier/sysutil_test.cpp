// Process helpers: error texts, file writes, override look-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/courier/sysutil.h"

namespace {

namespace fs = std::filesystem;

// Gives "" for a file that cannot be opened as well as for an empty one, so a test of emptiness
// needs another check. Binary mode keeps each byte as written.
std::string readAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// A fresh directory below the build's test area, removed afterwards.
class SysutilTest : public ::testing::Test {
protected:
	SysutilTest()
	{
		// The process id keeps test processes running side by side apart; clearing first drops
		// what an earlier process of the same id left.
		dir = fs::path(TEST_TMP_DIR) / ("sysutil-" + std::to_string(::getpid()));
		fs::remove_all(dir);
		fs::create_directories(dir);
	}
	~SysutilTest() override { fs::remove_all(dir); }

	fs::path dir;
};

TEST(Sysutil, ErrorTexts)
{
	// The sign of the error number does not matter: -ECONNREFUSED must read like ECONNREFUSED.
	struct {
		std::string op;
		int err;
		std::string expected;
	} cases[] = {
		{"open", ENOENT, "open: No such file or directory"},
		{"connect /run/courier.sock", -ECONNREFUSED, "connect /run/courier.sock: Connection refused"},
		{"read", 0, "read: Success"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(zt::sysctlErrorStr(c.op, c.err), c.expected);
	// An unknown number has no portable text, so only the prefix is checked: rfind from position 0
	// can match only at the start.
	EXPECT_EQ(zt::sysctlErrorStr("x", 99999).rfind("x: ", 0), 0u);
}

TEST_F(SysutilTest, WriteFileCreatesAndTruncates)
{
	std::string path = (dir / "f").string();
	// 1 MiB with a zero byte at 12345: a write that took the data as a C string would stop there.
	std::string big(1 << 20, 'z');
	big[12345] = '\0';
	ASSERT_TRUE(zt::writeFile(path, big));
	EXPECT_EQ(readAll(path), big);
	ASSERT_TRUE(zt::writeFile(path, "short"));
	EXPECT_EQ(readAll(path), "short");
	ASSERT_TRUE(zt::writeFile(path, ""));
	// Asks for the size rather than the content, since file_size throws if the file is missing.
	EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(SysutilTest, WriteFileToAnUnwritablePathFails)
{
	std::string file = (dir / "plain").string();
	ASSERT_TRUE(zt::writeFile(file, "x"));
	// Below a regular file: fails even for root.
	EXPECT_FALSE(zt::writeFile(file + "/child", "x"));
	// The parent directory is missing, and writeFile must not create it.
	EXPECT_FALSE(zt::writeFile((dir / "missing" / "f").string(), "x"));
	EXPECT_FALSE(zt::writeFile(dir.string(), "x"));
}

TEST_F(SysutilTest, FindFilePrefersTheOverride)
{
	const char* old = std::getenv("ZT_ROOT");
	// Copied because setenv may invalidate the pointer getenv gave; afterwards old only tells
	// whether the variable was set.
	std::string saved = old ? old : "";
	::setenv("ZT_ROOT", (dir.string() + "/").c_str(), 1);

	fs::create_directories(dir / "zenta/etc");
	fs::create_directories(dir / "flash/override/zenta/etc");
	ASSERT_TRUE(zt::writeFile((dir / "zenta/etc/both").string(), "base"));
	ASSERT_TRUE(zt::writeFile((dir / "flash/override/zenta/etc/both").string(), "override"));
	ASSERT_TRUE(zt::writeFile((dir / "zenta/etc/base-only").string(), "base"));

	// ZT_ROOT ends in a slash but root does not, so the expected paths also demand that the join
	// leaves a single one.
	std::string root = dir.string();
	// A file found nowhere yields its path under the root, not an empty string, and a relative
	// path comes back unchanged.
	struct {
		std::string path;
		bool preferOverride;
		std::string expected;
	} cases[] = {
		{"/zenta/etc/both", true, root + "/flash/override/zenta/etc/both"},
		{"/zenta/etc/both", false, root + "/zenta/etc/both"},
		{"/zenta/etc/base-only", true, root + "/zenta/etc/base-only"},
		{"/zenta/etc/nowhere", true, root + "/zenta/etc/nowhere"},
		{"relative/name", true, "relative/name"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(zt::findFile(c.path, c.preferOverride), c.expected) << c.path;

	if (old)
		::setenv("ZT_ROOT", saved.c_str(), 1);
	else
		::unsetenv("ZT_ROOT");
}

TEST(Sysutil, MinTalVersionComesFromTheBuild)
{
	// Major version in the top byte; the build's value is at least 7.0.
	EXPECT_GE(zt::getMinTalVersion() >> 24, 7u);
}

TEST(Sysutil, BacktraceHasOneFramePerLine)
{
	std::string bt = zt::backtraceString();
	ASSERT_FALSE(bt.empty());
	EXPECT_EQ(bt.back(), '\n');
	// The text ends in a newline, so counting newlines counts frames.
	EXPECT_GE(std::count(bt.begin(), bt.end(), '\n'), 2);
}

TEST(Sysutil, SigpipeIsIgnored)
{
	zt::ignoreSigpipe();
	int fds[2];
	ASSERT_EQ(::pipe(fds), 0);
	::close(fds[0]);
	// Without the setting this write would kill the test.
	EXPECT_EQ(::write(fds[1], "x", 1), -1);
	// Checked before the close below, which could change errno.
	EXPECT_EQ(errno, EPIPE);
	::close(fds[1]);
}

}  // namespace
