// The program wardex as a client sees it: courierd, talmord and wardex
// started in a platform root of the test's own and driven through ztc. A
// fresh enable, the disabled gate, settings refusals, the shutdown command
// and SIGTERM, a schema-1 database made with the sqlite3 tool, and the
// self-test run and the usage text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/bedrock/hex.h"
#include "platform/courier/keys.h"
#include "server/core/old_rows.h"
#include "server/db/db_objects.h"
#include "tests/bus/ztc_run.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/log_files.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/support.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;
using zt::hexText;

// Checks the server from outside, by its replies, its exit status and what it leaves on disk. The
// fixture tests change the settings through ztc, wait for the state text to reach the one they
// need, and only then look at lists, directories or rows; tests that read back what the server
// wrote do so with the sqlite3 tool, past the server. The last two tests need no platform: they
// run the binary through the shell in a directory of their own and read its exit status and
// captured output.
bool exists(const std::string& path)
{
	// lstat looks at the name itself, so a symbolic link counts as there even when its target is
	// gone. Any failure, not just a missing name, reads as absent.
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

// "INSERT INTO objs ...;" of a row in the form of schema version 1.
std::string oldRowInsert(uint32_t id, const OldMessageDBObject::Fields& fields)
{
	OldMessageDBObject row;
	std::string error;
	// EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
	// a string cannot do.
	EXPECT_TRUE(row.assign(id, fields, error)) << error;
	// The row goes in as a hex blob literal, so no byte of it can end the SQL text early.
	return "INSERT INTO objs VALUES(" + std::to_string(id) + ", X'" + hexText(row.records()) + "');";
}

class WardexProgramTest : public WardexFixture {
protected:
	size_t itemCount(const std::string& path)
	{
		ZtcResult r = ztc({path, "--cmd", "0xfe0004", "{\"0xfe000c\": {\"u32\": 1}}"});
		return r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS).size();
	}
	// The tool opens the file by itself and makes it when it is not there. Each row printed ends
	// in a newline, hence the "\n" in the expected texts; a statement that yields no rows gives
	// "".
	std::string sql(const std::string& query) { return sqliteCli(dataDir() + "/wardex.db", query); }
};

