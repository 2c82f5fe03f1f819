// A store and a backup written by a build for one architecture open on a
// build for another (the device's 32-bit MIPS and a 64-bit development
// machine): the stored rows, the flattened objects in them and the archive
// are byte formats, not memory images. tests/scripts/cross_store_test.sh runs
// "Write" on one build and "Read" on the other, both ways; run alone, without
// the folders named in the environment, both cases skip.
//   WARDEX_CROSS_STORE_OUT: where Write leaves wardex.db and backup.tar.gz
//   WARDEX_CROSS_STORE_IN:  where Read finds them
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "server/settings/settings_commands.h"
#include "tests/server/app/app_fixture.h"

namespace apptest {
namespace {

using zt::message;

// Names that cross every width and encoding the flattened form has: empty,
// one byte, several UTF-8 bytes, longer than a short-string field.
const std::vector<std::string> kGroupNames{
	"",
	"a",
	"Zürich rack ⚡",
	std::string(300, 'x'),
	"tab\there",
};
const std::string kFileText = "files/ travels with the store\n";

std::string readAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

bool copyFile(const std::string& from, const std::string& to)
{
	std::ifstream in(from, std::ios::binary);
	std::ofstream out(to, std::ios::binary | std::ios::trunc);
	out << in.rdbuf();
	return in.good() && out.good();
}

class CrossStore : public AppFixture {
protected:
	message settingsCommand(uint32_t command, const std::string& file)
	{
		message m;
		m.insert(SETTINGS_ARG_PATH, file);
		message reply = looper->call({HANDLER_SETTINGS}, command, m);
		runJobs();
		return reply;
	}
	// The names of every device group the running server holds.
	std::multiset<std::string> groupNames()
	{
		std::multiset<std::string> names;
		AMsgMap* groups = app->server()->catalogue()->findMap(kDeviceGroups);
		for (BaseObject* o = groups->next(nullptr); o; o = groups->next(o)) {
			message m;
			m.insert(zt::OBJ_ID, o->id);
			names.insert(looper->call({kDeviceGroups}, zt::CMD_GETOBJ, m).get<std::string>(zt::OBJ_NAME));
		}
		return names;
	}
	// Whether every group the writer added is there (a fresh store has
	// default objects of its own beside them).
	bool holdsWrittenGroups()
	{
		std::multiset<std::string> held = groupNames();
		std::multiset<std::string> written(kGroupNames.begin(), kGroupNames.end());
		return std::includes(held.begin(), held.end(), written.begin(), written.end());
	}
};

TEST_F(CrossStore, Write)
{
	const char* out = std::getenv("WARDEX_CROSS_STORE_OUT");
	if (!out)
		GTEST_SKIP() << "run by cross_store_test.sh";
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	for (const std::string& name : kGroupNames)
		addGroup(name);
	ASSERT_TRUE(root.writeFile("/flash/user/data/files/note.txt", kFileText));
	ASSERT_FALSE(HasFailure());
	ASSERT_FALSE(zt::isError(settingsCommand(SETTINGS_CMD_EXPORT, "backup.tar.gz")));
	apply(false, "data");
	ASSERT_TRUE(copyFile(dataDir() + "/wardex.db", std::string(out) + "/wardex.db"));
	ASSERT_TRUE(copyFile(root("/flash/user/backup.tar.gz"), std::string(out) + "/backup.tar.gz"));
}

TEST_F(CrossStore, Read)
{
	const char* in = std::getenv("WARDEX_CROSS_STORE_IN");
	if (!in)
		GTEST_SKIP() << "run by cross_store_test.sh";

	// The database file itself, as a data directory copied from the other machine.
	ASSERT_TRUE(root.writeFile("/flash/user/copied/wardex.db", readAll(std::string(in) + "/wardex.db")));
	apply(true, "copied");
	ASSERT_EQ(state(), "running");
	EXPECT_TRUE(holdsWrittenGroups());
	apply(false, "copied");

	// The backup, imported into a store of this build.
	ASSERT_TRUE(root.writeFile("/flash/user/backup.tar.gz", readAll(std::string(in) + "/backup.tar.gz")));
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	ASSERT_FALSE(zt::isError(settingsCommand(SETTINGS_CMD_IMPORT, "backup.tar.gz")));
	ASSERT_EQ(state(), "running") << "the import's state";
	EXPECT_TRUE(holdsWrittenGroups());
	EXPECT_EQ(readAll(dataDir() + "/files/note.txt"), kFileText);
}

}  // namespace
}  // namespace apptest
