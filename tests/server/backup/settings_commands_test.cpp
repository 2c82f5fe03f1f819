// Export, import, vacuum and debug as settings commands of an App on a
// recording looper: the jobs and state texts they go through, the round trip
// of a store, damaged and wrong import files that leave the store as it was,
// an older XML export, the confined file names and the debug dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>

#include "archive/backup.h"
#include "archive/tar_format.h"
#include "archive/tar_writer.h"
#include "platform/courier/errors.h"
#include "server/backup/store_swap.h"
#include "server/db/db.h"
#include "server/settings/settings_commands.h"
#include "tests/server/app/app_fixture.h"
#include "tests/server/backup/backup_test_files.h"
#include "tests/support/failing_vfs.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_files.h"
#include "tests/support/sqlite_cli.h"

namespace apptest {
namespace {

using zt::message;
using namespace backuptest;

// Drives the settings commands and watches the states they publish. command() leaves the jobs
// queued, for tests that look at refusals or stop between jobs; run() drains them. states() takes
// what was published since its last call, so a test calls it once before the command it watches,
// to drop what came earlier.
class SettingsCommandsTest : public AppFixture {
protected:
	void SetUp() override
	{
		AppFixture::SetUp();
		// states() reads the notifications this subscription asks for. It comes after the base
		// SetUp, which makes the looper.
		message subscribed = looper->call({HANDLER_SETTINGS}, zt::CMD_SUBSCRIBE);
		ASSERT_FALSE(zt::isError(subscribed));
	}

	message command(uint32_t number, const std::string& file = "")
	{
		message m;
		// An empty name leaves the argument out instead of sending an empty string; that is how
		// the "no file name given" refusal is reached, and how vacuum is sent.
		if (!file.empty())
			m.insert(SETTINGS_ARG_PATH, file);
		return looper->call({HANDLER_SETTINGS}, number, m);
	}
	// Runs a command's jobs; the reply.
	message run(uint32_t number, const std::string& file = "")
	{
		message reply = command(number, file);
		runJobs();
		return reply;
	}
	// The state texts published so far, each once in a row; then forgotten.
	std::vector<std::string> states()
	{
		std::vector<std::string> texts;
		// Replies are skipped, and so are messages whose state field is not a string.
		for (const message& m : looper->sent)
			if (!m.get<bool>(zt::SYS_IS_REPLY) && m.kind(SETTINGS_STATE) == zt::FieldKind::String) {
				std::string text = m.get<std::string>(SETTINGS_STATE);
				// Only neighbours are merged: running, running, exporting, running gives running,
				// exporting, running.
				if (texts.empty() || texts.back() != text)
					texts.push_back(text);
			}
		// Clears the looper's whole record, replies included, so the next call begins with what is
		// sent from here on.
		looper->sent.clear();
		return texts;
	}
	std::string user(const std::string& name) const { return root("/flash/user/" + name); }
	// An archive written by our own tar writer: entries of name and content
	// ("dir/" names a directory).
	std::string handMadeArchive(const std::string& name,
		const std::vector<std::pair<std::string, std::string>>& entries)
	{
		Tar tar(user(name));
		EXPECT_TRUE(tar.open());
		for (const auto& [entry, content] : entries) {
			// back() needs a name that is not empty. Names are written as given, so an archive can
			// hold entries such as "../escaped".
			bool dir = entry.back() == '/';
			EXPECT_TRUE(tarWriteHeader(tar, entry, dir ? kTarDirectory : kTarFile, content.size()));
			if (!dir) {
				// Tar content fills whole blocks of 512 bytes, while the header keeps the true
				// size. One byte gets 511 zeros; 4096 bytes get none, because the outer remainder
				// turns 512 into 0.
				std::string padded = content + std::string((512 - content.size() % 512) % 512, '\0');
				EXPECT_TRUE(tar.write(padded.data(), padded.size()));
			}
		}
		// Two blocks of zeros mark the end of a tar archive.
		std::string end(1024, '\0');
		EXPECT_TRUE(tar.write(end.data(), end.size()));
		EXPECT_TRUE(tar.finish());
		return name;
	}
};

TEST_F(SettingsCommandsTest, ExportOfARunningServerStopsArchivesAndRunsAgain)
{
	apply(true, "data");
	addGroup("exported group");
	// Drops the states of the enable, whose "running" would otherwise stand among those of the
	// export.
	states();
	message reply = run(SETTINGS_CMD_EXPORT, "backup.tar.gz");
	EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_ID), 1u) << reply.dump2();
	std::vector<std::string> seen = states();
	// Checked as a sequence with gaps allowed, since progress texts may stand between these
	// states.
	EXPECT_TRUE(inOrder(seen,
		{"disabling before export", "disabling before export: stopped", "exporting", "exporting: 100% complete",
			"export done", "enabling back after export", "running"}))
		<< ::testing::PrintToString(seen);
	EXPECT_EQ(state(), "running");
	struct stat st;
	ASSERT_EQ(::stat(user("backup.tar.gz").c_str(), &st), 0);
	// The archive holds the whole store, so only its owner may read or write it.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	// Once the last job has ended, neither a job's name nor the path of the archive may stay
	// behind in the application.
	EXPECT_TRUE(app->record().currentJob.empty());
	EXPECT_TRUE(app->transferPath().empty());
}

