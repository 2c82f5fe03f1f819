// Backups of a data directory on disk: GNU tar and gzip read what we write and
// we read what they write; damaged, cut and hostile archives fail with a
// clear text and leave nothing behind.
#include "archive/backup.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "archive/tar_extract.h"
#include "archive/tar_format.h"
#include "archive/tree_removal.h"
#include "platform/courier/lstream.h"
#include "tests/support/failing_writes.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string& path, const std::string& bytes)
{
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path, std::ios::binary) << bytes;
}

std::string noise(size_t size)
{
	std::mt19937 random(size);
	std::string bytes(size, '\0');
	for (char& c : bytes)
		c = char(random());
	return bytes;
}

// A file's content as shown in test output: short text as it is, else its
// size and hash.
std::string shown(const std::string& content)
{
	if (content.size() <= 40 && content.find('\0') == std::string::npos)
		return content;
	return std::to_string(content.size()) + " bytes #" + std::to_string(std::hash<std::string>()(content));
}

// Every node below dir: "D" for a directory, "-> target" for a link, else the content.
std::map<std::string, std::string> tree(const std::string& dir)
{
	std::map<std::string, std::string> nodes;
	for (const auto& e : fs::recursive_directory_iterator(dir)) {
		std::string name = e.path().lexically_relative(dir).string();
		if (e.is_symlink())
			nodes[name] = "-> " + fs::read_symlink(e.path()).string();
		else if (e.is_directory())
			nodes[name] = "D";
		else
			nodes[name] = shown(slurp(e.path()));
	}
	return nodes;
}

// Runs a shell command; its exit status, and its output in *output.
int run(const std::string& command, std::string* output = nullptr)
{
	wardex::test::ShellResult result = wardex::test::shellCommand(command);
	if (output)
		*output = result.output;
	return result.status;
}

mode_t modeOf(const std::string& path)
{
	struct stat st {};
	::stat(path.c_str(), &st);
	return st.st_mode & 07777;
}

const std::string kLongDir = "files/" + std::string(120, 'l');

class BackupTest : public testing::Test {
protected:
	void SetUp() override
	{
		// A data directory as the server keeps it, with its link out of files/.
		put(data_ + "/wardex.db", noise(10000));
		put(data_ + "/files/a.txt", "alpha\n");
		put(data_ + "/files/empty", "");
		put(data_ + "/files/block512", std::string(512, 'b'));
		put(data_ + "/files/maps/deep/b.bin", noise(5000));
		put(data_ + "/" + kLongDir + "/c.txt", "long\n");
		put(outside_ + "/secret.txt", "not for the archive");
		fs::create_directory_symlink(outside_, data_ + "/files/default");
		outsideBefore_ = tree(outside_);
	}

	// The data directory without its link: what a backup holds.
	std::map<std::string, std::string> archivedTree() const
	{
		auto nodes = tree(data_);
		nodes.erase("files/default");
		return nodes;
	}

	// Files that are not where they should be: temporaries, partial staging.
	std::vector<std::string> strays() const
	{
		std::vector<std::string> names;
		for (const auto& e : fs::directory_iterator(out_))
			names.push_back(e.path().filename().string());
		return names;
	}

	wardex::test::TestRoot root_;
	const std::string data_ = root_.path() + "/data";
	const std::string outside_ = root_.path() + "/outside";
	const std::string out_ = (fs::create_directories(root_.path() + "/out"), root_.path() + "/out");
	const std::string archive_ = out_ + "/backup.tgz";
	const std::string staging_ = out_ + "/staging";
	std::map<std::string, std::string> outsideBefore_;
};

