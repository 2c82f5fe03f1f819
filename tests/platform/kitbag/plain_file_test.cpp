/*
 * Checks that the plain-file helpers open, read and write regular files only. Symbolic links,
 * FIFOs, folders and devices must be turned down with an exact reason, and none of them may make
 * the caller wait. The fixture builds a new temporary folder holding one entry of each kind, and
 * tables of cases then run the helpers over those names. On success the reason must be empty.
 */
#include "platform/kitbag/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace zt {
namespace {

namespace fs = std::filesystem;

class PlainFileTest : public testing::Test {
protected:
	void SetUp() override
	{
		fs::create_directories(TEST_TMP_DIR);
		std::string tmpl = std::string(TEST_TMP_DIR) + "/kitbag-plain-XXXXXX";
		// mkdtemp() writes the final name over the X characters in place, so it needs the string's
		// own buffer, and dir_ is set only afterwards.
		ASSERT_TRUE(mkdtemp(tmpl.data()));
		dir_ = tmpl;
		// The temporary stream closes at the end of the statement, so the bytes are in the file
		// before a test reads it. The length of ten is relied on by the size check and by the read
		// bounds 9 and 10.
		std::ofstream(dir_ + "/ten") << "0123456789";
		std::ofstream(dir_ + "/outside") << "secret";
		// The link leads to a regular file, so a refusal must come from the link itself and not
		// from what it points at.
		fs::create_symlink(dir_ + "/outside", dir_ + "/link");
		ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
		fs::create_directory(dir_ + "/folder");
	}
	void TearDown() override { fs::remove_all(dir_); }

	std::string dir_;
};

TEST_F(PlainFileTest, OnlyAPlainFileIsOpenedAndNothingWaits)
{
	struct Case {
		const char* name;
		bool opens;
		const char* why;
	} cases[] = {
		{"ten", true, ""},
		{"link", false, "a symbolic link"},
		{"fifo", false, "not a plain file"},  // no writer: an open that waited would hang here
		{"folder", false, "not a plain file"},
		{"missing", false, "No such file or directory"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string why;
		struct stat st;
		int fd = openPlainFile(dir_ + "/" + c.name, &why, &st);
		EXPECT_EQ(fd >= 0, c.opens);
		EXPECT_EQ(why, c.why);
		if (fd >= 0) {
			EXPECT_EQ(st.st_size, 10);
			// An open that does not wait may use O_NONBLOCK, but the descriptor handed back must
			// not carry the flag.
			EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
			::close(fd);
		}
	}
	std::string why;
	EXPECT_LT(openPlainFile("/dev/zero", &why), 0);
	EXPECT_EQ(why, "not a plain file");
}

TEST_F(PlainFileTest, ARelativeNameIsTakenFromTheFolderGiven)
{
	int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(dirFd, 0);
	// The reason and the stat result are optional, so null is passed for both. "ten" is found
	// through dirFd, not the working directory.
	int fd = openPlainFile("ten", nullptr, nullptr, dirFd);
	EXPECT_GE(fd, 0);
	::close(fd);
	EXPECT_LT(openPlainFile("link", nullptr, nullptr, dirFd), 0);
	::close(dirFd);
}

TEST_F(PlainFileTest, AReadStopsAtItsBound)
{
	struct Case {
		const char* path;
		size_t bound;
		bool reads;
		const char* why;
	} cases[] = {
		{"ten", 10, true, ""}, {"ten", 9, false, "larger than 9 bytes"}, {"link", 100, false, "a symbolic link"},
		{"/dev/zero", 100, false, "not a plain file"},  // would read without end
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		std::string path = c.path[0] == '/' ? c.path : dir_ + "/" + c.path;
		// Starts out non-empty to show that a refused read clears the output: with bound 9 the
		// result is "", neither "old" nor the first nine digits.
		std::string bytes = "old", why;
		EXPECT_EQ(readPlainFile(path, c.bound, bytes, &why), c.reads);
		EXPECT_EQ(why, c.why);
		EXPECT_EQ(bytes, c.reads ? "0123456789" : "");
	}
}

TEST_F(PlainFileTest, AWriteGoesOnlyIntoAPlainFileAndNothingWaits)
{
	struct Case {
		const char* name;
		bool writes;
		const char* why;
	} cases[] = {
		{"ten", true, ""},  // emptied first: nothing of the old ten bytes stays
		{"new", true, ""},  // made
		{"link", false, "a symbolic link"},
		{"fifo", false, "not a plain file"},  // nobody reads it: an open that waited would hang here
		{"folder", false, "not a plain file"},
		{"missing-folder/x", false, "No such file or directory"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string why;
		EXPECT_EQ(writePlainFile(dir_ + "/" + c.name, "port 8080\n", &why), c.writes);
		EXPECT_EQ(why, c.why);
		if (c.writes) {
			std::string bytes;
			EXPECT_TRUE(readPlainFile(dir_ + "/" + c.name, 100, bytes));
			EXPECT_EQ(bytes, "port 8080\n");
		}
	}
	std::string outside;
	// The refused write to "link" must not have reached its target, and the FIFO must not have
	// been replaced by a regular file.
	EXPECT_TRUE(readPlainFile(dir_ + "/outside", 100, outside));
	EXPECT_EQ(outside, "secret") << "written through the link";
	EXPECT_TRUE(fs::is_fifo(dir_ + "/fifo"));
}

}  // namespace
}  // namespace zt