TEST_F(SettingsCommandsTest, ExportWhileDisabledOnlyExportsAndAFailureKeepsTheOlderArchive)
{
	apply(true, "data");
	apply(false, "data");
	states();
	run(SETTINGS_CMD_EXPORT, "backup.tar.gz");
	std::vector<std::string> seen = states();
	// The first state is the export itself and the last its end: a server that was not running is
	// neither stopped before nor started after.
	EXPECT_EQ(seen.front(), "exporting");
	EXPECT_EQ(seen.back(), "export done");
	EXPECT_FALSE(app->serverExists());

	// A data directory without a database cannot be exported.
	std::string older = fileText(user("backup.tar.gz"));
	// Points the settings at another directory without enabling, so no server makes a database in
	// it.
	apply(false, "empty");
	ASSERT_TRUE(root.writeFile("/flash/user/empty/.keep", ""));
	// The same file name as the export that worked: the failed one must leave that archive byte
	// for byte as it was.
	run(SETTINGS_CMD_EXPORT, "backup.tar.gz");
	EXPECT_EQ(state(), "export failed");
	EXPECT_EQ(fileText(user("backup.tar.gz")), older);
}

TEST_F(SettingsCommandsTest, FileNamesOutsideTheUserFilesOrInsideTheStoreAreRefused)
{
	apply(true, "data");
	struct Case {
		uint32_t command;
		std::string file;
		std::string text;
	};
	// The three endings that several cases share; each refusal puts the command's kind and the
	// name as given in front.
	const std::string dots = ": \"..\" is not taken: give a name below the user-files area";
	const std::string absolute = ": an absolute path is not taken: give a name below the user-files area";
	const std::string store = ": it lies in the data directory or beside it, where an import swaps the store";
	for (const Case& c : {Case{SETTINGS_CMD_EXPORT, "../out.tar.gz", "bad export file ../out.tar.gz" + dots},
			 Case{SETTINGS_CMD_EXPORT, "/tmp/out.tar.gz", "bad export file /tmp/out.tar.gz" + absolute},
			 Case{SETTINGS_CMD_EXPORT, "", "bad export file: no file name given"},
			 Case{SETTINGS_CMD_IMPORT, "a/../../in.tar.gz", "bad import file a/../../in.tar.gz" + dots},
			 Case{SETTINGS_CMD_IMPORT, "/etc/passwd", "bad import file /etc/passwd" + absolute},
			 Case{SETTINGS_CMD_IMPORT, "./", "bad import file ./: the name comes to no file"},
			 // the store itself: an import would delete its own file with the old store
			 Case{SETTINGS_CMD_EXPORT, "data/files/out.tar.gz", "bad export file data/files/out.tar.gz" + store},
			 Case{SETTINGS_CMD_IMPORT, "data/in.tar.gz", "bad import file data/in.tar.gz" + store},
			 Case{SETTINGS_CMD_IMPORT, "data", "bad import file data" + store},
			 Case{SETTINGS_CMD_EXPORT, "data.import/out.tar.gz", "bad export file data.import/out.tar.gz" + store}}) {
		// command() and not run(): a job queued by mistake has to be still there for the
		// pendingJobs() check.
		message reply = command(c.command, c.file);
		EXPECT_EQ(zt::getError(reply), zt::ERR_BAD_ARGUMENT) << c.file;
		EXPECT_EQ(zt::getErrorText(reply), c.text) << c.file;
		EXPECT_EQ(app->pendingJobs(), 0u);
	}
	EXPECT_EQ(state(), "running");
}

