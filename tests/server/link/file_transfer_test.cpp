// Uploads to a router's file store played by the test: chunks of 4096 bytes
// with the last one marked, the progress in percent, the failures with their
// texts, the close of a remote file left open, and the upgrade job's final
// command.
#include "server/link/file_transfer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/runner.h"
#include "tests/server/link/fake_connection.h"
#include "tests/support/test_root.h"

namespace {

using wardex::test::FakeConnection;
using zt::message;
using Path = std::vector<uint32_t>;

class FileTransferTest : public ::testing::Test {
protected:
	FileTransferTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~FileTransferTest() override { zt::setRunner(previous_); }

	// A file of that many bytes, as the store read it.
	PackageUpload file(const std::string& name, size_t bytes)
	{
		std::string path = root.path() + "/" + name;
		std::ofstream(path, std::ios::binary) << std::string(bytes, 'p');
		return {path, readNow(path)};
	}
	static zt::FileIdentity readNow(const std::string& path)
	{
		struct stat st;
		return ::stat(path.c_str(), &st) == 0 ? zt::FileIdentity::of(st) : zt::FileIdentity();
	}
	ref<TalFileTrans> upload(const PackageUpload& package)
	{
		ref<TalFileTrans> transfer = new TalFileTrans(channel, {72, 1}, package, "pkg.tpk",
			[this](const std::string& text, int code) { reports.push_back(text + "/" + std::to_string(code)); });
		runner.step(false);
		return transfer;
	}
	// The router opens the file as id 3 and takes every chunk; the chunks' sizes.
	std::vector<size_t> routerTakesAll()
	{
		message opened;
		opened.insert(zt::OBJ_ID, uint32_t(3));
		connection->answerLast(opened);
		std::vector<size_t> sizes;
		while (connection->sent.back().get<uint32_t>(zt::SYS_COMMAND) == kFileWrite) {
			const message& chunk = connection->sent.back();
			sizes.push_back(chunk.get<zt::Raw>(kFileBytes).bytes.size());
			bool last = chunk.get<bool>(kFileLast);
			connection->answerLast({});
			if (last)
				break;
		}
		return sizes;
	}

