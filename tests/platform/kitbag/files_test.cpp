/*
 * Checks that copyFile and writeFileAtomic either put a complete file in place with the right
 * permissions, or return false and leave the old file and its directory as they were. The tests
 * write their input with put, call one of the two functions, then read back content, mode and
 * directory listing, where a forgotten temporary file shows up as an extra name. Failures are
 * brought about by bad paths, by a file size limit and by injected write errors. The size limit
 * holds for the whole process, so it is lifted again before anything is asserted.
 */
#include "platform/kitbag/files.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/failing_writes.h"

namespace zt {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so every test starts in an empty directory of its own.
class FilesTest : public testing::Test {
protected:
	void SetUp() override
	{
		fs::create_directories(TEST_TMP_DIR);
		std::string tmpl = std::string(TEST_TMP_DIR) + "/kitbag-files-XXXXXX";
		// mkdtemp replaces the XXXXXX in place, which is why it gets the string's own writable
		// buffer; dir_ is set only once the directory exists.
		ASSERT_TRUE(mkdtemp(tmpl.data()));
		dir_ = tmpl;
	}
	void TearDown() override
	{
		// With the error code, a failed removal is ignored instead of throwing out of the
		// teardown.
		std::error_code ec;
		fs::remove_all(dir_, ec);
	}

	std::string path(const std::string& name) const { return dir_ + "/" + name; }

