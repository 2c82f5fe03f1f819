// A writer killed with SIGKILL at random moments, round after round on the
// same file: the file always passes SQLite's integrity check, every period
// whose commit the writer had reported is there in full, and no period is
// there in part (a period is committed whole or not at all).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"

namespace {

constexpr int kRounds = 30;
constexpr uint32_t kRowsPerPeriod = 200;
constexpr uint32_t kPeriodMs = 5;
constexpr uint32_t kPeriodsPerRound =
	100000;  // first period of round r: r * this + 1 (ids stay below 2^32; ids below 1000 are not periods)

// The periods a writer's log reports committed.
std::set<uint32_t> reportedCommits(const std::string& log)
{
	std::set<uint32_t> out;
	std::istringstream lines(log);
	for (std::string line; std::getline(lines, line);)
		if (line.rfind("committed ", 0) == 0)
			out.insert(static_cast<uint32_t>(std::stoul(line.substr(10))));
	return out;
}

// Rows per period in the file (row 1, the period marker, left out).
std::map<uint32_t, uint32_t> periodsInFile(const std::string& db)
{
	std::map<uint32_t, uint32_t> out;
	std::istringstream lines(
		wardex::test::sqliteCli(db, "SELECT id / 1000, count(*) FROM objs WHERE id >= 1000 GROUP BY id / 1000;"));
	for (std::string line; std::getline(lines, line);) {
		auto bar = line.find('|');
		if (bar != std::string::npos)
			out[static_cast<uint32_t>(std::stoul(line.substr(0, bar)))] = static_cast<uint32_t>(
				std::stoul(line.substr(bar + 1)));
	}
	return out;
}

// Whether the writer printed text before it ended.
bool waitForLine(wardex::test::Process& writer, const std::string& text)
{
	auto printed = [&] { return writer.log().find(text) != std::string::npos; };
	wardex::test::eventually([&] { return printed() || !writer.running(); }, std::chrono::seconds(10),
		std::chrono::milliseconds(2));
	return printed();
}

TEST(KillWriter, EveryReportedCommitSurvivesAndTheFileStaysWhole)
{
	wardex::test::TestRoot root;
	const std::string dir = root.path() + "/data";
	const std::string db = dir + "/wardex.db";
	const unsigned seed = std::random_device{}();
	SCOPED_TRACE("seed " + std::to_string(seed));
	std::mt19937 random(seed);
	std::uniform_int_distribution<int> delayMs(0, 400);

	std::set<uint32_t> reported;
	size_t roundsWithCommits = 0;
	for (int round = 0; round < kRounds; ++round) {
		SCOPED_TRACE("round " + std::to_string(round));
		{
			wardex::test::Process writer(WRITER_BIN,
				{dir, std::to_string(round * kPeriodsPerRound + 1), std::to_string(kRowsPerPeriod),
					std::to_string(kPeriodMs)});
			// The first round waits for the schema to be in place; the odd
			// rounds for a first commit, so that half the rounds kill a writer
			// that has committed however busy the machine is; the even ones
			// are killed anywhere, opening included.
			if (round == 0) {
				ASSERT_TRUE(waitForLine(writer, "ready")) << writer.takeReport();
			} else if (round % 2 == 1) {
				ASSERT_TRUE(waitForLine(writer, "committed ")) << writer.takeReport();
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
			ASSERT_TRUE(writer.running()) << writer.takeReport();
			::kill(writer.pid(), SIGKILL);
			ASSERT_TRUE(writer.wait(std::chrono::seconds(10)));
			EXPECT_EQ(writer.exitStatus(), 128 + SIGKILL);
			std::set<uint32_t> now = reportedCommits(writer.log());
			roundsWithCommits += now.empty() ? 0 : 1;
			reported.insert(now.begin(), now.end());
		}
		ASSERT_EQ(wardex::test::sqliteCli(db, "PRAGMA integrity_check;"), "ok\n");
		std::map<uint32_t, uint32_t> periods = periodsInFile(db);
		for (uint32_t p : reported) {
			auto it = periods.find(p);
			ASSERT_NE(it, periods.end()) << "reported period " << p << " is missing";
			EXPECT_EQ(it->second, kRowsPerPeriod) << "period " << p;
		}
		for (auto [p, count] : periods)
			EXPECT_EQ(count, kRowsPerPeriod) << "period " << p << " is there in part";
		// The marker row was written with each period: it names a whole one.
		if (!periods.empty()) {
			std::string marker = wardex::test::sqliteCli(db, "SELECT CAST(obj AS TEXT) FROM objs WHERE id = 1;");
			uint32_t last = static_cast<uint32_t>(std::stoul(marker));
			EXPECT_EQ(periods.count(last), 1u) << "marker " << last;
			EXPECT_EQ(last, periods.rbegin()->first);
		}
	}
	// Most rounds live long enough to commit something; otherwise the test
	// shows nothing.
	EXPECT_GE(roundsWithCommits, static_cast<size_t>(kRounds / 2));
	EXPECT_GT(reported.size(), 0u);
	RecordProperty("reported_periods", static_cast<int>(reported.size()));
	RecordProperty("rounds_with_commits", static_cast<int>(roundsWithCommits));

	struct stat st;
	ASSERT_EQ(stat(db.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