TEST_F(BackupTest, GnuToolsTestListAndUnpackOurArchive)
{
	std::string error;
	ASSERT_TRUE(writeBackup(data_, archive_, {}, &error)) << error;
	std::string output;
	EXPECT_EQ(run("gzip -t '" + archive_ + "'", &output), 0) << output;
	ASSERT_EQ(run("tar -tzf '" + archive_ + "' | LC_ALL=C sort", &output), 0) << output;
	EXPECT_EQ(output,
		"files/\nfiles/a.txt\nfiles/block512\nfiles/empty\n" + kLongDir + "/\n" + kLongDir +
			"/c.txt\nfiles/maps/\nfiles/maps/deep/\nfiles/maps/deep/b.bin\nwardex.db\n");
	fs::create_directory(out_ + "/x");
	ASSERT_EQ(run("tar -xzf '" + archive_ + "' -C '" + out_ + "/x'", &output), 0) << output;
	EXPECT_EQ(tree(out_ + "/x"), archivedTree());
}

TEST_F(BackupTest, ArchiveLayout)
{
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	std::ifstream file(archive_, std::ios::binary);
	izstream z(file);
	std::string tar(std::istreambuf_iterator<char>(z), {});
	EXPECT_TRUE(z.ended());
	// Blocks: header and data for each entry, an empty file has no data block
	// and a 512-byte one no padding, long names take a long-name entry, then
	// two zero blocks and no blocking beyond.
	const size_t blocks = (1 + 20) + 1 + (1 + 1) + 1 + (1 + 1) + 1 + 1 + (1 + 10) + (2 + 1) + (3 + 1) + 2;
	EXPECT_EQ(tar.size(), blocks * kTarBlockSize);
	EXPECT_EQ(tar.substr(tar.size() - 1024), std::string(1024, '\0'));
	// The database first, then the files tree.
	auto nameAt = [&](size_t block) {
		TarBlock header;
		std::copy_n(tar.begin() + long(block * kTarBlockSize), kTarBlockSize, header.begin());
		TarHeader entry;
		return parseTarHeader(header, entry) == TarHeaderStatus::valid ? entry.name : "?";
	};
	EXPECT_EQ(nameAt(0), "wardex.db");
	EXPECT_EQ(nameAt(1 + 20), "files/");
}

TEST_F(BackupTest, ArchiveIsPrivateAndNoTemporaryIsLeft)
{
	::umask(022);
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	EXPECT_EQ(modeOf(archive_), 0600u);
	EXPECT_EQ(strays(), std::vector<std::string>{"backup.tgz"});
}

TEST_F(BackupTest, FailedExportLeavesNoFileAndKeepsAnOlderOne)
{
	put(archive_, "older backup");
	fs::remove(data_ + "/wardex.db");
	std::string error;
	EXPECT_FALSE(writeBackup(data_, archive_, {}, &error));
	EXPECT_EQ(error, "ifstream failed: " + data_ + "/wardex.db");
	EXPECT_EQ(slurp(archive_), "older backup");
	EXPECT_EQ(strays(), std::vector<std::string>{"backup.tgz"});

	EXPECT_FALSE(writeBackup(data_, out_ + "/missing/backup.tgz", {}, &error));
	EXPECT_NE(error.find("ofstream failed: "), std::string::npos) << error;
}