TEST_F(WardexProgramTest, FreshEnableReachesRunningWithTheDataDirectoryLaidOut)
{
	auto watcher = connectClient();
	ASSERT_TRUE(watcher);
	// Subscribed before the settings change, since a notice sent before the subscription would be
	// missed and the loop below could wait in vain.
	auto subscribed = watcher->call({103, 100}, zt::CMD_SUBSCRIBE);
	ASSERT_TRUE(subscribed) << watcher->error();
	// A call can be answered and still be refused: the refusal is a field of the reply, so both
	// are checked.
	ASSERT_FALSE(subscribed->has(zt::SYS_ERROR)) << subscribed->dump2();
	ZtcResult set = setSettings(true, "data");
	ASSERT_EQ(set.status, 0) << set.out;
	std::vector<std::string> states;
	// The 20 seconds are for each notice, not for the whole start. A start that stalls short of
	// "running" ends the test at the receive, with the server's report.
	while (states.empty() || states.back() != "running") {
		auto notice = watcher->receive(20s);
		ASSERT_TRUE(notice) << "states so far: " << states.size() << "\n" << wardex->report();
		states.push_back(notice->get<std::string>(3));
	}
	EXPECT_NE(std::find(states.begin(), states.end(), "applying settings: enabling"), states.end());

	EXPECT_TRUE(exists(dataDir() + "/wardex.db"));
	EXPECT_TRUE(exists(dataDir() + "/files"));
	EXPECT_TRUE(exists(dataDir() + "/files/default"));
	EXPECT_EQ(sql("PRAGMA user_version;"), "2\n");
	EXPECT_EQ(sql("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
		"chart_values_10min\nchart_values_1day\nchart_values_2hour\nchart_values_raw\nobjs\noutages\n");
	// Nothing here adds probes or tools, so a new database must come with some of its own.
	EXPECT_GT(itemCount("103,13"), 0u) << "probes";
	EXPECT_GT(itemCount("103,4"), 0u) << "tools";
}

TEST_F(WardexProgramTest, DisabledServerAnswersOnlyItsSettingsAndShutsDown)
{
	ZtcResult devices = ztc({"103,15", "--cmd", "0xfe0004"});
	EXPECT_EQ(devices.status, 1);
	EXPECT_EQ(devices.reply.get<std::string>(zt::SYS_ERROR_TEXT), "wardex is disabled");
	ZtcResult settings = ztc({kSettings, "--cmd", "0xfe000d"});
	EXPECT_EQ(settings.status, 0);
	EXPECT_EQ(settings.reply.get<std::string>(3), "stopped");
	EXPECT_TRUE(settings.reply.get<bool>(zt::OBJ_DONE));

	// The same command as the real shutdown below, but sent with --bits 64. The check that the
	// server still runs catches one that answers with a refusal and stops all the same.
	ZtcResult weak = ztc({"103", "--bits", "64", "--cmd", "0xfe000c"});
	EXPECT_EQ(weak.reply.get<uint32_t>(zt::SYS_ERROR), zt::ERR_NOT_PERMITTED);
	EXPECT_TRUE(wardex->running());

	ZtcResult stop = ztc({"103", "--cmd", "0xfe000c"});
	EXPECT_EQ(stop.status, 0) << stop.out;
	// The process must have ended before its exit status, and the absence of the marker file, mean
	// anything.
	ASSERT_TRUE(wardex->wait(20s));
	EXPECT_EQ(wardex->exitStatus(), 0);
	EXPECT_FALSE(exists(root().path() + "/ram/wardex_is_shutting_down"));
}

TEST_F(WardexProgramTest, SettingsRefusalsAndTheDisableText)
{
	ASSERT_TRUE(root().writeFile("/flash/user/plain", "x"));
	ASSERT_TRUE(root().writeFile("/elsewhere/x", "x"));
	// "plain" is a file, so no directory can be made below it. "away" is a link inside the
	// user-files area to an existing directory outside it, so "away/data" has no ".." in it and
	// still leads out.
	ASSERT_EQ(::symlink(root()("/elsewhere").c_str(), root()("/flash/user/away").c_str()), 0);
	struct Case {
		std::string dir;
		std::string text;
	};
	// A bad name is answered with the rule it broke.
	const std::string bad = "bad data directory ";
	const std::string unusable = "data dir plain/sub not usable: it cannot be made, or a file cannot be written in it";
	// "data/../../up" begins with a good name: the first ".." only leads back to the area and the
	// second leaves it, so a check of the first part alone would let it through.
	for (const Case& c : {Case{"", "no data directory"},
			 Case{"../up", bad + "../up: \"..\" is not taken: give a name below the user-files area"},
			 Case{"data/../../up", bad + "data/../../up: \"..\" is not taken: give a name below the user-files area"},
			 Case{"/flash/user/data",
				 bad + "/flash/user/data: an absolute path is not taken: give a name below the user-files area"},
			 Case{"away/data",
				 bad + "away/data: it leads outside the user-files area, or through a broken symbolic link"},
			 Case{"data.import",
				 bad +
					 "data.import: a name ending in \".import\" or \".replaced\" is kept for an "
					 "import's places beside a data directory"},
			 Case{"plain/sub", unusable}}) {
		// Each case starts from a running server, so that a refused change has something to leave
		// alone, and ends with it stopped, so that no case leans on the one before.
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running"));
		ZtcResult r = setSettings(true, c.dir);
		EXPECT_EQ(r.status, 1) << c.dir;
		EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT), c.text) << c.dir;
		EXPECT_EQ(state(), "running") << "a refused change keeps the server running";
		ASSERT_EQ(setSettings(false, "data").status, 0);
		ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	}
}

TEST_F(WardexProgramTest, SigtermFlushesTheLastChangesAndExitsWithZero)
{
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running"));
	ZtcResult added = ztc({"103,49", "--cmd", "0xfe0005", "{\"0xfe0010\": {\"str\": \"flushed group\"}}"});
	ASSERT_EQ(added.status, 0) << added.out;
	// Stopped straight after the add, with no wait for a commit, so a change still held in memory
	// has to be written on the way out. The row is looked up only once the process has ended.
	EXPECT_EQ(wardex->stop(), 0);
	EXPECT_NE(
		sql("SELECT count(*) FROM objs WHERE id = " + std::to_string(added.reply.get<uint32_t>(zt::OBJ_ID)) + ";"),
		"0\n");
}