	wardex::test::TestRoot root;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	ref<FakeConnection> connection = new FakeConnection;
	ref<RequestChannel> channel = new RequestChannel(connection);
	std::vector<std::string> reports;

private:
	zt::ThinRunner* previous_;
};

TEST_F(FileTransferTest, AFileGoesUpInChunksWithItsProgress)
{
	const struct {
		size_t bytes;
		std::vector<size_t> chunks;
		std::vector<std::string> reports;
	} cases[] = {
		{10000, {4096, 4096, 1808}, {"40%/40", "81%/81", "100%/100", "done/-2"}},
		{8192, {4096, 4096, 0}, {"50%/50", "100%/100", "done/-2"}},
		{0, {0}, {"100%/100", "done/-2"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.bytes);
		reports.clear();
		ref<TalFileTrans> transfer = upload(file("pkg.tpk", c.bytes));
		const message& open = connection->sent.back();
		EXPECT_EQ(open.get<Path>(zt::SYS_TO), (Path{72, 1}));
		EXPECT_EQ(open.get<uint32_t>(zt::SYS_COMMAND), kFileOpen);
		EXPECT_EQ(open.get<std::string>(kFileName), "pkg.tpk");
		EXPECT_EQ(routerTakesAll(), c.chunks);
		EXPECT_EQ(reports, c.reports);
		size_t before = connection->sent.size();
		transfer = nullptr;
		EXPECT_EQ(connection->sent.size(), before) << "the last chunk closed the remote file";
	}
}

TEST_F(FileTransferTest, FailuresReportTheirText)
{
	ref<TalFileTrans> missing = upload({root.path() + "/none.tpk", {}});
	EXPECT_EQ(reports, (std::vector<std::string>{"could not open file for reading: No such file or directory/-1"}));
	EXPECT_TRUE(connection->sent.empty());

	reports.clear();
	ref<TalFileTrans> refused = upload(file("a.tpk", 10));
	connection->answerLast(zt::failedMsg("disk full"));
	EXPECT_EQ(reports, (std::vector<std::string>{"disk full/-1"}));

	reports.clear();
	ref<TalFileTrans> broken = upload(file("b.tpk", 5000));
	message opened;
	opened.insert(zt::OBJ_ID, uint32_t(4));
	connection->answerLast(opened);
	connection->answerLast(zt::failedMsg("no space"));
	EXPECT_EQ(reports, (std::vector<std::string>{"81%/81", "no space/-1"}));
	// The remote file is still open: letting the transfer go closes it.
	broken = nullptr;
	const message& close = connection->sent.back();
	EXPECT_EQ(close.get<uint32_t>(zt::SYS_COMMAND), kFileClose);
	EXPECT_EQ(close.get<uint32_t>(zt::OBJ_ID), 4u);
	EXPECT_FALSE(close.has(zt::SYS_WANTS_REPLY));
}

// Whoever may write in a package's folder can put something else where the
// package was read: a link to a file it could not read itself, a FIFO (whose
// open waited for a writer, the server's only thread with it), another file.
// None of them is opened past the check, and nothing goes to the router.
TEST_F(FileTransferTest, OnlyTheFileThatWasReadGoesUp)
{
	const std::string secret = root.path() + "/secret";
	std::ofstream(secret) << std::string(100, 's');
	// Each made beside the package (which still holds its inode) and moved over it.
	const struct {
		const char* what;
		std::function<bool(const std::string& path)> make;
		std::string report;
	} cases[] = {
		{"a link to a file", [&](const std::string& path) { return ::symlink(secret.c_str(), path.c_str()) == 0; },
			"could not open file for reading: a symbolic link/-1"},
		{"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
			"could not open file for reading: not a plain file/-1"},
		{"another file of the same size",
			[](const std::string& path) { return bool(std::ofstream(path) << std::string(100, 'o')); },
			std::string(kPackageChanged) + "/-1"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		reports.clear();
		PackageUpload read = file("pkg.tpk", 100);
		const std::string beside = read.path + ".new";
		ASSERT_TRUE(c.make(beside));
		ASSERT_EQ(::rename(beside.c_str(), read.path.c_str()), 0);
		ref<TalFileTrans> transfer = upload(read);
		EXPECT_EQ(reports, (std::vector<std::string>{c.report}));
		EXPECT_TRUE(connection->sent.empty());
		::unlink(read.path.c_str());
	}

	// Grown since it was read: its size tells.
	reports.clear();
	PackageUpload grown = file("grown.tpk", 100);
	std::ofstream(grown.path, std::ios::app) << "more";
	ref<TalFileTrans> transfer = upload(grown);
	EXPECT_EQ(reports, (std::vector<std::string>{std::string(kPackageChanged) + "/-1"}));
	EXPECT_TRUE(connection->sent.empty());
}

// Once open, the file is the one read; what is written to it meanwhile
// changes nothing of what goes up: bytes added are not sent, and a file cut
// short ends the upload with its remote file closed.
TEST_F(FileTransferTest, AFileChangedDuringTheUploadSendsNoOtherBytes)
{
	PackageUpload grows = file("grows.tpk", 5000);
	ref<TalFileTrans> transfer = upload(grows);
	std::ofstream(grows.path, std::ios::app) << std::string(5000, 'x');
	EXPECT_EQ(routerTakesAll(), (std::vector<size_t>{4096, 904}));
	EXPECT_EQ(reports.back(), "done/-2");

	reports.clear();
	PackageUpload cut = file("cut.tpk", 10000);
	transfer = upload(cut);
	message opened;
	opened.insert(zt::OBJ_ID, uint32_t(5));
	connection->answerLast(opened);
	ASSERT_EQ(::truncate(cut.path.c_str(), 6000), 0);
	connection->answerLast({});  // the first chunk
	EXPECT_EQ(reports, (std::vector<std::string>{"40%/40", std::string(kPackageChanged) + "/-1"}));
	const message& close = connection->sent.back();
	EXPECT_EQ(close.get<uint32_t>(zt::SYS_COMMAND), kFileClose);
	EXPECT_EQ(close.get<uint32_t>(zt::OBJ_ID), 5u);
}

TEST_F(FileTransferTest, AnUpgradeUploadsEachFileThenRestartsTheRouter)
{
	const struct {
		std::vector<std::string> files;
		bool restart;
		uint32_t finalCommand;
	} cases[] = {
		{{}, true, kRouterRestart},
		{{"one.tpk", "two.tpk"}, true, kRouterRestart},
		{{"one.tpk"}, false, kRouterRestartAfterDowngrade},
	};
	for (const auto& c : cases) {
		std::vector<PackageUpload> packages;
		std::vector<std::string> statuses;
		for (const std::string& name : c.files)
			packages.push_back(file(name, 100));
		bool finished = false;
		ref<UpgradeJob> job = new UpgradeJob(channel, packages, c.restart, [&](const std::string& text, bool done) {
			statuses.push_back(text);
			finished = done;
		});
		job->next();
		std::vector<std::string> uploaded;
		while (!finished) {
			runner.step(false);
			ASSERT_EQ(connection->sent.back().get<uint32_t>(zt::SYS_COMMAND), kFileOpen);
			uploaded.push_back(connection->sent.back().get<std::string>(kFileName));
			routerTakesAll();
		}
		EXPECT_EQ(uploaded, c.files);
		const message& last = connection->sent.back();
		EXPECT_EQ(last.get<Path>(zt::SYS_TO), (Path{24}));
		EXPECT_EQ(last.get<uint32_t>(zt::SYS_COMMAND), c.finalCommand);
		EXPECT_EQ(statuses.back(), "done");
		if (!c.files.empty()) {
			EXPECT_EQ(statuses.front(), "uploading " + c.files.front() + ": 100%");
		}
	}
}

TEST_F(FileTransferTest, AFailedUploadEndsTheJobWithoutTheFinalCommand)
{
	std::vector<std::string> statuses;
	bool finished = false;
	ref<UpgradeJob> job = new UpgradeJob(channel, {{root.path() + "/missing.tpk", {}}, file("b.tpk", 10)}, true,
		[&](const std::string& text, bool done) {
			statuses.push_back(text);
			finished = done;
		});
	job->next();
	runner.step(false);
	EXPECT_TRUE(finished);
	EXPECT_EQ(statuses,
		(std::vector<std::string>{
			"uploading missing.tpk: could not open file for reading: No such file or directory"}));
	EXPECT_TRUE(connection->sent.empty());
}

}  // namespace
