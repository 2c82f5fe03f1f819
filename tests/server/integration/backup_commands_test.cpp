// Export, import and vacuum of the wardex program as a client sees them:
// courierd, talmord and wardex in a platform root of the test's own, driven
// through ztc, the state texts followed through a subscription, archives
// checked and made with GNU tar and gzip, databases read with sqlite3.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/courier/keys.h"
#include "tests/bus/ztc_run.h"
#include "tests/server/backup/backup_test_files.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/hex.h"
#include "tests/support/log_files.h"
#include "tests/support/private_mount.h"
#include "tests/support/shell_command.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/support.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;
using namespace backuptest;

// Exit status and output of a shell command line.
std::pair<int, std::string> shell(const std::string& line)
{
	ShellResult result = shellCommand(line);
	return {result.status, result.output};
}

class BackupCommandsTest : public WardexFixture {
protected:
	// A server running on the data directory "data", its state texts watched.
	void SetUp() override
	{
		WardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		watcher = connectClient();
		ASSERT_TRUE(watcher);
		auto subscribed = watcher->call({103, 100}, zt::CMD_SUBSCRIBE);
		ASSERT_TRUE(subscribed && !subscribed->has(zt::SYS_ERROR));
		ZtcResult set = setSettings(true, "data");
		ASSERT_EQ(set.status, 0) << set.out;
		ASSERT_TRUE(statesUntil("running").back() == "running") << wardex->report();
	}