TEST_F(SettingsCommandsTest, AFileThatCannotBeUsedIsRefusedBeforeTheServerStops)
{
	apply(true, "data");
	ASSERT_TRUE(root.writeFile("/flash/user/empty.tar.gz", ""));
	// Written only for the folder that this makes, which serves as a name that is no file for both
	// the import and the export.
	ASSERT_TRUE(root.writeFile("/flash/user/folder/.keep", ""));
	struct Case {
		uint32_t command;
		std::string file;
		std::string text;
	};
	for (const Case& c :
		{Case{SETTINGS_CMD_IMPORT, "missing.tar.gz", "bad import file missing.tar.gz: No such file or directory"},
			Case{SETTINGS_CMD_IMPORT, "folder", "bad import file folder: not a file"},
			Case{SETTINGS_CMD_IMPORT, "empty.tar.gz", "bad import file empty.tar.gz: the file is empty"},
			Case{SETTINGS_CMD_EXPORT, "nowhere/out.tar.gz",
				"bad export file nowhere/out.tar.gz: its folder: No such file or directory"},
			Case{SETTINGS_CMD_EXPORT, "folder", "bad export file folder: a directory has that name"}}) {
		// Emptied before each command, so the check at the end of the loop shows that a refusal
		// publishes no state at all.
		states();
		message reply = command(c.command, c.file);
		EXPECT_EQ(zt::getError(reply), zt::ERR_BAD_ARGUMENT) << c.file;
		EXPECT_EQ(zt::getErrorText(reply), c.text) << c.file;
		EXPECT_EQ(app->pendingJobs(), 0u) << c.file;
		EXPECT_TRUE(states().empty()) << c.file;
	}
	EXPECT_EQ(state(), "running");
}

TEST_F(SettingsCommandsTest, ASecondCommandIsRefusedWithTheFirstOnesJob)
{
	apply(true, "data");
	// Left waiting in the queue, so each of the three commands below meets it.
	ASSERT_FALSE(zt::isError(command(SETTINGS_CMD_EXPORT, "one.tar.gz")));
	for (uint32_t second : {SETTINGS_CMD_EXPORT, SETTINGS_CMD_IMPORT, SETTINGS_CMD_VACUUM}) {
		message reply = command(second, "two.tar.gz");
		// The text is the name of the job that waits first, "disabling before export", whichever
		// command is refused.
		EXPECT_EQ(zt::getErrorText(reply), "disabling before export") << second;
	}
	runJobs();
	EXPECT_EQ(state(), "running");
	EXPECT_FALSE(exists(user("two.tar.gz")));
}