	static void put(const std::string& p, const std::string& bytes, mode_t mode = 0644)
	{
		// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed
		// and the file closed before the chmod.
		std::ofstream(p, std::ios::binary) << bytes;
		// The mode is set by chmod because the mode a file is created with is cut down by the
		// umask.
		ASSERT_EQ(::chmod(p.c_str(), mode), 0);
	}
	static std::string get(const std::string& p)
	{
		// A missing file reads as an empty string, so a test that expects empty content has to
		// check separately that the file exists.
		std::ifstream in(p, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	static mode_t modeOf(const std::string& p)
	{
		struct stat st {};
		::stat(p.c_str(), &st);
		// Keeps the permission, set-id and sticky bits and drops the file type, so the result
		// compares directly with an octal mode.
		return st.st_mode & 07777;
	}
	// The names in the scratch directory: shows that no temporary file is left.
	std::set<std::string> listing() const
	{
		std::set<std::string> names;
		for (const auto& e : fs::directory_iterator(dir_))
			names.insert(e.path().filename().string());
		return names;
	}

	std::string dir_;
};

TEST_F(FilesTest, CopyKeepsEveryByteAndThePermissions)
{
	// The length is given because the text contains NULs; 19 covers its 18 characters and the
	// literal's closing NUL.
	std::string bytes("head\0middle\0\0tail\xff", 19);
	for (int i = 0; i < 20000; ++i)
		bytes += char(i * 7);  // longer than one copy buffer
	put(path("src"), bytes, 0751);

	ASSERT_TRUE(copyFile(path("src"), path("dst")));
	EXPECT_EQ(get(path("dst")), bytes);
	EXPECT_EQ(modeOf(path("dst")), 0751u);
	EXPECT_EQ(listing(), (std::set<std::string>{"src", "dst"}));
}

TEST_F(FilesTest, CopyReplacesALongerTargetWhole)
{
	put(path("src"), "short", 0600);
	// Writing over this target without truncating it would leave 4995 of the x's behind the new
	// text.
	put(path("dst"), std::string(5000, 'x'), 0644);
	ASSERT_TRUE(copyFile(path("src"), path("dst")));
	EXPECT_EQ(get(path("dst")), "short");
	EXPECT_EQ(modeOf(path("dst")), 0600u);
}

TEST_F(FilesTest, CopyOfAnEmptyFile)
{
	put(path("src"), "");
	ASSERT_TRUE(copyFile(path("src"), path("dst")));
	EXPECT_TRUE(fs::exists(path("dst")));
	EXPECT_EQ(get(path("dst")), "");
}

TEST_F(FilesTest, FailedCopiesLeaveNothingBehind)
{
	put(path("src"), "data");
	put(path("keep"), "old");
	fs::create_directory(path("sub"));
	struct Case {
		const char* what;
		std::string from;
		std::string to;
	};
	// The rows that fail on the source aim at "keep", so they also show that an existing target
	// survives.
	const Case cases[] = {
		{"into a missing directory", path("src"), path("missing/dst")},
		{"from a missing file", path("absent"), path("keep")},
		{"from a directory", path("sub"), path("keep")},
		{"onto a directory", path("src"), path("sub")},
		{"to a name ending in a slash", path("src"), path("sub/")},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_FALSE(copyFile(c.from, c.to));
		EXPECT_EQ(listing(), (std::set<std::string>{"src", "keep", "sub"}));
		// The listing does not go into subdirectories, so a file dropped inside "sub" would be
		// seen only here.
		EXPECT_TRUE(fs::is_empty(path("sub")));
		EXPECT_EQ(get(path("keep")), "old");
	}
}

TEST_F(FilesTest, CopyToAVeryLongName)
{
	put(path("src"), "data");
	std::string name(255, 'n');  // NAME_MAX: the temporary name must be shorter
	ASSERT_TRUE(copyFile(path("src"), path(name)));
	EXPECT_EQ(get(path(name)), "data");
	EXPECT_EQ(listing(), (std::set<std::string>{"src", name}));
}

TEST_F(FilesTest, WriteAtomicReplacesContentAndSetsTheMode)
{
	put(path("f"), std::string(100, 'o'), 0600);
	// A umask of 077 would turn 0644 into 0600 at creation, so the right result needs the mode set
	// explicitly. The old mask is put back before the first assertion, since a failed one leaves
	// the test at once.
	mode_t oldMask = ::umask(077);
	bool ok = writeFileAtomic(path("f"), std::string("new\0bytes", 9), 0644);
	::umask(oldMask);
	ASSERT_TRUE(ok);
	EXPECT_EQ(get(path("f")), std::string("new\0bytes", 9));
	EXPECT_EQ(modeOf(path("f")), 0644u);  // exactly the mode asked for, umask or not
	EXPECT_EQ(listing(), std::set<std::string>{"f"});

	ASSERT_TRUE(writeFileAtomic(path("g"), "", 0600));
	EXPECT_EQ(modeOf(path("g")), 0600u);
	EXPECT_EQ(listing(), (std::set<std::string>{"f", "g"}));
}

TEST_F(FilesTest, FailedWritesLeaveNoTemporaryFile)
{
	fs::create_directory(path("sub"));
	EXPECT_FALSE(writeFileAtomic(path("missing/f"), "x"));
	EXPECT_FALSE(writeFileAtomic(path("sub"), "x"));  // rename over a directory fails
	EXPECT_FALSE(writeFileAtomic(path("sub/"), "x"));
	EXPECT_EQ(listing(), std::set<std::string>{"sub"});
	EXPECT_TRUE(fs::is_empty(path("sub")));
}

TEST_F(FilesTest, WritesCutShortKeepTheOldFiles)
{
	// A file size limit makes write() fail part way, as a full disk would.
	put(path("f"), "old");
	put(path("big"), std::string(10000, 'b'));
	put(path("g"), "old");
	struct rlimit old {};
	ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
	if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < 4096)
		GTEST_SKIP() << "file size limit already too low";
	struct rlimit low = old;
	// Only the soft limit is lowered, so it can be raised again without privileges. 4096 bytes is
	// less than the 10000 either call has to write.
	low.rlim_cur = 4096;
	// Going past the limit raises SIGXFSZ, which by default ends the process; with it ignored,
	// write returns an error instead.
	auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
	// The results are only stored here, because test output written to a file would fall under the
	// limit as well.
	bool written = writeFileAtomic(path("f"), std::string(10000, 'n'));
	bool copied = copyFile(path("big"), path("g"));
	::setrlimit(RLIMIT_FSIZE, &old);
	::signal(SIGXFSZ, oldHandler);

	EXPECT_FALSE(written);
	EXPECT_FALSE(copied);
	EXPECT_EQ(get(path("f")), "old");
	EXPECT_EQ(get(path("g")), "old");
	EXPECT_EQ(listing(), (std::set<std::string>{"f", "g", "big"}));
}

// Every way a write can fail at the disk leaves the old file whole, no
// temporary beside it, and the cause in errno.
TEST_F(FilesTest, WritesThatFailAtTheDiskKeepTheOldFile)
{
	using wardex::test::FailingWrites;
	using wardex::test::WriteFault;
	struct Case {
		const char* what;
		WriteFault fault;
		int expectedErrno;
	};
	// A fault reads as the write error, the bytes let through before it, and the sync error, with
	// 0 for no error. {EIO, 5000, 0} thus fails halfway through the 10000 bytes, and the last row
	// fails only at the sync.
	const Case cases[] = {
		{"no space at the first byte", {ENOSPC, 0, 0}, ENOSPC},
		{"a short write, then no space", {ENOSPC, 100, 0}, ENOSPC},
		{"an I/O error part way", {EIO, 5000, 0}, EIO},
		{"every byte written, the sync fails", {0, 0, EIO}, EIO},
	};
	const std::string content(10000, 'n');
	put(path("source"), content);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		put(path("f"), "old", 0600);
		put(path("g"), "old", 0600);
		bool written, copied;
		int writeErrno, copyErrno;
		{
			// The fault lasts as long as this object, so the block ends before the files are
			// checked and before the next row writes its own.
			FailingWrites failing(c.fault);
			written = writeFileAtomic(path("f"), content, 0644);
			// errno is saved straight after each call, because the next call may overwrite it.
			writeErrno = errno;
			copied = copyFile(path("source"), path("g"));
			copyErrno = errno;
			// Shows that the injected fault was really hit.
			EXPECT_GT(FailingWrites::failures(), 0u);
		}
		EXPECT_FALSE(written);
		EXPECT_FALSE(copied);
		EXPECT_EQ(writeErrno, c.expectedErrno);
		EXPECT_EQ(copyErrno, c.expectedErrno);
		EXPECT_EQ(get(path("f")), "old");
		EXPECT_EQ(get(path("g")), "old");
		// The write asked for 0644, so 0600 shows that the old file kept its mode as well as its
		// content.
		EXPECT_EQ(modeOf(path("f")), 0600u);
		EXPECT_EQ(listing(), (std::set<std::string>{"f", "g", "source"}));
	}
	// The real calls are back once the fault goes.
	EXPECT_TRUE(writeFileAtomic(path("f"), content));
	EXPECT_EQ(get(path("f")), content);
}

}  // namespace
}  // namespace zt