TEST_F(WardexProgramTest, SchemaOneDatabaseIsConverted)
{
	// The three rows hang together by id: the map names list 5000 as its elements, and the element
	// has that same 5000 as its type. The element itself says nothing of the map.
	const uint32_t list = 5000, map = 20000, element = 20001;
	// Writing a file makes the data directory; sqlite3 creates a database file but not the
	// directory it goes in.
	ASSERT_TRUE(root().writeFile("/flash/user/data/.keep", ""));
	std::string made = sql("CREATE TABLE objs (id integer primary key, obj blob);" +
		oldRowInsert(list, {{"sys-type", "1"}, {"sys-id", oldU32(list)}}) +
		oldRowInsert(map,
			{{"sys-type", "10"}, {"sys-id", oldU32(map)}, {"sys-name", "old map"}, {"elementsID", "5000"}}) +
		oldRowInsert(element, {{"sys-type", "5000"}, {"sys-id", oldU32(element)}, {"sys-name", "old element"}}) +
		"PRAGMA user_version=1;");
	// The tool is silent when all went well, so any text here is an error in the setup.
	ASSERT_EQ(made, "");
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	ZtcResult e = ztc({"103,74", "--cmd", "0xfe0002", "{\"0xfe0001\": {\"u32\": 20001}}"});
	EXPECT_EQ(e.reply.get<std::string>(zt::OBJ_NAME), "old element") << e.out;
	// The element now names its map directly, 20000, which is why list row 5000 is gone from the
	// table below.
	EXPECT_EQ(e.reply.get<uint32_t>(0x105dc0), map);
	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped"));
	EXPECT_EQ(sql("PRAGMA user_version;"), "2\n");
	EXPECT_EQ(sql("SELECT id FROM objs WHERE id IN (5000, 20000, 20001) ORDER BY id;"), "20000\n20001\n");
}

TEST(WardexUsage, HelpIsAUsageTextAndUnknownOptionsAndBadValuesAreRefused)
{
	TestRoot root;
	struct Case {
		const char* args;
		int status;
		const char* said;  // at the start of what it printed
	};
	// Twenty nines are beyond 64 bits, so a parser that wraps would be found out. An option after
	// --test is still checked: "--test --verbose" is refused.
	const Case cases[] = {
		{"--help", 0, "usage: wardex"},
		{"--frob", 2, "wardex: unknown option --frob "},
		{"--test --verbose", 2, "wardex: unknown option --verbose "},
		{"start", 2, "wardex: unknown option start "},
		{"--commit-ms", 2, "wardex: missing value for --commit-ms (a number of milliseconds from 0 to 999999999; "},
		{"--commit-ms 5s", 2, "wardex: bad value for --commit-ms: 5s (a number of milliseconds "},
		{"--commit-ms -1", 2, "wardex: bad value for --commit-ms: -1 (a number of milliseconds "},
		{"--commit-ms abc", 2, "wardex: bad value for --commit-ms: abc (a number of milliseconds "},
		{"--batch-bytes", 2, "wardex: missing value for --batch-bytes (a number of bytes from 1 to 999999999; "},
		{"--batch-bytes abc", 2, "wardex: bad value for --batch-bytes: abc (a number of bytes from 1 "},
		{"--batch-bytes -1", 2, "wardex: bad value for --batch-bytes: -1 (a number of bytes "},
		{"--batch-bytes 1k", 2, "wardex: bad value for --batch-bytes: 1k (a number of bytes "},
		{"--batch-bytes 99999999999999999999", 2, "wardex: bad value for --batch-bytes: 99999999999999999999 ("},
		{"--batch-bytes 0", 2, "wardex: bad value for --batch-bytes: 0 (a number of bytes from 1 "},
		{"--backup-max-entries x", 2, "wardex: bad value for --backup-max-entries: x (a number of entries "},
		{"--snmp-rows-bytes", 2, "wardex: missing value for --snmp-rows-bytes (a number of bytes "},
		{"--snmp-walk-seconds 1m", 2, "wardex: bad value for --snmp-walk-seconds: 1m (a number of seconds "},
		{"--syslog-address 1.2.3", 2, "wardex: bad value for --syslog-address: 1.2.3 (a dotted IPv4 address"},
		{"--test --commit-ms 100", 0, ""},
		// The edges of each number (--test reads every option and starts no
		// server): its least and nine nines are taken, ten digits are not.
		{"--test --commit-ms 0", 0, ""},
		{"--test --commit-ms 999999999", 0, ""},
		{"--commit-ms 1000000000", 2, "wardex: bad value for --commit-ms: 1000000000 (a number of milliseconds "},
		{"--test --backup-max-entries 0", 0, ""},
		{"--test --backup-max-entries 999999999", 0, ""},
		{"--test --snmp-rows-bytes 0", 0, ""},
		{"--test --snmp-rows-bytes 999999999", 0, ""},
		{"--test --snmp-walk-seconds 0", 0, ""},
		{"--test --snmp-walk-seconds 999999999", 0, ""},
		{"--test --batch-bytes 1", 0, ""},
		{"--test --batch-bytes 999999999", 0, ""},
		{"--batch-bytes 1000000000", 2, "wardex: bad value for --batch-bytes: 1000000000 (a number of bytes "},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.args);
		std::string out = root.path() + "/out.txt";
		// The arguments stay unquoted so that the shell splits them into words. "2>&1" comes after
		// the redirection to the file, so that errors land there too.
		int status = std::system(("'" WARDEX_BIN "' " + std::string(c.args) + " > '" + out + "' 2>&1").c_str());
		ASSERT_TRUE(WIFEXITED(status));
		std::ifstream in(out);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(WEXITSTATUS(status), c.status) << text;
		// Searching backwards from position 0 can match only at the start; an empty text matches
		// whatever was printed.
		EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
	}
}