TEST_F(SettingsCommandsTest, RoundTripBringsBackObjectsAndFiles)
{
	apply(true, "data");
	uint32_t kept = addGroup("kept group");
	writeText(dataDir() + "/files/notes.txt", "exported text");
	run(SETTINGS_CMD_EXPORT, "backup.tar.gz");
	ASSERT_EQ(state(), "running");

	// The store now departs from the archive in both directions: a group added and one removed, a
	// file changed and one added. The import has to undo all four.
	uint32_t later = addGroup("later group");
	message remove;
	remove.insert(zt::OBJ_ID, kept);
	ASSERT_FALSE(zt::isError(looper->call({kDeviceGroups}, zt::CMD_REMOVEOBJ, remove)));
	writeText(dataDir() + "/files/notes.txt", "changed text");
	writeText(dataDir() + "/files/later.txt", "later");
	states();

	message reply = run(SETTINGS_CMD_IMPORT, "backup.tar.gz");
	EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_ID), 1u);
	std::vector<std::string> seen = states();
	EXPECT_TRUE(
		inOrder(seen, {"disabling before import", "importing", "import done", "enabling back after import", "running"}))
		<< ::testing::PrintToString(seen);
	EXPECT_TRUE(hasObject(kDeviceGroups, kept));
	EXPECT_FALSE(hasObject(kDeviceGroups, later));
	EXPECT_EQ(fileText(dataDir() + "/files/notes.txt"), "exported text");
	// The files folder is replaced and not merged: a file made after the export is gone.
	EXPECT_FALSE(exists(dataDir() + "/files/later.txt"));
	EXPECT_TRUE(exists(dataDir() + "/files/default"));
	// An import works in two places beside the data directory, one for the new store and one for
	// the old; neither may remain after it succeeded.
	ImportPlaces places = importPlacesFor(dataDir());
	EXPECT_FALSE(exists(places.staging));
	EXPECT_FALSE(exists(places.replaced));
}

TEST_F(SettingsCommandsTest, BadImportFilesLeaveTheStoreAsItWas)
{
	apply(true, "data");
	uint32_t group = addGroup("unchanged group");
	writeText(dataDir() + "/files/notes.txt", "unchanged");
	run(SETTINGS_CMD_EXPORT, "good.tar.gz");
	std::string good = fileText(user("good.tar.gz"));

	std::string flipped = good;
	// One bit changed in the middle, with the length kept, so the damage cannot be told from the
	// file's size.
	flipped[flipped.size() / 2] ^= 0x10;
	writeText(user("truncated.tar.gz"), good.substr(0, good.size() / 2));
	writeText(user("flipped.tar.gz"), flipped);
	writeText(user("wrong.txt"), "just some words\n");
	handMadeArchive("escape.tar.gz", {{"wardex.db", "x"}, {"../escaped", "outside"}});
	// A sound archive without the database, and below one whose wardex.db has the right name but
	// holds 4096 letters instead of a database.
	handMadeArchive("nodb.tar.gz", {{"files/", ""}, {"files/a.txt", "a"}});
	handMadeArchive("notadb.tar.gz", {{"wardex.db", std::string(4096, 'z')}, {"files/", ""}});

	// A missing, empty or folder name is refused before the server stops
	// (AFileThatCannotBeUsedIsRefusedBeforeTheServerStops).
	struct Case {
		std::string file;
		std::string reason;  // part of the progress text that says why
	};
	for (const Case& c : {Case{"truncated.tar.gz", ""}, Case{"flipped.tar.gz", ""},
			 Case{"wrong.txt", "neither an xml export nor a backup archive"}, Case{"escape.tar.gz", "escaped"},
			 Case{"nodb.tar.gz", "no wardex.db in the archive"},
			 Case{"notadb.tar.gz", "wardex.db in the archive is not usable"}}) {
		states();
		run(SETTINGS_CMD_IMPORT, c.file);
		std::vector<std::string> seen = states();
		EXPECT_TRUE(inOrder(seen, {"importing", "import failed"})) << c.file << " " << ::testing::PrintToString(seen);
		// The reason is the state published just before "import failed". The assertion keeps
		// failed - 1 from reaching before the first state.
		auto failed = std::find(seen.begin(), seen.end(), "import failed");
		ASSERT_NE(failed, seen.begin()) << c.file;
		std::string why = *(failed - 1);
		EXPECT_EQ(why.rfind("importing: ", 0), 0u) << c.file << ": " << why;
		// An empty reason is found in any text, so for the truncated and the flipped archive only
		// the "importing: " prefix is checked.
		EXPECT_NE(why.find(c.reason), std::string::npos) << c.file << ": " << why;
		// Running on, and the state after the job says why the import failed.
		EXPECT_EQ(seen.back(), "running; import failed: " + why.substr(std::string("importing: ").size())) << c.file;
		// The group and the file are read through the server that was started again, on the store
		// it had before the import.
		EXPECT_TRUE(hasObject(kDeviceGroups, group)) << c.file;
		EXPECT_EQ(fileText(dataDir() + "/files/notes.txt"), "unchanged") << c.file;
		EXPECT_FALSE(exists(root("/flash/escaped")));
		EXPECT_FALSE(exists(importPlacesFor(dataDir()).staging)) << c.file;
	}
}