// A disk that fails under the archive: the export says so, an older
// archive keeps its name and no temporary is left.
TEST_F(BackupTest, ExportOntoAFailingDiskKeepsTheOlderArchive)
{
	using wardex::test::FailingWrites;
	using wardex::test::WriteFault;
	struct Case {
		const char* what;
		WriteFault fault;
		std::string errorStart;  // the compressing stream may hold bytes back: where it notices varies
	};
	const Case cases[] = {
		{"no space at once", {ENOSPC, 0, 0}, ""},
		{"a short write part way, then no space", {ENOSPC, 3000, 0}, ""},
		{"an I/O error part way", {EIO, 8000, 0}, ""},
		{"the sync fails", {0, 0, EIO}, "sync failed: fsync: Input/output error"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		put(archive_, "older backup");
		std::string error;
		bool written;
		{
			FailingWrites failing(c.fault);
			written = writeBackup(data_, archive_, {}, &error);
		}
		EXPECT_FALSE(written);
		EXPECT_FALSE(error.empty());
		EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
		EXPECT_EQ(slurp(archive_), "older backup");
		EXPECT_EQ(strays(), std::vector<std::string>{"backup.tgz"});
	}
}

// A disk that fills while a backup is read back: the reader says so and the
// staging directory goes again.
TEST_F(BackupTest, ReadingBackOntoAFullDiskLeavesNoStaging)
{
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	for (size_t passBytes : {size_t(0), size_t(7000)}) {
		SCOPED_TRACE(passBytes);
		std::string error;
		bool read;
		{
			wardex::test::FailingWrites failing({ENOSPC, passBytes, 0});
			read = readBackup(archive_, staging_, {}, &error);
		}
		EXPECT_FALSE(read);
		EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
		EXPECT_EQ(strays(), std::vector<std::string>{"backup.tgz"});
	}
}

TEST_F(BackupTest, FileThatChangesSizeKeepsTheSizeItWasOpenedWith)
{
	fs::remove_all(data_ + "/files");
	fs::create_directory(data_ + "/files");
	const std::string db = data_ + "/wardex.db";
	const std::string original = noise(20000);
	struct Case {
		const char* what;
		std::function<void()> change;
		std::string archived;
	};
	const Case cases[] = {
		{"shrinks", [&] { fs::resize_file(db, 5000); }, original.substr(0, 5000) + std::string(15000, '\0')},
		{"grows", [&] { std::ofstream(db, std::ios::app) << std::string(7000, 'g'); }, original},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		put(db, original);
		bool changed = false;
		auto changeOnce = [&](const std::string&) {
			if (!std::exchange(changed, true))
				c.change();
		};
		ASSERT_TRUE(writeBackup(data_, archive_, changeOnce));
		std::string output;
		EXPECT_EQ(run("tar -tzf '" + archive_ + "'", &output), 0) << output;
		fs::remove_all(staging_);
		std::string error;
		ASSERT_TRUE(readBackup(archive_, staging_, {}, &error)) << error;
		EXPECT_EQ(shown(slurp(staging_ + "/wardex.db")), shown(c.archived));
	}
}

bool isProgressText(const std::string& text)
{
	size_t digits = text.find('%');
	return digits >= 1 && digits <= 3 && text.substr(digits) == "% complete" &&
		text.find_first_not_of("0123456789") == digits && std::stoi(text) <= 100;
}

TEST_F(BackupTest, ProgressRisesToAHundredPercent)
{
	std::vector<std::string> exported, imported;
	ASSERT_TRUE(writeBackup(data_, archive_, [&](const std::string& t) { exported.push_back(t); }));
	ASSERT_TRUE(readBackup(archive_, staging_, [&](const std::string& t) { imported.push_back(t); }));
	for (const auto* texts : {&exported, &imported}) {
		ASSERT_FALSE(texts->empty());
		EXPECT_EQ(texts->back(), "100% complete");
		int last = 0;
		for (const std::string& text : *texts) {
			ASSERT_TRUE(isProgressText(text)) << text;
			EXPECT_GE(std::stoi(text), last);
			last = std::stoi(text);
		}
	}
}

TEST_F(BackupTest, EmptyStoreExportsWithoutDividingByZero)
{
	fs::remove_all(data_);
	put(data_ + "/wardex.db", "");
	fs::create_directories(data_ + "/files");
	std::vector<std::string> texts;
	ASSERT_TRUE(writeBackup(data_, archive_, [&](const std::string& t) { texts.push_back(t); }));
	for (const std::string& text : texts)
		EXPECT_EQ(text, "100% complete");
	ASSERT_TRUE(readBackup(archive_, staging_, {}));
	EXPECT_EQ(tree(staging_), tree(data_));
}

TEST_F(BackupTest, ReadsBackOurArchiveIntoAPrivateStagingDirectory)
{
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	std::string error;
	ASSERT_TRUE(readBackup(archive_, staging_, {}, &error)) << error;
	EXPECT_EQ(tree(staging_), archivedTree());
	EXPECT_EQ(modeOf(staging_), 0700u);
}

TEST_F(BackupTest, ReadsArchivesMadeByGnuTar)
{
	const std::string tarBase = out_ + "/made";
	struct Case {
		const char* what;
		std::string command;  // writes the archive to archive_
	};
	const Case cases[] = {
		{"tar -z", "tar -czf '" + archive_ + "' -C '" + data_ + "' wardex.db files"},
		{"./ names", "tar -czf '" + archive_ + "' -C '" + data_ + "' ."},
		{"gzip with a stored name",
			"tar -cf '" + tarBase + "' -C '" + data_ + "' wardex.db files && gzip -f '" + tarBase + "' && mv '" +
				tarBase + ".gz' '" + archive_ + "'"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string output;
		ASSERT_EQ(run(c.command, &output), 0) << output;
		fs::remove_all(staging_);
		std::string error;
		ASSERT_TRUE(readBackup(archive_, staging_, {}, &error)) << error;
		// The archive holds the link as a link entry: passed over, not made.
		EXPECT_EQ(tree(staging_), archivedTree());
		EXPECT_EQ(tree(outside_), outsideBefore_);
	}
}

// POSIX tars write long names as pax headers (pax) or split them into the
// header's prefix and name fields (ustar): each comes back where it was.
TEST_F(BackupTest, ReadsTheLongNamesOfPosixTars)
{
	// Components short enough for ustar's split, the whole past 100 bytes.
	put(data_ + "/files/maps/" + std::string(60, 'm') + "/" + std::string(60, 'n'), "split\n");
	std::map<std::string, std::string> splittable = archivedTree();
	std::erase_if(splittable, [](const auto& node) { return node.first.rfind(kLongDir, 0) == 0; });
	struct Case {
		const char* what;
		std::string options;
		std::map<std::string, std::string> tree;
	};
	const Case cases[] = {
		{"pax", "--format=pax", archivedTree()},
		// ustar cannot split a name part longer than 100 bytes at all.
		{"ustar", "--format=ustar --exclude='" + kLongDir + "'", splittable},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string output;
		ASSERT_EQ(run("tar " + c.options + " -czf '" + archive_ + "' -C '" + data_ + "' wardex.db files", &output), 0)
			<< output;
		fs::remove_all(staging_);
		std::string error;
		ASSERT_TRUE(readBackup(archive_, staging_, {}, &error)) << error;
		EXPECT_EQ(tree(staging_), c.tree);
		EXPECT_EQ(tree(outside_), outsideBefore_);
	}
}

// Writes an archive entry by entry, with any name.
class HostileArchive {
public:
	explicit HostileArchive(const std::string& path) : tar_(path) { tar_.open(); }
	HostileArchive& entry(const std::string& name, char type, const std::string& data = "")
	{
		tarWriteHeader(tar_, name, type, data.size());
		std::string padded = data + std::string(tarBlocks(data.size()) * kTarBlockSize - data.size(), '\0');
		tar_.write(padded.data(), padded.size());
		return *this;
	}
	bool finish()
	{
		std::string end(2 * kTarBlockSize, '\0');
		return tar_.write(end.data(), end.size()) && tar_.finish();
	}

private:
	Tar tar_;
};

TEST_F(BackupTest, DamagedCutAndHostileArchivesFailAndLeaveNothing)
{
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	const std::string good = slurp(archive_);
	const size_t n = good.size();
	auto flip = [&](size_t at) {
		std::string bad = good;
		bad[at] = char(bad[at] ^ 0x04);
		return bad;
	};
	struct Case {
		std::string what;
		std::function<void()> make;   // writes archive_
		std::string error;            // a part of the reason
		std::string otherError = {};  // another reason that is as right, if any
	};
	auto bytes = [&](std::string b) { return [this, b] { put(archive_, b); }; };
	auto hostile = [&](std::string name) {
		return [this, name] {
			HostileArchive(archive_).entry("wardex.db", kTarFile, "db").entry(name, kTarFile, "escaped").finish();
		};
	};
	const std::string absolute = outside_ + "/abs.txt";
	const Case cases[] = {
		{"missing", [this] { fs::remove(archive_); }, "ifstream failed: " + archive_},
		{"empty", bytes(""), "cannot read gzip header"},
		{"cut in the gzip header", bytes(good.substr(0, 5)), "cannot read gzip header"},
		{"cut after the header", bytes(good.substr(0, 20)), "damaged gzip data: compressed data ends early"},
		{"cut in the middle", bytes(good.substr(0, n / 2)), "damaged gzip data: compressed data ends early"},
		{"cut in the trailer", bytes(good.substr(0, n - 4)), "damaged gzip data: compressed data ends early"},
		{"last byte missing", bytes(good.substr(0, n - 1)), "damaged gzip data: compressed data ends early"},
		{"flipped magic", bytes(flip(0)), "not a gzip file"},
		// A flipped bit inside the deflate data either breaks the stream or
		// decodes to garbage that the tar reader meets first.
		{"flipped data", bytes(flip(n / 2)), "damaged gzip data", "bad header csum"},
		{"flipped crc", bytes(flip(n - 6)), "damaged gzip data: incorrect data check"},
		{"flipped length", bytes(flip(n - 2)), "damaged gzip data: incorrect length check"},
		{"plain text", bytes("wardex export\n<wardex></wardex>\n"), "not a gzip file"},
		{"gzip of something else", [this] { run("echo hello | gzip > '" + archive_ + "'"); },
			"cannot read full tar_header: 6"},
		{"absolute name", hostile(absolute), "refused entry " + absolute + ": absolute name"},
		{"parent name", hostile("../escape.txt"), "refused entry ../escape.txt: '..' in name"},
		{"parent inside", hostile("files/../../escape.txt"), "refused entry files/../../escape.txt: '..' in name"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		c.make();
		zt::LogCapture log;
		std::string error;
		EXPECT_FALSE(readBackup(archive_, staging_, {}, &error));
		const std::string& reason = c.otherError.empty() || error.find(c.otherError) == std::string::npos
			? c.error
			: c.otherError;
		EXPECT_NE(error.find(reason), std::string::npos) << error;
		EXPECT_TRUE(log.contains("Untar " + archive_ + ": " + reason));
		EXPECT_FALSE(fs::exists(staging_));
		EXPECT_FALSE(fs::exists(out_ + "/escape.txt"));
		EXPECT_EQ(tree(outside_), outsideBefore_);
	}
}

// The files store mirrors its tree by path: an entry no path can name there
// is refused with the reason, not made where nothing would see it.
TEST_F(BackupTest, AnEntryWhosePathWouldPassWhatAPathHoldsIsRefused)
{
	std::string deep = "files";
	while (data_.size() + deep.size() < PATH_MAX)
		deep += "/" + std::string(200, 'd');
	HostileArchive(archive_).entry(deep + "/", kTarDirectory).entry(deep + "/f.txt", kTarFile, "x").finish();
	Untar untar(archive_);
	ASSERT_TRUE(untar.open());
	EXPECT_FALSE(importBackup(untar, data_));
	EXPECT_EQ(untar.error().rfind("refused entry " + deep + "/: its path in the data directory would be ", 0), 0u)
		<< untar.error();
	EXPECT_NE(untar.error().find("longer than the " + std::to_string(PATH_MAX - 1) + " a path may have"),
		std::string::npos);
}

TEST_F(BackupTest, PathsThroughASymlinkAreRefused)
{
	// The data directory keeps a link below files/: extraction must not write through it.
	struct Case {
		const char* name;
		char type;
	};
	const Case cases[] = {
		{"files/default/evil.txt", kTarFile},
		{"files/default/sub/", kTarDirectory},
		{"files/default/sub/evil.txt", kTarFile},
		{"files/default", kTarFile},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		HostileArchive(archive_).entry(c.name, c.type, c.type == kTarFile ? "evil" : "").finish();
		Untar untar(archive_);
		ASSERT_TRUE(untar.open());
		EXPECT_FALSE(importBackup(untar, data_));
		EXPECT_EQ(untar.error(), std::string("refused entry ") + c.name + ": path through symlink");
		EXPECT_EQ(tree(outside_), outsideBefore_);
		EXPECT_TRUE(fs::is_symlink(data_ + "/files/default"));
	}
}

TEST_F(BackupTest, LinkEntriesNeverBecomeLinks)
{
	HostileArchive(archive_).entry("files/ln", '2').entry("files/ln/x", kTarFile, "inside").finish();
	std::string error;
	ASSERT_TRUE(readBackup(archive_, staging_, {}, &error)) << error;
	EXPECT_EQ(tree(staging_),
		(std::map<std::string, std::string>{{"files", "D"}, {"files/ln", "D"}, {"files/ln/x", "inside"}}));
}

TEST_F(BackupTest, DirectoryEntryReplacesAFileAndMissingParentsAreMade)
{
	put(out_ + "/dest/files/maps", "a file in the way");
	HostileArchive(archive_).entry("files/maps/", kTarDirectory).entry("files/new/deep/m", kTarFile, "m").finish();
	Untar untar(archive_);
	ASSERT_TRUE(untar.open());
	EXPECT_TRUE(importBackup(untar, out_ + "/dest/")) << untar.error();
	EXPECT_EQ(tree(out_ + "/dest"),
		(std::map<std::string, std::string>{{"files", "D"}, {"files/maps", "D"}, {"files/new", "D"},
			{"files/new/deep", "D"}, {"files/new/deep/m", "m"}}));
}

TEST_F(BackupTest, ArchivesPastTheEntryBoundAreRefusedAndTheirFilesRemovedInSlices)
{
	// 10 entries of the fixture, a folder and 600 files more: 611 entries, and
	// a removal of several slices.
	for (int i = 0; i < 600; i++)
		put(data_ + "/files/many/" + std::to_string(i), "");
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	struct Case {
		uint64_t bound;
		std::string error;  // "" when the archive is read
	};
	const Case cases[] = {
		{611, ""},
		{610, "the archive holds more than 610 entries"},
		{5, "the archive holds more than 5 entries"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.bound);
		fs::remove_all(staging_);
		ExtractLimits limits;
		limits.maxEntries = c.bound;
		std::vector<std::string> removals;
		std::string error;
		bool read = readBackup(
			archive_, staging_,
			[&](const std::string& text) {
				if (text.rfind("removing", 0) == 0)
					removals.push_back(text);
			},
			&error, limits);
		EXPECT_EQ(read, c.error.empty()) << error;
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		if (read)
			continue;
		EXPECT_FALSE(fs::exists(staging_));
		if (c.bound > 2 * kRemovalSlice) {
			EXPECT_TRUE(
				std::find(removals.begin(), removals.end(),
					"removing what was extracted: " + std::to_string(2 * kRemovalSlice) + " entries") != removals.end())
				<< testing::PrintToString(removals);
		}
	}
}

TEST_F(BackupTest, StagingDirectoryMustBeNew)
{
	ASSERT_TRUE(writeBackup(data_, archive_, {}));
	put(staging_ + "/keep", "mine");
	std::string error;
	EXPECT_FALSE(readBackup(archive_, staging_, {}, &error));
	EXPECT_EQ(error, "cannot create staging directory " + staging_ + ": mkdir: File exists");
	EXPECT_EQ(slurp(staging_ + "/keep"), "mine");
}

}  // namespace
