// Uploads to a router's file store played by the test: chunks of 4096 bytes
// with the last one marked, the progress in percent, the failures with their
// texts, the close of a remote file left open, and the upgrade job's final
// command.
#include "server/link/file_transfer.h"

#include <gtest/gtest.h>

#include <fstream>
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

	std::string file(const std::string& name, size_t bytes)
	{
		std::string path = root.path() + "/" + name;
		std::ofstream(path, std::ios::binary) << std::string(bytes, 'p');
		return path;
	}
	ref<TalFileTrans> upload(const std::string& path)
	{
		ref<TalFileTrans> transfer = new TalFileTrans(channel, {72, 1}, path, "pkg.tpk",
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
	ref<TalFileTrans> missing = upload(root.path() + "/none.tpk");
	EXPECT_EQ(reports, (std::vector<std::string>{"could not open file for reading/-1"}));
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
		std::vector<std::string> paths, statuses;
		for (const std::string& name : c.files)
			paths.push_back(file(name, 100));
		bool finished = false;
		ref<UpgradeJob> job = new UpgradeJob(channel, paths, c.restart, [&](const std::string& text, bool done) {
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
	ref<UpgradeJob> job = new UpgradeJob(channel, {root.path() + "/missing.tpk", file("b.tpk", 10)}, true,
		[&](const std::string& text, bool done) {
			statuses.push_back(text);
			finished = done;
		});
	job->next();
	runner.step(false);
	EXPECT_TRUE(finished);
	EXPECT_EQ(statuses, (std::vector<std::string>{"uploading missing.tpk: could not open file for reading"}));
	EXPECT_TRUE(connection->sent.empty());
}

}  // namespace