	std::vector<std::string> statesUntil(const std::string& last) { return backuptest::statesUntil(*watcher, last); }
	// Runs a settings command on a user file and follows it to final.
	std::vector<std::string> command(uint32_t number, const std::string& file, const std::string& final = "running")
	{
		ZtcResult r = ztc({kSettings, "--cmd", std::to_string(number), R"({"0x100001": {"str": ")" + file + R"("}})"});
		EXPECT_EQ(r.status, 0) << r.out;
		EXPECT_EQ(r.reply.get<uint32_t>(zt::OBJ_ID), 1u) << r.out;
		return statesUntil(final);
	}
	// Whether a line of the events log (the Log Entries map) holds text.
	bool eventLogged(const std::string& text)
	{
		ZtcResult r = ztc({kLogEntries, "--cmd", "0xfe0004", R"({"0xfe000c": {"u32": 5}})"});
		for (const zt::message& entry : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			if (entry.get<std::string>(zt::OBJ_NAME).find(text) != std::string::npos)
				return true;
		return false;
	}
	// The progress text just before "<what> failed".
	static std::string whyFailed(const std::vector<std::string>& states, const std::string& what)
	{
		auto failed = std::find(states.begin(), states.end(), what + " failed");
		return failed == states.begin() || failed == states.end() ? "" : *(failed - 1);
	}
	// An archive packed by GNU tar from a copy of the unpacked export "mk",
	// its database changed by sql.
	void hostileArchive(const std::string& name, const std::string& sql)
	{
		std::string dir = user("mk-" + name);
		ASSERT_EQ(shell("rm -rf '" + dir + "' && cp -a '" + user("mk") + "' '" + dir + "'").first, 0);
		ASSERT_EQ(sqliteCli(dir + "/wardex.db", sql), "");
		ASSERT_EQ(shell("tar -C '" + dir + "' -czf '" + user(name) + "' wardex.db files").first, 0);
	}
	std::unique_ptr<BusPeer> watcher;
};

TEST_F(BackupCommandsTest, ExportOfARunningServerIsAnArchiveGnuToolsRead)
{
	addGroup("exported group");
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/notes.txt", "some notes"));
	std::vector<std::string> states = command(1, "backup.tar.gz");
	EXPECT_TRUE(inOrder(states,
		{"disabling before export", "disabling before export: stopped", "exporting", "export done",
			"enabling back after export", "running"}))
		<< ::testing::PrintToString(states);

	struct stat st;
	ASSERT_EQ(::stat(user("backup.tar.gz").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	auto [gzipStatus, gzipOut] = shell("gzip -t '" + user("backup.tar.gz") + "'");
	EXPECT_EQ(gzipStatus, 0) << gzipOut;
	auto [tarStatus, listing] = shell("tar -tzf '" + user("backup.tar.gz") + "'");
	EXPECT_EQ(tarStatus, 0) << listing;
	EXPECT_EQ(listing.rfind("wardex.db\nfiles/\n", 0), 0u) << listing;
	EXPECT_NE(listing.find("files/notes.txt\n"), std::string::npos) << listing;
	EXPECT_EQ(listing.find("files/default"), std::string::npos) << "links are not archived";
	// The store holds passwords: for its owner alone, and that owner root.
	auto [verboseStatus, verbose] = shell("tar -tvzf '" + user("backup.tar.gz") + "'");
	EXPECT_EQ(verboseStatus, 0) << verbose;
	std::istringstream lines(verbose);
	for (std::string line; std::getline(lines, line);) {
		bool directory = line.back() == '/';
		EXPECT_EQ(line.rfind(directory ? "drwx------ 0/0 " : "-rw------- 0/0 ", 0), 0u) << line;
	}

	// GNU tar unpacks it to a database the sqlite3 tool reads.
	ASSERT_EQ(shell("mkdir -p '" + user("unpacked") + "' && tar -C '" + user("unpacked") + "' -xzf '" +
				  user("backup.tar.gz") + "'")
				  .first,
		0);
	EXPECT_EQ(sqliteCli(user("unpacked/wardex.db"), "PRAGMA integrity_check;"), "ok\n");
	ASSERT_EQ(::stat(user("unpacked/wardex.db").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u) << "extracted by root";
	EXPECT_EQ(st.st_uid, 0u);
	EXPECT_EQ(fileText(user("unpacked/files/notes.txt")), "some notes");
}

TEST_F(BackupCommandsTest, RoundTripAndAnArchiveMadeByGnuTar)
{
	uint32_t kept = addGroup("kept group");
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/notes.txt", "exported"));
	command(1, "backup.tar.gz");
	// The same layout packed by GNU tar, for the second import below.
	ASSERT_EQ(shell("mkdir -p '" + user("gnu") + "' && tar -C '" + user("gnu") + "' -xzf '" + user("backup.tar.gz") +
				  "' && tar -C '" + user("gnu") + "' -czf '" + user("gnu.tar.gz") + "' wardex.db files")
				  .first,
		0);

	uint32_t later = addGroup("later group");
	ASSERT_EQ(
		ztc({kDeviceGroups, "--cmd", "0xfe0006", R"({"0xfe0001": {"u32": )" + std::to_string(kept) + "}}"}).status, 0);
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/notes.txt", "changed"));
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/later.txt", "later"));

	for (std::string archive : {"backup.tar.gz", "gnu.tar.gz"}) {
		std::vector<std::string> states = command(2, archive);
		EXPECT_TRUE(inOrder(states,
			{"disabling before import", "importing", "import done", "enabling back after import", "running"}))
			<< archive << " " << ::testing::PrintToString(states);
		EXPECT_TRUE(hasGroup(kept)) << archive;
		EXPECT_FALSE(hasGroup(later)) << archive;
		EXPECT_EQ(fileText(dataDir() + "/files/notes.txt"), "exported") << archive;
		EXPECT_FALSE(exists(dataDir() + "/files/later.txt")) << archive;
		EXPECT_FALSE(exists(dataDir() + ".import"));
	}
}

// An archive that GNU tar made to write outside the staging directory leaves
// the running store as it was.
TEST_F(BackupCommandsTest, AnArchiveThatEscapesItsDirectoryLeavesTheStoreAsItWas)
{
	uint32_t group = addGroup("unchanged group");
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/notes.txt", "unchanged"));
	ASSERT_TRUE(root().writeFile("/flash/user/mk/wardex.db", "x"));
	ASSERT_TRUE(root().writeFile("/flash/user/mk/evil", "outside"));
	ASSERT_EQ(shell("tar -C '" + user("mk") + "' -czPf '" + user("escape.tar.gz") +
				  "' --transform='s,^evil$,../../evil,' wardex.db evil")
				  .first,
		0);
	std::vector<std::string> states = command(2, "escape.tar.gz", "running; import failed");
	ASSERT_TRUE(inOrder(states, {"importing", "import failed"})) << ::testing::PrintToString(states);
	EXPECT_EQ(states.back().rfind("running; import failed: refused entry", 0), 0u) << states.back();
	EXPECT_NE(whyFailed(states, "import").find("importing: "), std::string::npos) << whyFailed(states, "import");
	EXPECT_TRUE(hasGroup(group));
	EXPECT_EQ(fileText(dataDir() + "/files/notes.txt"), "unchanged");
	EXPECT_FALSE(exists(user("../evil")));
	EXPECT_FALSE(exists(dataDir() + ".import"));
}

TEST_F(BackupCommandsTest, AStoreTheServerCannotRunOnLeavesTheOldStoreRunning)
{
	uint32_t group = addGroup("kept group");
	command(1, "good.tar.gz");
	ASSERT_EQ(
		shell("mkdir -p '" + user("mk") + "' && tar -C '" + user("mk") + "' -xzf '" + user("good.tar.gz") + "'").first,
		0);
	struct Case {
		std::string file;
		std::string sql;     // run on the exported database
		std::string reason;  // what the state and the events log say
	};
	// The group's row with a name that no add would take.
	std::string rowHex = sqliteCli(user("mk/wardex.db"),
		"SELECT hex(obj) FROM objs WHERE id = " + std::to_string(group) + ";");
	rowHex.erase(rowHex.find_last_not_of('\n') + 1);
	zt::message row;
	ASSERT_EQ(row.parse(bytesFromHex(rowHex)), zt::ParseError::None) << rowHex;
	zt::message zeroRow = row;
	zeroRow.insert(zt::OBJ_ID, 0u);
	row.insert(zt::OBJ_NAME, std::string(100000, 'n'));
	const std::string groupId = std::to_string(group);
	// A store the server cannot run on: the running program says why in its
	// state and events log, and serves on from the old store.
	const Case cases[] = {
		{"trigger.tar.gz", "CREATE TRIGGER wipe AFTER INSERT ON objs BEGIN DELETE FROM objs; END;",
			"wardex.db in the archive holds a trigger wipe that the server does not make"},
		{"large.tar.gz", "UPDATE objs SET obj = x'" + hexText(row.flatten()) + "' WHERE id = " + groupId + ";",
			"wardex.db in the archive has a row " + groupId + " of " + std::to_string(row.flatSize()) +
				" bytes, more than the 65535 an object may take"},
		{"moved.tar.gz", "UPDATE objs SET id = 4000 WHERE id = " + groupId + ";",
			"wardex.db in the archive has a row 4000 whose object has the id " + groupId},
		{"zero.tar.gz",
			"UPDATE objs SET id = 0, obj = x'" + hexText(zeroRow.flatten()) + "' WHERE id = " + groupId + ";",
			"wardex.db in the archive has a row 0 with an id out of range"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		hostileArchive(c.file, c.sql);
		std::vector<std::string> states = command(2, c.file, "running; import failed");
		ASSERT_TRUE(inOrder(states, {"importing", "import failed", "enabling back after import"}))
			<< ::testing::PrintToString(states);
		EXPECT_NE(whyFailed(states, "import").find(c.reason), std::string::npos) << whyFailed(states, "import");
		EXPECT_EQ(states.back(), "running; import failed: " + c.reason);
		EXPECT_TRUE(eventLogged("import failed: " + c.reason));
		EXPECT_TRUE(hasGroup(group));
		EXPECT_NE(addGroup("written after " + c.file), zt::BADID);
		EXPECT_TRUE(hasGroup(group));
		EXPECT_FALSE(exists(dataDir() + ".import"));
		EXPECT_FALSE(exists(dataDir() + ".replaced"));
	}
}

TEST_F(BackupCommandsTest, ACutArchiveFailsWhereTheOperatorLooks)
{
	uint32_t group = addGroup("kept group");
	command(1, "good.tar.gz");
	// The tar data cut 8 bytes into the place of its end blocks, then
	// compressed whole again: the gzip stream is sound, the archive is not.
	ASSERT_EQ(shell("cd '" + user() + "' && size=$(gzip -dc good.tar.gz | wc -c) && gzip -dc good.tar.gz | head -c " +
				  "$((size - 1024 + 8)) | gzip > cut.tar.gz")
				  .first,
		0);
	std::vector<std::string> states = command(2, "cut.tar.gz", "running; import failed");
	const std::string why = "import failed: the file is not a whole backup archive: it is cut short or damaged";
	ASSERT_TRUE(inOrder(states, {"importing", "import failed", "enabling back after import"}))
		<< ::testing::PrintToString(states);
	EXPECT_EQ(states.back().rfind("running; " + why, 0), 0u) << states.back();
	EXPECT_EQ(state(), states.back()) << "the failure stays in the state after the job";
	EXPECT_TRUE(eventLogged(why));
	EXPECT_TRUE(hasGroup(group));
}

// Archives of POSIX tars name long paths in pax headers: the deep tree comes
// back where it was, and a path longer than any file name can be is refused.
TEST_F(BackupCommandsTest, PaxArchivesKeepTheirLongPaths)
{
	std::string deep = "files";
	for (char c : std::string("abcde"))
		deep += "/" + std::string(50, c);
	deep += "/deep.txt";
	ASSERT_TRUE(root().writeFile("/flash/user/data/" + deep, "deep"));
	ASSERT_TRUE(root().writeFile("/flash/user/data/files/notes.txt", "notes"));
	uint32_t group = addGroup("exported group");
	command(1, "good.tar.gz");
	const std::string unpack = "mkdir -p '" + user("mk") + "' && tar -C '" + user("mk") + "' -xzf '" +
		user("good.tar.gz") + "' && cd '" + user("mk") + "' && tar --format=pax -czf ";
	ASSERT_EQ(shell(unpack + "'" + user("pax.tar.gz") + "' wardex.db files").first, 0);
	ASSERT_EQ(shell("tar -tvzf '" + user("pax.tar.gz") + "' | grep -q '" + deep + "$'").first, 0);
	ASSERT_EQ(shell(unpack + "'" + user("huge.tar.gz") + "' --transform='s,^files/notes.txt$,files/" +
				  std::string(70000, 'p') + ",' wardex.db files")
				  .first,
		0);
	ASSERT_TRUE(root().writeFile("/flash/user/data/" + deep, "changed"));
	uint32_t later = addGroup("later group");

	std::vector<std::string> states = command(2, "pax.tar.gz");
	ASSERT_TRUE(inOrder(states, {"importing", "import done", "running"})) << ::testing::PrintToString(states);
	EXPECT_EQ(fileText(dataDir() + "/" + deep), "deep");
	EXPECT_TRUE(hasGroup(group));
	EXPECT_FALSE(hasGroup(later));

	ASSERT_TRUE(root().writeFile("/flash/user/data/" + deep, "kept"));
	states = command(2, "huge.tar.gz", "running; import failed");
	ASSERT_TRUE(inOrder(states, {"importing", "import failed"})) << ::testing::PrintToString(states);
	EXPECT_EQ(states.back().rfind("running; import failed: pax header too long: ", 0), 0u) << states.back();
	EXPECT_EQ(fileText(dataDir() + "/" + deep), "kept");
	EXPECT_FALSE(exists(dataDir() + ".import"));
}

// An XML export whose object the store could not take is refused with the
// reason, a field or a piece of markup far past any object as it streams in,
// and the store stays.
TEST_F(BackupCommandsTest, AnXmlExportWithAnObjectTooLargeToStoreIsRefused)
{
	uint32_t group = addGroup("kept group");
	const std::string device = "<wardex><Device><sys-type>15</sys-type><sys-id>10010</sys-id><sys-name>";
	const std::string withId = "<wardex><Device><sys-type>15</sys-type><sys-id>10010</sys-id>";
	auto markupWhy = [](const std::string& what) {
		return "an object too large to store: more than 524280 bytes in " + what +
			", where an object's row holds at most 65535 bytes (";
	};
	const std::string
		file = "<wardex><File><sys-type>5</sys-type><sys-id>10080</sys-id><sys-name>big.mib</sys-name><data>";
	struct Case {
		std::string file;
		std::string before;  // the export up to the long text
		size_t textBytes;
		std::string after;
		std::string reason;  // how the state begins after "running; import failed: xml import failed: "
		std::string ending;  // how it ends
	};
	const Case cases[] = {
		{"long-name.xml", device, 70000, "</sys-name></Device></wardex>\n",
			"an object too large to store: Device-nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...(10010) takes more than the 65535 "
			"bytes of an object's row",
			"row"},
		{"huge-field.xml", device, 64 << 20, "</sys-name></Device></wardex>\n",
			"an object too large to store: more than 524280 bytes of field text, where an object's row holds at most "
			"65535 bytes (",
			") in Device 10010"},
		{"huge-file.xml", file, 20 << 20, "</data></File></wardex>\n",
			"an object too large to store: more than 16777216 bytes of text in a file's data (", ") in File 10080"},
		// Markup is bounded as field text is, and refused as it streams in,
		// not parsed again and again from its start.
		{"huge-attribute.xml", withId + "<sys-name note=\"", 50 << 20, "\">x</sys-name></Device></wardex>\n",
			markupWhy("one tag"), ") in Device 10010"},
		{"huge-object-tag.xml", "<wardex><Device note=\"", 2 << 20, "\"></Device></wardex>\n", markupWhy("one tag"),
			") in Device"},
		{"huge-comment.xml", withId + "<!--", 2 << 20, "--></Device></wardex>\n", markupWhy("one comment"),
			") in Device 10010"},
		{"huge-instruction.xml", withId + "<?note ", 2 << 20, "?></Device></wardex>\n",
			markupWhy("one processing instruction"), ") in Device 10010"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		ASSERT_TRUE(root().writeFile("/flash/user/" + c.file, c.before + std::string(c.textBytes, 'n') + c.after));
		std::vector<std::string> states = command(2, c.file, "running; import failed");
		ASSERT_TRUE(inOrder(states, {"importing", "import failed", "enabling back after import"}))
			<< ::testing::PrintToString(states);
		const std::string why = "running; import failed: xml import failed: " + c.reason;
		const std::string& last = states.back();
		EXPECT_EQ(last.substr(0, why.size()), why);
		ASSERT_GE(last.size(), c.ending.size());
		EXPECT_EQ(last.substr(last.size() - c.ending.size()), c.ending) << last;
		EXPECT_TRUE(hasGroup(group));
		EXPECT_EQ(ztc({"103,15", "--cmd", "0xfe0002", R"({"0xfe0001": {"u32": 10010}})"}).status, 1);
		EXPECT_FALSE(exists(dataDir() + "/files/big.mib"));
		EXPECT_FALSE(exists(dataDir() + ".import"));
	}
}

// A File's data is written below files/, so an export may carry a file far
// larger than any object's row. Fields a type does not know (since removed)
// are dropped, and wardex's log says so once per type and field.
TEST_F(BackupCommandsTest, AnXmlExportCarriesALargeFileAndToldOfFieldsNoTypeKnows)
{
	std::string content;
	while (content.size() < (2 << 20))
		content += "IF-MIB DEFINITIONS ::= BEGIN " + std::to_string(content.size()) + "\n";
	std::string escaped;
	for (char c : content)
		escaped += c == '\n' ? std::string("\\0a") : std::string(1, c);
	const std::string stray(100000, 's');
	const std::string xml = "<wardex>"
							"<File><sys-type>5</sys-type><sys-id>10080</sys-id><sys-name>big.mib</sys-name><data>" +
		escaped +
		"</data></File>"
		"<Device><sys-type>15</sys-type><sys-id>10010</sys-id><sys-name>a</sys-name><bogusField>" +
		stray +
		"</bogusField></Device>"
		"<Device><sys-type>15</sys-type><sys-id>10011</sys-id><sys-name>b</sys-name><bogusField>x</bogusField></Device>"
		"<Note><sys-type>9</sys-type><sys-id>10012</sys-id><sys-name>n</sys-name><text>gone</text></Note>"
		"</wardex>\n";
	ASSERT_TRUE(root().writeFile("/flash/user/large-file.xml", xml));
	std::vector<std::string> states = command(2, "large-file.xml");
	ASSERT_TRUE(inOrder(states, {"importing", "import done", "running"})) << ::testing::PrintToString(states);
	EXPECT_EQ(fileText(dataDir() + "/files/big.mib"), content);
	for (const char* id : {"10010", "10011"})
		EXPECT_EQ(ztc({"103,15", "--cmd", "0xfe0002", std::string(R"({"0xfe0001": {"u32": )") + id + "}}"}).status, 0)
			<< id;
	const std::string log = wardex->log();
	const auto count = [&](const std::string& text) {
		size_t n = 0;
		for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
			n++;
		return n;
	};
	EXPECT_EQ(count("Device has no field bogusField: its values in this import are dropped"), 1u)
		<< log.substr(0, 4000);
	EXPECT_EQ(count("Note has no field text: its values in this import are dropped"), 1u);
}

// An export whose every device holds a field of its own, or whose objects
// are of types this server has no map for, wrote a warning line for each,
// and the log's rotation lost all that came before. The first hundred are
// named, then one line tells how many more went; a field or type already
// named is not counted again.
TEST_F(BackupCommandsTest, WarningsOfUnknownFieldsAndTypesAreBoundedAndCounted)
{
	// 250 devices, each with a field of its own and the first device's.
	std::string strays = "<wardex>";
	for (int i = 0; i < 250; i++) {
		const std::string n = std::to_string(i);
		strays += "<Device><sys-type>15</sys-type><sys-id>" + std::to_string(20000 + i) + "</sys-id><sys-name>d" + n +
			"</sys-name><stray" + n + ">x</stray" + n + "><stray0>y</stray0></Device>";
	}
	strays += "</wardex>\n";
	// 250 unknown types, the first of them 50 times more, and one device.
	std::string things = "<wardex>";
	for (int i = 0; i < 250 + 50; i++) {
		const std::string type = std::to_string(5000 + (i < 250 ? i : 0));
		things += "<Thing><sys-type>" + type + "</sys-type><sys-id>" + std::to_string(40000 + i) +
			"</sys-id><sys-name>t</sys-name></Thing>";
	}
	things += "<Device><sys-type>15</sys-type><sys-id>30000</sys-id><sys-name>kept</sys-name></Device></wardex>\n";

	struct Case {
		const char* file;
		const std::string& xml;
		std::vector<std::string> states;  // in this order
		const char* keptDevice;           // a device the import takes
		const char* dropped;              // how each named line ends
		std::vector<const char*> named;   // once each
		const char* notNamed;             // the first beyond the hundred
		const char* rest;                 // the line that counts the rest
	};
	const Case cases[] = {
		{"strays.xml", strays, {"importing", "import done", "running"}, "20249",
			": its values in this import are dropped", {"Device has no field stray0:", "Device has no field stray99:"},
			"Device has no field stray100:",
			"... and 150 more values of fields their types do not have, not named above: dropped in this import"},
		{"things.xml", things, {"importing"}, "30000", ": its objects in this import are dropped",
			{"no handler: 5000:", "no handler: 5099:"}, "no handler: 5100:",
			"... and 150 more objects of types this server has no handler for, or of none, not named above: "
			"dropped in this import"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		const size_t logBefore = wardex->log().size();
		ASSERT_TRUE(root().writeFile(std::string("/flash/user/") + c.file, c.xml));
		std::vector<std::string> states = command(2, c.file);
		ASSERT_TRUE(inOrder(states, c.states)) << ::testing::PrintToString(states);
		EXPECT_EQ(
			ztc({"103,15", "--cmd", "0xfe0002", std::string(R"({"0xfe0001": {"u32": )") + c.keptDevice + "}}"}).status,
			0);
		// Only what this import wrote.
		const std::string log = wardex->log().substr(logBefore);
		EXPECT_EQ(occurrences(log, c.dropped), 100u);
		for (const char* named : c.named)
			EXPECT_EQ(occurrences(log, named), 1u) << named;
		EXPECT_EQ(occurrences(log, c.notNamed), 0u);
		EXPECT_EQ(occurrences(log, c.rest), 1u) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
	}
}

// An XML import that leaves objects out says so in its state: how many, and
// where the log tells why, as a refused import does; the rest is imported.
TEST_F(BackupCommandsTest, AnXmlImportThatRefusesObjectsSaysHowManyAndWhere)
{
	std::string devices;
	for (int i = 0; i < 1000; i++)
		devices += "<Device><sys-type>15</sys-type><sys-id>20000</sys-id><sys-name>d" + std::to_string(i) +
			"</sys-name></Device>";
	struct Case {
		std::string file;
		std::string objects;
		std::string refused;  // after "import done: "
		std::string logged;   // in the log, why
		uint32_t keptDevice;
	};
	const Case cases[] = {
		{"one-id.xml", devices, "refused 999 of 1000 objects of the export", "", 20000},
		{"outside.xml",
			"<File><sys-type>5</sys-type><sys-id>20100</sys-id><sys-name>../escape.txt</sys-name><data>x</data></File>"
			"<Device><sys-type>15</sys-type><sys-id>20101</sys-id><sys-name>kept</sys-name></Device>",
			"refused 1 of 2 objects of the export", "not written: \"../escape.txt\"", 20101},
		{"untyped.xml",
			"<Untyped><sys-id>20200</sys-id></Untyped>"
			"<Device><sys-type>15</sys-type><sys-id>20201</sys-id><sys-name>kept</sys-name></Device>",
			"refused 1 of 2 objects of the export", "<Untyped> has no sys-type", 20201},
		// An older export's data source whose id another object took.
		{"source-id.xml",
			"<Device><sys-type>15</sys-type><sys-id>20300</sys-id><sys-name>kept</sys-name></Device>"
			"<DataSource><sys-type>41</sys-type><sys-id>20300</sys-id><sys-name>ifIn</sys-name>"
			"<type>builtin</type></DataSource>",
			"refused 1 of 2 objects of the export", "data source id in use: 20300", 20300},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		ASSERT_TRUE(root().writeFile("/flash/user/" + c.file, "<wardex>" + c.objects + "</wardex>\n"));
		std::vector<std::string> states = command(2, c.file);
		const std::string said = c.refused + ": wardex.log says why, after \"import backup " + user(c.file) + "\"";
		EXPECT_TRUE(inOrder(states, {"importing", "import done: " + said, "running; import done: " + said}))
			<< ::testing::PrintToString(states);
		EXPECT_EQ(
			ztc({"103,15", "--cmd", "0xfe0002", "{\"0xfe0001\": {\"u32\": " + std::to_string(c.keptDevice) + "}}"})
				.status,
			0);
		if (!c.logged.empty()) {
			EXPECT_EQ(occurrences(wardex->log(), c.logged), 1u);
		}
		EXPECT_FALSE(exists(user("data/escape.txt")));
		EXPECT_FALSE(exists(user("escape.txt")));
	}
}

TEST_F(BackupCommandsTest, ImportReplacesOnlyTheStoreAndItsPlacesAreNoDataDirectories)
{
	uint32_t group = addGroup("exported group");
	command(1, "backup.tar.gz");
	ASSERT_TRUE(root().writeFile("/flash/user/data/mine.txt", "the user's"));
	ASSERT_TRUE(root().writeFile("/flash/user/data/photos/a.jpg", "jpg"));
	ASSERT_TRUE(root().writeFile("/flash/user/data/wardex.db.bak", "a copy of the user's"));
	uint32_t later = addGroup("later group");
	std::vector<std::string> states = command(2, "backup.tar.gz");
	ASSERT_TRUE(inOrder(states, {"import done", "running"})) << ::testing::PrintToString(states);
	EXPECT_TRUE(hasGroup(group));
	EXPECT_FALSE(hasGroup(later));
	EXPECT_EQ(fileText(dataDir() + "/mine.txt"), "the user's");
	EXPECT_EQ(fileText(dataDir() + "/photos/a.jpg"), "jpg");
	EXPECT_EQ(fileText(dataDir() + "/wardex.db.bak"), "a copy of the user's");
	EXPECT_FALSE(exists(dataDir() + ".replaced")) << "let go once the server runs";

	for (std::string name : {"data.import", "store.replaced", "data.import/"}) {
		ZtcResult r = setSettings(true, name);
		EXPECT_EQ(r.status, 1) << name;
		EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT),
			"bad data directory " + name +
				": a name ending in \".import\" or \".replaced\" is kept for an import's places beside a data "
				"directory");
	}
	EXPECT_EQ(state(), "running");
}

TEST_F(BackupCommandsTest, FailedJobsSayWhyInTheEventsLog)
{
	ASSERT_TRUE(root().writeFile("/flash/user/wrong.txt", "not an export\n"));
	std::vector<std::string> states = command(2, "wrong.txt", "running; import failed");
	ASSERT_TRUE(inOrder(states, {"import failed"})) << ::testing::PrintToString(states);
	EXPECT_EQ(states.back().rfind("running; import failed: neither an xml export nor a backup archive", 0), 0u)
		<< states.back();
	EXPECT_TRUE(eventLogged("import failed: neither an xml export nor a backup archive"));

	ZtcResult r = ztc({kSettings, "--cmd", "3", R"({"0x100001": {"u32[]": [9999]}})"});
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_TRUE(eventLogged("debug failed: could not find handler [9999]"));
}

TEST_F(BackupCommandsTest, AFileThatCannotBeReadIsAnsweredAtOnceAndAStoppedServerKeepsAJobsFailure)
{
	// Answered with the reason while the server runs on: no job starts.
	ZtcResult missing = ztc({kSettings, "--cmd", "2", R"({"0x100001": {"str": "nowhere.tar.gz"}})"});
	EXPECT_EQ(missing.status, 1) << missing.out;
	EXPECT_EQ(missing.reply.get<uint32_t>(zt::SYS_ERROR), zt::ERR_BAD_ARGUMENT) << missing.out;
	EXPECT_EQ(missing.reply.get<std::string>(zt::SYS_ERROR_TEXT),
		"bad import file nowhere.tar.gz: No such file or directory");
	EXPECT_EQ(state(), "running");

	// With the server stopped nothing enables it after the job: the failure
	// stays in the state text until the next job starts.
	ASSERT_EQ(setSettings(false, "data").status, 0);
	statesUntil("applying settings: disabling: stopped");
	ASSERT_TRUE(root().writeFile("/flash/user/wrong.txt", "not an export\n"));
	std::vector<std::string> states = command(2, "wrong.txt", "import failed");
	EXPECT_TRUE(inOrder(states, {"importing", "import failed"})) << ::testing::PrintToString(states);
	EXPECT_EQ(state(), "import failed");
	// Jobs run in the order queued: anything the failed one left behind is
	// published before the next job's states.
	states = command(1, "after.tar.gz", "export done");
	EXPECT_TRUE(inOrder(states, {"exporting", "export done"})) << ::testing::PrintToString(states);
	EXPECT_TRUE(std::none_of(states.begin(), states.end(), [](const std::string& text) {
		return text == "running" || text.rfind("enabling", 0) == 0;
	})) << ::testing::PrintToString(states);
	EXPECT_EQ(state(), "export done");
}

TEST_F(BackupCommandsTest, OlderXmlExportImportsAndBadNamesAreRefused)
{
	uint32_t group = addGroup("replaced group");
	std::string xml = oldXmlExport();
	ASSERT_FALSE(xml.empty());
	ASSERT_TRUE(root().writeFile("/flash/user/old_export.xml", xml));
	std::vector<std::string> states = command(2, "old_export.xml");
	// Progress per object is paced: the job's start and end are what is
	// always seen. Its File named outside the files folder, its object of an
	// unknown type and its element of no type are refused, and the states
	// say so.
	const std::string leftOut = "import done: refused 3 of 28 objects of the export: wardex.log says why, after "
								"\"import backup " +
		user("old_export.xml") + "\"";
	EXPECT_TRUE(inOrder(states, {"importing", leftOut, "running; " + leftOut})) << ::testing::PrintToString(states);
	EXPECT_FALSE(hasGroup(group));
	ZtcResult device = ztc({"103,15", "--cmd", "0xfe0002", R"({"0xfe0001": {"u32": 10010}})"});
	EXPECT_EQ(device.reply.get<std::string>(zt::OBJ_NAME), "core\\router") << device.out;

	// A refused name is answered with the rule it broke.
	ASSERT_EQ(::symlink("/etc", root()("/flash/user/outside").c_str()), 0);
	const struct {
		const char* command;
		const char* name;
		const char* text;
	} refused[] = {
		{"1", "../../etc/passwd",
			"bad export file ../../etc/passwd: \"..\" is not taken: give a name below the user-files area"},
		{"2", "../../etc/passwd",
			"bad import file ../../etc/passwd: \"..\" is not taken: give a name below the user-files area"},
		{"2", "/etc/passwd",
			"bad import file /etc/passwd: an absolute path is not taken: give a name below the user-files area"},
		{"2", "outside/passwd",
			"bad import file outside/passwd: it leads outside the user-files area, or through a broken symbolic "
			"link"},
	};
	for (const auto& c : refused) {
		ZtcResult r = ztc({kSettings, "--cmd", c.command, R"({"0x100001": {"str": ")" + std::string(c.name) + "\"}}"});
		EXPECT_EQ(r.status, 1) << c.name;
		EXPECT_EQ(r.reply.get<uint32_t>(zt::SYS_ERROR), zt::ERR_BAD_ARGUMENT) << c.name;
		EXPECT_EQ(r.reply.get<std::string>(zt::SYS_ERROR_TEXT), c.text) << c.name;
	}
}

TEST_F(BackupCommandsTest, VacuumIsAJobAndTheDatabaseStaysIntact)
{
	for (int i = 0; i < 10; i++)
		addGroup("group " + std::to_string(i));
	ZtcResult r = ztc({kSettings, "--cmd", "4"});
	EXPECT_EQ(r.reply.get<uint32_t>(zt::OBJ_ID), 1u) << r.out;
	std::vector<std::string> states = statesUntil("running");
	EXPECT_TRUE(inOrder(states,
		{"disabling before vacuum", "vacuuming", "vacuum done", "enabling back after vacuum", "running"}))
		<< ::testing::PrintToString(states);
	EXPECT_EQ(sqliteCli(dataDir() + "/wardex.db", "PRAGMA integrity_check;"), "ok\n");
	EXPECT_EQ(ztc({kDeviceGroups, "--cmd", "0xfe0004"}).status, 0) << "serving again";
}

TEST_F(BackupCommandsTest, JobsLeaveTheDatabaseLibraryAsConfigured)
{
	addGroup("a group");
	command(1, "backup.tar.gz");
	command(2, "backup.tar.gz");
	ASSERT_EQ(ztc({kSettings, "--cmd", "4"}).status, 0);
	ASSERT_EQ(statesUntil("running").back(), "running");
	addGroup("after the jobs");
	// A library shut down between jobs runs the next open unconfigured, which
	// SQLite reports as API misuse.
	EXPECT_EQ(wardex->log().find("misuse"), std::string::npos) << wardex->log();
}

// A server that takes backups of at most 2000 entries.
class BackupEntryBoundTest : public BackupCommandsTest {
protected:
	Process* startWardex() override { return startProgram(WARDEX_BIN, {"--backup-max-entries", "2000"}, 103); }

	// The export "good.tar.gz" with count empty files more, as name.
	void archiveOfManyFiles(const std::string& name, int count)
	{
		std::string dir = user("mk-" + name);
		ASSERT_EQ(shell("mkdir -p '" + dir + "' && tar -C '" + dir + "' -xzf '" + user("good.tar.gz") + "' && cd '" +
					  dir + "/files' && seq 1 " + std::to_string(count) + " | xargs touch && cd .. && tar -czf '" +
					  user(name) + "' wardex.db files && rm -rf '" + dir + "'")
					  .first,
			0);
	}
	// Imports file while a client of its own asks [103, 100] for the state
	// again and again; the state of every answer, until the server runs and
	// no job is left.
	std::vector<std::string> askWhileImporting(const std::string& file)
	{
		std::vector<std::string> answers;
		auto asker = connectClient();
		EXPECT_TRUE(asker);
		ZtcResult r = ztc({kSettings, "--cmd", "2", R"({"0x100001": {"str": ")" + file + R"("}})"});
		EXPECT_EQ(r.status, 0) << r.out;
		for (int i = 0; asker && i < 2000; i++) {
			auto reply = asker->call({103, 100}, 0xfe000d, {}, 30s);
			EXPECT_TRUE(reply) << "no answer after " << ::testing::PrintToString(answers);
			if (!reply)
				break;
			answers.push_back(reply->get<std::string>(3));
			if (answers.back().rfind("running", 0) == 0 && reply->get<bool>(zt::OBJ_DONE))
				break;
			std::this_thread::sleep_for(20ms);
		}
		return answers;
	}
	static bool answeredWhile(const std::vector<std::string>& answers, const std::string& job)
	{
		return std::any_of(answers.begin(), answers.end(),
			[&](const std::string& text) { return text.rfind(job + ": ", 0) == 0; });
	}
};

TEST_F(BackupEntryBoundTest, AnArchiveOfTooManyFilesIsRefusedAndTheSettingsAnswerThroughout)
{
	uint32_t group = addGroup("kept group");
	command(1, "good.tar.gz");
	archiveOfManyFiles("many.tar.gz", 3000);
	archiveOfManyFiles("some.tar.gz", 1500);

	std::vector<std::string> answers = askWhileImporting("many.tar.gz");
	EXPECT_TRUE(answeredWhile(answers, "importing")) << ::testing::PrintToString(answers);
	EXPECT_TRUE(eventLogged("the archive holds more than 2000 entries"));
	EXPECT_TRUE(hasGroup(group));
	EXPECT_FALSE(exists(dataDir() + ".import"));

	// Under the bound the files come in, the state answering all along.
	answers = askWhileImporting("some.tar.gz");
	EXPECT_TRUE(answeredWhile(answers, "importing")) << ::testing::PrintToString(answers);
	EXPECT_EQ(answers.back(), "running");
	EXPECT_TRUE(exists(dataDir() + "/files/1500"));
	EXPECT_FALSE(exists(dataDir() + ".replaced"));
}

// The data directory on a 96 MiB tmpfs, mounted in a mount namespace of the
// test process that the programs it starts share; skipped where none can be
// made.
class BackupOnASmallDiskTest : public BackupCommandsTest {
protected:
	void SetUp() override
	{
		if (!enterPrivateMountNamespace())
			GTEST_SKIP() << "no mount namespace";
		BackupCommandsTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_EQ(::mkdir(user("small").c_str(), 0700), 0);
		if (!small_.mount(user("small"), "size=96m"))
			GTEST_SKIP() << "cannot mount a tmpfs";
		ASSERT_EQ(setSettings(true, "small/data").status, 0);
		ASSERT_TRUE(waitState("running")) << wardex->report();
		while (watcher->receive(300ms)) {
		}  // the states of the move, all passed
	}
	void TearDown() override
	{
		small_.unmount();
		BackupCommandsTest::TearDown();
	}
	uint64_t freeBytes()
	{
		struct statvfs fs {};
		::statvfs(user("small").c_str(), &fs);
		return uint64_t(fs.f_bavail) * fs.f_frsize;
	}

private:
	PrivateTmpfs small_;
};

TEST_F(BackupOnASmallDiskTest, AGzipBombStopsBeforeTheDiskIsFull)
{
	uint32_t group = addGroup("kept group");
	uint64_t freeBefore = freeBytes();
	// 256 MiB of zeros that gzip makes a few hundred KiB.
	ASSERT_EQ(shell("mkdir -p '" + user("mk/files") + "' && echo db > '" + user("mk/wardex.db") +
				  "' && head -c 256M /dev/zero > '" + user("mk/files/zeros") + "' && tar -C '" + user("mk") +
				  "' -czf '" + user("bomb.tar.gz") + "' wardex.db files && rm -rf '" + user("mk") + "'")
				  .first,
		0);
	std::vector<std::string> states = command(2, "bomb.tar.gz", "running; import failed");
	ASSERT_TRUE(inOrder(states, {"importing", "import failed"})) << ::testing::PrintToString(states);
	EXPECT_EQ(states.back().rfind("running; import failed: ", 0), 0u) << states.back();
	std::string why = whyFailed(states, "import");
	EXPECT_NE(why.find("extracting more would leave less than"), std::string::npos) << why;
	EXPECT_TRUE(eventLogged("bytes free on the disk"));
	EXPECT_TRUE(hasGroup(group));
	EXPECT_FALSE(exists(user("small/data.import")));
	EXPECT_GE(freeBytes() + (1 << 20), freeBefore) << "the staged part is gone";
}

}  // namespace
}  // namespace wardex::test