TEST(WardexSelfTest, TestAloneTouchesNothingAndTestDbMakesItsTables)
{
	TestRoot root;
	std::string dir = root.path() + "/cwd";
	ASSERT_TRUE(root.writeFile("/cwd/.keep", ""));
	std::string alone = "cd '" + dir + "' && '" WARDEX_BIN "' --test > out.txt";
	ASSERT_EQ(std::system(alone.c_str()), 0);
	EXPECT_FALSE(exists(dir + "/files"));
	EXPECT_FALSE(exists(dir + "/test.db"));

	// The database exists beforehand with a table of another kind, so the self-test has to make
	// its tables beside it.
	ASSERT_EQ(sqliteCli(dir + "/test.db", "CREATE TABLE unrelated (x);"), "");
	std::string twice = "cd '" + dir + "' && WARDEX_DEBUG=1 '" WARDEX_BIN "' --db --test --db > out.txt 2>&1";
	ASSERT_EQ(std::system(twice.c_str()), 0);
	std::string out = sqliteCli(dir + "/test.db",
		"SELECT count(*) FROM sqlite_master WHERE name LIKE 'chart_values_%';");
	// One table each for raw, 10min, 2hour and 1day; the second --db finds them made and adds
	// none.
	EXPECT_EQ(out, "4\n");
	EXPECT_TRUE(exists(dir + "/files/default"));
	FILE* f = std::fopen((dir + "/out.txt").c_str(), "r");
	ASSERT_TRUE(f);
	std::string text;
	char buf[4096];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		text.append(buf, n);
	std::fclose(f);
	std::istringstream lines(text);
	std::string lineOne, lineTwo;
	std::getline(lines, lineOne);
	std::getline(lines, lineTwo);
	auto one = parseStampedLine(lineOne), two = parseStampedLine(lineTwo);
	ASSERT_TRUE(one && two) << text;
	EXPECT_EQ(one->level + " " + one->text, "DEBUG wardex: main in 4") << "debug lines with WARDEX_DEBUG=1";
	EXPECT_EQ(two->level + " " + two->text, "DEBUG wardex: test");
	size_t first = text.find("void test::testChartCleanup(DB*): ");
	// Stops here when nothing is found: npos + 1 wraps to 0, and the next search would start from
	// the beginning.
	ASSERT_NE(first, std::string::npos) << text;
	EXPECT_NE(text.find("void test::testChartCleanup(DB*): ", first + 1), std::string::npos) << "once per --db";
}

}  // namespace
}  // namespace wardex::test