// A disk that fails under an export or an import: the state texts say so,
// the older archive and the store stay as they were, and the server runs on.
TEST_F(SettingsCommandsTest, WritesThatFailAtTheDiskAreReportedAndLoseNothing)
{
	apply(true, "data");
	uint32_t group = addGroup("unchanged group");
	writeText(dataDir() + "/files/notes.txt", "unchanged");
	run(SETTINGS_CMD_EXPORT, "good.tar.gz");
	std::string good = fileText(user("good.tar.gz"));
	struct Case {
		const char* what;
		uint32_t command;
		// The first value is the error that writes report and the last the one that a sync
		// reports, as the second case shows, where only the sync fails.
		wardex::test::WriteFault fault;
		std::string failedState;
		std::string reason;
	};
	const Case cases[] = {
		{"export onto a full disk", SETTINGS_CMD_EXPORT, {ENOSPC, 0, 0}, "export failed", "No space left on device"},
		{"export whose sync fails", SETTINGS_CMD_EXPORT, {0, 0, EIO}, "export failed", "sync failed"},
		{"import onto a disk that fills", SETTINGS_CMD_IMPORT, {ENOSPC, 2000, 0}, "import failed",
			"No space left on device"},
		{"import onto a failing disk", SETTINGS_CMD_IMPORT, {EIO, 0, 0}, "import failed", "Input/output error"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		states();
		{
			// The fault lasts while run() drains the command's jobs and ends with the block, so
			// neither the checks below nor the next case's start meet it.
			wardex::test::FailingWrites failing(c.fault);
			run(c.command, "good.tar.gz");
		}
		std::vector<std::string> seen = states();
		// The assertions after this make sure that a state stands before the failure, as failed -
		// 1 is read for the reason.
		auto failed = std::find(seen.begin(), seen.end(), c.failedState);
		ASSERT_NE(failed, seen.end()) << ::testing::PrintToString(seen);
		ASSERT_NE(failed, seen.begin());
		EXPECT_NE((failed - 1)->find(c.reason), std::string::npos) << *(failed - 1);
		// The failure stays in the state once the server runs again.
		const std::string work = c.command == SETTINGS_CMD_IMPORT ? "importing: " : "exporting: ";
		// The job's own prefix is cut off, so what remains is the bare reason, put behind the
		// failed state.
		EXPECT_EQ(state(), "running; " + c.failedState + ": " + (failed - 1)->substr(work.size()));
		// The exports write to this same name, so a failed one must not have touched the older
		// archive; the imports only read it.
		EXPECT_EQ(fileText(user("good.tar.gz")), good);
		EXPECT_TRUE(hasObject(kDeviceGroups, group));
		EXPECT_EQ(fileText(dataDir() + "/files/notes.txt"), "unchanged");
		EXPECT_FALSE(exists(importPlacesFor(dataDir()).staging));
		EXPECT_FALSE(exists(importPlacesFor(dataDir()).replaced));
	}
	std::vector<std::string> userFiles;
	// Only regular files directly in the user-files area are listed. The data directory is passed
	// over, and a half-written archive under whatever name would show.
	for (const auto& e : std::filesystem::directory_iterator(user("")))
		if (e.is_regular_file())
			userFiles.push_back(e.path().filename().string());
	EXPECT_EQ(userFiles, std::vector<std::string>{"good.tar.gz"}) << "no temporary archive is left";
}

TEST_F(SettingsCommandsTest, AnImportedStoreThatDoesNotStartGivesWayToTheOldOne)
{
	apply(true, "data");
	addGroup("exported group");
	run(SETTINGS_CMD_EXPORT, "backup.tar.gz");
	uint32_t later = addGroup("later group");
	// Queued with command() so that the test can stop between the jobs; run() would go straight on
	// to the start.
	ASSERT_FALSE(zt::isError(command(SETTINGS_CMD_IMPORT, "backup.tar.gz")));
	// Each step runs one job. After these two the new store is in place, and the job that starts
	// the server on it still waits.
	app->step(false);  // disabling
	app->step(false);  // importing
	// Makes sure the file below is spoilt after the swap: any earlier and the damage would hit the
	// old store.
	ASSERT_EQ(state(), "import done");
	// Spoilt between its load in staging and the start on it.
	writeText(dataDir() + "/wardex.db", std::string(8192, 'z'));
	// The start fails on the spoilt database, the old store is put back, and the server starts on
	// that.
	runJobs();
	// Running on the old store, and the state says why.
	EXPECT_EQ(state().rfind("running; import failed: the imported store did not start: ", 0), 0u) << state();
	// This group was added after the export, so only the old store has it: finding it tells which
	// store is being served.
	EXPECT_TRUE(hasObject(kDeviceGroups, later));
	EXPECT_FALSE(exists(importPlacesFor(dataDir()).replaced));
	bool logged = false;
	message entries = looper->call({kLogEntries}, zt::CMD_GETALL);
	// The log is read through the running server's own entries, so the failure has to be recorded
	// in the store that came back. One entry with this beginning is enough.
	for (const message& entry : entries.get<std::vector<message>>(zt::OBJ_ITEMS))
		logged = logged ||
			entry.get<std::string>(zt::OBJ_NAME).rfind("import failed: the imported store did not start", 0) == 0;
	EXPECT_TRUE(logged) << entries.dump2();
}

TEST_F(SettingsCommandsTest, OlderXmlExportImportsThroughTheCommand)
{
	apply(true, "data");
	uint32_t group = addGroup("replaced group");
	std::string xml = oldXmlExport();
	ASSERT_FALSE(xml.empty());
	writeText(user("old_export.xml"), xml);
	states();
	run(SETTINGS_CMD_IMPORT, "old_export.xml");
	std::vector<std::string> seen = states();
	// Progress per object is paced: the job's start and end are what is
	// always seen. The export's File named outside the files folder, its
	// object of an unknown type and its element of no type are refused, and
	// the states say so.
	const std::string refused = "import done: refused 3 of 28 objects of the export: wardex.log says why, after "
								"\"import backup " +
		user("old_export.xml") + "\"";
	// The same sentence appears twice, first as the end of the import job and then behind
	// "running; ", where it stays for a client that reads the state later.
	EXPECT_TRUE(inOrder(seen, {"importing", refused, "running; " + refused})) << ::testing::PrintToString(seen);
	// The export's device is there and the group made before is not: an XML import also replaces
	// the store and does not add to it.
	EXPECT_TRUE(hasObject(kDevices, 10010));
	EXPECT_FALSE(hasObject(kDeviceGroups, group));
	EXPECT_FALSE(looper->serving() && !app->serverStarted());
}

// The staged store's database refuses its writes: the import fails with the
// store as it was, instead of putting a store in place that lacks objects.
TEST_F(SettingsCommandsTest, AStagedStoreThatCannotBeWrittenDoesNotReplaceTheStore)
{
	ref<DB> library = new DB;  // keeps SQLite, and so the shim, in place while servers come and go
	wardex::test::FailingVfs vfs;
	// The server starts before the fault is set, so its own database opens and writes as usual.
	apply(true, "data");
	uint32_t group = addGroup("kept group");
	writeText(user("old_export.xml"), oldXmlExport());
	states();
	// The path names the write-ahead log of the staged store only. The live database lies in data/
	// and not in data.import/, so its writes go through.
	vfs.set({SQLITE_FULL, false, 0, ".import/wardex.db-wal"});
	run(SETTINGS_CMD_IMPORT, "old_export.xml");
	std::vector<std::string> seen = states();
	// Without a write that met the fault, the checks below would say nothing about a full disk.
	EXPECT_GT(vfs.failures(), 0u);
	// The fault ends before the store is looked at.
	vfs.pass();
	EXPECT_TRUE(inOrder(seen, {"importing", "import failed"})) << ::testing::PrintToString(seen);
	auto failed = std::find(seen.begin(), seen.end(), "import failed");
	ASSERT_NE(failed, seen.begin());
	EXPECT_NE((failed - 1)->find("database or disk is full"), std::string::npos) << *(failed - 1);
	EXPECT_EQ(state().rfind("running; import failed: xml import failed: ", 0), 0u) << state();
	// The group of the old store is there and the export's device is not, so no part of the staged
	// store was taken over.
	EXPECT_TRUE(hasObject(kDeviceGroups, group));
	EXPECT_FALSE(hasObject(kDevices, 10010));
	EXPECT_FALSE(exists(importPlacesFor(dataDir()).staging));
}

TEST_F(SettingsCommandsTest, BrokenXmlExportFailsWithoutTouchingTheStore)
{
	apply(true, "data");
	uint32_t group = addGroup("kept group");
	// The first device is complete and the text breaks off inside the second, so the error comes
	// after a good object was read. That object must not reach the store either.
	writeText(user("broken.xml"),
		"<wardex><Device><sys-type>15</sys-type><sys-id>10077</sys-id></Device><Device><a><b>");
	run(SETTINGS_CMD_IMPORT, "broken.xml");
	EXPECT_EQ(state().rfind("running; import failed: ", 0), 0u) << state();
	EXPECT_TRUE(hasObject(kDeviceGroups, group));
	EXPECT_FALSE(hasObject(kDevices, 10077));
}

TEST_F(SettingsCommandsTest, VacuumRunsAsAJobAndLeavesAnIntactDatabase)
{
	apply(true, "data");
	for (int i = 0; i < 20; i++)
		addGroup("group " + std::to_string(i));
	states();
	message reply = run(SETTINGS_CMD_VACUUM);
	EXPECT_EQ(reply.get<uint32_t>(zt::OBJ_ID), 1u);
	std::vector<std::string> seen = states();
	EXPECT_TRUE(
		inOrder(seen, {"disabling before vacuum", "vacuuming", "vacuum done", "enabling back after vacuum", "running"}))
		<< ::testing::PrintToString(seen);
	// Stops the server first, so that the command-line tool checks a database which nothing else
	// has open.
	apply(false, "data");
	EXPECT_EQ(wardex::test::sqliteCli(dataDir() + "/wardex.db", "PRAGMA integrity_check;"), "ok\n");

	// A directory in which no server ever ran. Changing to it while disabled is accepted, and
	// makes no database.
	apply(false, "nothing");
	run(SETTINGS_CMD_VACUUM);
	// No disabling or enabling states are expected this time, as there was no server to stop.
	seen = states();
	EXPECT_TRUE(
		inOrder(seen, {"vacuuming", "vacuuming: could not open db: unable to open database file", "vacuum failed"}))
		<< ::testing::PrintToString(seen);
	// SQLite makes a missing file when it opens one with its default flags; a vacuum must fail
	// instead of leaving a new, empty database behind.
	EXPECT_FALSE(exists(dataDir("nothing") + "/wardex.db"));
}

TEST_F(SettingsCommandsTest, AKilledImportIsUndoneAtTheNextEnable)
{
	apply(true, "data");
	uint32_t group = addGroup("survivor");
	// Disabled, so that the traces of a killed import can be laid out by hand; the next enable has
	// to find and clear them.
	apply(false, "data");
	ImportPlaces places = importPlacesFor(dataDir());

	// Killed while staging: the half-built store goes.
	ASSERT_TRUE(root.writeFile("/flash/user/data.import/wardex.db", "half"));
	// The data directory is whole, so the staged store beside it counts as unfinished and is
	// dropped.
	apply(true, "data");
	EXPECT_TRUE(hasObject(kDeviceGroups, group));
	EXPECT_FALSE(exists(places.staging));
	apply(false, "data");

	// Killed between the two renames of a swap: the old store comes back.
	ASSERT_EQ(::rename(places.dataDir.c_str(), places.replaced.c_str()), 0);
	ASSERT_TRUE(root.writeFile("/flash/user/data.import/wardex.db", "new"));
	// The old store wins although a new one lies ready, since that import did not come to its end.
	// Both places beside the data directory are cleared.
	apply(true, "data");
	EXPECT_EQ(state(), "running");
	EXPECT_TRUE(hasObject(kDeviceGroups, group));
	EXPECT_FALSE(exists(places.replaced));
	EXPECT_FALSE(exists(places.staging));
}

TEST_F(SettingsCommandsTest, DebugDumpsMapsAndObjectsOfARunningServerOnly)
{
	// The text of the dump file that one debug command wrote, after checking
	// that the log names it; "" when it wrote none.
	std::string lastLog;
	// Dumps are found by comparing the log folder before and after the command. lastLog is set
	// before the early return, so a test can read why no file was written.
	auto debug = [&](std::vector<uint32_t> path) {
		message m;
		// An empty path leaves the argument out, which asks for the Root map.
		if (!path.empty())
			m.insert_vector(SETTINGS_ARG_PATH, path);
		// The number is only passed through: it comes back in the heading of the dump, "debug [49]
		// 7".
		m.insert(SETTINGS_ARG_OBJECT, uint32_t{7});
		std::vector<std::string> before = wardex::test::debugDumpFiles(root("/log"));
		zt::LogCapture log;
		message reply = looper->call({HANDLER_SETTINGS}, SETTINGS_CMD_DEBUG, m);
		lastLog = log.text();
		EXPECT_FALSE(zt::isError(reply));
		// Unlike the commands that queue jobs, this one replies without an id and has done its
		// work when the call returns, so no runJobs() is needed.
		EXPECT_TRUE(reply.empty() || !reply.has(zt::OBJ_ID));
		std::vector<std::string> after = wardex::test::debugDumpFiles(root("/log"));
		if (after.size() == before.size())
			return std::string();
		EXPECT_EQ(after.size(), before.size() + 1);
		std::vector<std::string> added;
		// set_difference needs both lists in ascending order, so it depends on debugDumpFiles()
		// giving them sorted.
		std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
		// at(0) throws when no name was added, where an index would read past the end.
		EXPECT_EQ(log.lines(zt::LogLevel::Info),
			std::vector<std::string>{"Server: debug dump written to " + added.at(0)});
		return wardex::test::fileText(added.at(0));
	};
	EXPECT_EQ(debug({kDeviceGroups}), "") << "disabled: nothing";
	EXPECT_NE(lastLog.find("debug dump failed: the server is not running"), std::string::npos) << lastLog;
	apply(true, "data");
	uint32_t a = addGroup("first dumped");
	uint32_t b = addGroup("second dumped");
	addGroup("third dumped");

	std::string whole = debug({kDeviceGroups});
	EXPECT_NE(whole.find("Server: debug [49] 7"), std::string::npos) << whole;
	EXPECT_NE(whole.find("third dumped"), std::string::npos) << whole;
	// The first number picks the map and the others pick objects in it. The third group is not
	// asked for and must be missing, while an id without an object gets a line of its own with
	// NULL.
	std::string two = debug({kDeviceGroups, a, b, 4000000});
	EXPECT_NE(two.find("obj " + std::to_string(a) + " "), std::string::npos) << two;
	EXPECT_NE(two.find("second dumped"), std::string::npos);
	EXPECT_EQ(two.find("third dumped"), std::string::npos);
	EXPECT_NE(two.find("obj 4000000 NULL"), std::string::npos) << two;
	// A map number that nobody serves writes no file; the reason goes to the log and the reply is
	// still no error.
	EXPECT_EQ(debug({999}), "");
	EXPECT_NE(lastLog.find("debug dump failed: could not find handler [999]"), std::string::npos) << lastLog;
	std::string all = debug({});
	EXPECT_NE(all.find("objs("), std::string::npos) << "the Root map, its maps as objects";
	// The dump of the Root map stops at the maps themselves: the groups inside them are not
	// written out.
	EXPECT_EQ(all.find("third dumped"), std::string::npos);
}

}  // namespace
}  // namespace apptest
