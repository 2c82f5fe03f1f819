// The application object on a recording looper: settings changes and the
// jobs they queue, their refusals, the gate in front of the server's handlers,
// the shutdown command, and a disable and enable cycle keeping the store.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/courier/errors.h"
#include "server/db/database.h"
#include "server/rules/stats_sampler.h"
#include "tests/server/app/app_fixture.h"
#include "tests/server/path_exists.h"

namespace apptest {
namespace {

using zt::message;

using wardex::test::exists;

// Adds a snapshot of the store to the fixture: two equal results of mapSizes() mean the same maps
// in the same order with as many objects each. Sizes do not show which objects those are, so a
// test that compares them also reads an object back.
class AppTest : public AppFixture {
protected:
	// Objects per map, in root order; undo records live only as long as
	// their run, so the History Actions map is left out.
	std::vector<uint32_t> mapSizes()
	{
		constexpr uint32_t kHistoryActions = 2;
		std::vector<uint32_t> sizes;
		// This local root hides the fixture's TestRoot of the same name. It is reached through
		// app->server(), so the snapshot can be taken only while the server exists.
		Handlers* root = app->server()->catalogue()->root();
		// next(nullptr) gives the first object and a null ends the walk. The static_cast below is
		// unchecked: it relies on the catalogue's root holding nothing but maps.
		for (BaseObject* o = root->next(nullptr); o; o = root->next(o))
			if (o->id != kHistoryActions)
				sizes.push_back(static_cast<AMsgMap*>(o)->size());
		return sizes;
	}
};

TEST_F(AppTest, FreshEnableRunsAndLaysOutTheDataDirectory)
{
	EXPECT_EQ(state(), "stopped");
	// The reply is made before the jobs run, so a reply without an error says only that the change
	// was accepted; the checks after it show what the jobs did.
	message reply = apply(true, "data");
	EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	EXPECT_EQ(state(), "running");
	EXPECT_TRUE(app->serverStarted());
	EXPECT_TRUE(exists(dataDir() + "/wardex.db"));
	EXPECT_TRUE(exists(dataDir() + "/files"));
	EXPECT_TRUE(exists(dataDir() + "/files/default"));
	EXPECT_TRUE(app->watchdogArmed());
}

TEST_F(AppTest, SettingsRefusals)
{
	struct Case {
		bool enabled;
		std::string dir;
		std::string text;
	};
	// A plain file where the last case needs a folder: plain/sub cannot be made below it.
	ASSERT_TRUE(root.writeFile("/flash/user/plain", "x"));
	const Case cases[] = {
		{true, "", "no data directory"},
		{true, "../outside",
			"bad data directory ../outside: \"..\" is not taken: give a name below the user-files area"},
		{true, "/abs", "bad data directory /abs: an absolute path is not taken: give a name below the user-files area"},
		{true, "plain/sub", "data dir plain/sub not usable: it cannot be made, or a file cannot be written in it"},
	};
	for (const Case& c : cases) {
		// Sent without apply(), which would run the jobs and so hide one that a refused change had
		// queued.
		message reply = looper->call({HANDLER_SETTINGS}, zt::CMD_SET, settings(c.enabled, c.dir));
		EXPECT_TRUE(zt::isError(reply)) << c.dir;
		EXPECT_EQ(zt::getErrorText(reply), c.text) << c.dir;
		EXPECT_EQ(app->pendingJobs(), 0u) << c.dir;
		// The name the record holds before any change was accepted; as each case is refused, it
		// stays the same through the whole loop.
		EXPECT_EQ(app->record().dataDirectory, "wardex") << "a refused change leaves the record";
	}
}

TEST_F(AppTest, ChangeWhileAJobWaitsIsRefusedWithItsText)
{
	// No runJobs() here: the enable has to be still waiting when the second change arrives.
	message first = looper->call({HANDLER_SETTINGS}, zt::CMD_SET, settings(true, "data"));
	EXPECT_FALSE(zt::isError(first));
	EXPECT_EQ(app->pendingJobs(), 1u);
	message read = looper->call({HANDLER_SETTINGS}, zt::CMD_GET);
	// Reading the settings is not refused while a job waits; OBJ_DONE tells a client that the
	// change is not applied yet.
	EXPECT_FALSE(read.get<bool>(zt::OBJ_DONE, true));
	message second = looper->call({HANDLER_SETTINGS}, zt::CMD_SET, settings(true, "other"));
	// The refusal carries the state text of the waiting job, which is set before the job has run a
	// step.
	EXPECT_EQ(zt::getErrorText(second), "applying settings: enabling");
	runJobs();
	EXPECT_EQ(state(), "running");
	EXPECT_TRUE(looper->call({HANDLER_SETTINGS}, zt::CMD_GET).get<bool>(zt::OBJ_DONE));
}

TEST_F(AppTest, SameValuesQueueNothingAndDisablingStops)
{
	apply(true, "data");
	ASSERT_EQ(state(), "running");
	// The server runs with these values already, so the call succeeds without a job. On a stopped
	// server the same call starts an enable (EnablingWhatIsEnabledButStoppedEnablesNow).
	EXPECT_FALSE(zt::isError(looper->call({HANDLER_SETTINGS}, zt::CMD_SET, settings(true, "data"))));
	EXPECT_EQ(app->pendingJobs(), 0u);
	apply(false, "data");
	EXPECT_EQ(state(), "applying settings: disabling: stopped");
	EXPECT_FALSE(app->serverExists());
}

// A directory where the database file belongs keeps it from opening until
// it is gone, as a full disk would until space is freed.
class BlockedDatabaseTest : public AppTest {
protected:
	// The blocker has to lie there before a test's first enable. Writing it makes wardex.db a
	// directory that is not empty.
	void SetUp() override
	{
		AppTest::SetUp();
		ASSERT_TRUE(root.writeFile("/flash/user/data/wardex.db/blocker", ""));
	}
	void unblock()
	{
		// The file goes first, since rmdir takes only an empty directory.
		ASSERT_EQ(::unlink((dataDir() + "/wardex.db/blocker").c_str()), 0);
		ASSERT_EQ(::rmdir((dataDir() + "/wardex.db").c_str()), 0);
	}
};

TEST_F(BlockedDatabaseTest, EnableWhoseDatabaseDoesNotOpenIsRetried)
{
	apply(true, "data");
	// rfind with position 0 tests for a prefix; the reason that follows "open db: " is left open.
	EXPECT_EQ(state().rfind("applying settings: enabling: open db: ", 0), 0u) << state();
	EXPECT_FALSE(app->serverExists());
	EXPECT_TRUE(app->enableRetryArmed());

	// Called by hand instead of waiting for the retry to come due. It queues a job, so runJobs()
	// has to follow: the first try still meets the blocker, the second finds the way free.
	app->retryEnable();
	runJobs();
	EXPECT_TRUE(app->enableRetryArmed()) << "still failing: tried again later";
	unblock();
	app->retryEnable();
	runJobs();
	EXPECT_EQ(state(), "running");
	EXPECT_FALSE(app->enableRetryArmed());
}

// Setting enabled while it is already true but the server does not run
// starts an enable at once instead of doing nothing.
TEST_F(BlockedDatabaseTest, EnablingWhatIsEnabledButStoppedEnablesNow)
{
	apply(true, "data");
	ASSERT_FALSE(app->serverStarted());
	unblock();
	// The same values as before, and no retryEnable(): the settings change alone has to start the
	// server and drop the retry that was armed.
	message reply = apply(true, "data");
	EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	EXPECT_EQ(state(), "running");
	EXPECT_FALSE(app->enableRetryArmed());
}

TEST_F(AppTest, RefusedDirectoryChangeKeepsTheServerRunning)
{
	apply(true, "data");
	ASSERT_TRUE(root.writeFile("/flash/user/plain", "x"));
	message reply = looper->call({HANDLER_SETTINGS}, zt::CMD_SET, settings(true, "plain/sub"));
	EXPECT_EQ(zt::getErrorText(reply),
		"data dir plain/sub not usable: it cannot be made, or a file cannot be written in it");
	// No job was queued, so the new directory was tried before anything stopped the running
	// server.
	EXPECT_EQ(app->pendingJobs(), 0u);
	EXPECT_TRUE(app->serverStarted());
	EXPECT_EQ(state(), "running");
}

TEST_F(AppTest, DirectoryChangeDisablesThenEnablesInTheNewPlace)
{
	apply(true, "data");
	// Only the directory differs. One runJobs() drains both the disable and the enable that follow
	// from it.
	apply(true, "second");
	EXPECT_EQ(state(), "running");
	EXPECT_TRUE(exists(dataDir("second") + "/wardex.db"));
}

TEST_F(AppTest, GateRefusesServerHandlersWhileDisabledOnly)
{
	message disabled = looper->call({kDevices}, zt::CMD_GETALL);
	EXPECT_EQ(zt::getErrorText(disabled), kDisabledText);
	// The settings holder has to answer while disabled, or nothing could enable the server again.
	EXPECT_FALSE(zt::isError(looper->call({HANDLER_SETTINGS}, zt::CMD_GET)));
	apply(true, "data");
	message running = looper->call({kDevices}, zt::CMD_GETALL);
	EXPECT_FALSE(zt::isError(running)) << zt::getErrorText(running);
	apply(false, "data");
	EXPECT_EQ(zt::getErrorText(looper->call({kDevices}, zt::CMD_GETALL)), kDisabledText);
}

TEST_F(AppTest, EveryServerHandlerIsRegisteredAndGated)
{
	apply(true, "data");
	Server* server = app->server();
	ASSERT_TRUE(server);
	// Numbers added to those of the catalogue's maps, which the loop below appends. 500 is left
	// out of the registration check but has to be refused like the others.
	std::vector<uint32_t> numbers = {7, 18, 69, 70, 71, 72, 78, 79, 80, 500};
	for (BaseObject* o = server->catalogue()->root()->next(nullptr); o; o = server->catalogue()->root()->next(o)) {
		auto* map = static_cast<AMsgMap*>(o);
		EXPECT_EQ(looper->findHandler(map->id), map) << map->name;
		// Collected while the server is up: the disable below takes the server and its maps away,
		// so neither may be used after it.
		numbers.push_back(map->id);
	}
	for (uint32_t number : {7u, 18u, 69u, 70u, 71u, 72u, 78u, 79u, 80u})
		EXPECT_NE(looper->findHandler(number), nullptr) << number;
	apply(false, "data");
	// Registered or not, nothing but the settings holder answers while disabled.
	for (uint32_t number : numbers)
		EXPECT_EQ(zt::getErrorText(looper->call({number}, zt::CMD_GET)), kDisabledText) << number;
}

TEST_F(AppTest, ShutdownNeedsItsBitsAndLeavesTheMarkerUntilTheEnd)
{
	apply(true, "data");
	message refused = looper->call({}, zt::CMD_SHUTDOWN, {}, zt::PERM_READ);
	EXPECT_EQ(zt::getError(refused), zt::ERR_NOT_PERMITTED);
	EXPECT_FALSE(looper->hasLeft());
	message done = looper->call({}, zt::CMD_SHUTDOWN, {}, 512);
	EXPECT_FALSE(zt::isError(done));
	EXPECT_TRUE(looper->hasLeft());
	EXPECT_TRUE(exists(root(kShutdownMarker)));
	// After the shutdown command a step returns false, and the marker stays until finish() has
	// stopped the server.
	EXPECT_FALSE(app->step(true));
	EXPECT_EQ(app->finish(), 0);
	EXPECT_FALSE(exists(root(kShutdownMarker)));
	EXPECT_FALSE(app->serverExists());
	// No job's text stands before the colon, unlike "applying settings: disabling: stopped" after
	// a disable by settings.
	EXPECT_EQ(state(), ": stopped");
	// With app empty, TearDown's stopApp() does not call finish() a second time.
	app.reset();
}

TEST_F(AppTest, SettingsCommandsNeedTheShutdownBits)
{
	for (uint32_t command : {1u, 2u, 3u, 4u}) {
		message reply = looper->call({HANDLER_SETTINGS}, command, {}, zt::PERM_WRITE | zt::PERM_READ);
		// With both bits a command may still fail for other reasons, such as its missing
		// arguments; only a refusal for lack of permission counts here.
		EXPECT_NE(zt::getError(reply), zt::ERR_NOT_PERMITTED) << command;
		reply = looper->call({HANDLER_SETTINGS}, command, {}, zt::PERM_READ);
		EXPECT_EQ(zt::getError(reply), zt::ERR_NOT_PERMITTED) << command;
	}
}

TEST_F(AppTest, DisableEnableCycleKeepsTheSameObjects)
{
	apply(true, "data");
	// MIB nodes are made over many turns, so sizes taken earlier would still be growing and could
	// not be compared.
	finishMibLoad();
	uint32_t id = addGroup("core group");
	// A failed check inside a helper does not end the test; this stops it before the cycles build
	// on a group that was not added.
	ASSERT_FALSE(HasFailure());

	std::vector<uint32_t> before = mapSizes();

	// The second cycle starts from a store that was itself reloaded, so an object lost or doubled
	// by a reload shows in the sizes.
	for (int cycle = 0; cycle < 2; cycle++) {
		apply(false, "data");
		apply(true, "data");
		ASSERT_EQ(state(), "running");
		finishMibLoad();
		EXPECT_EQ(mapSizes(), before) << "cycle " << cycle;
		EXPECT_EQ(StatsSampler::liveCount(), 1u) << "one statistics sampler, whatever the start";
		message read = looper->call({kDeviceGroups}, zt::CMD_GETOBJ, [&] {
			message m;
			m.insert(zt::OBJ_ID, id);
			return m;
		}());
		EXPECT_EQ(read.get<std::string>(zt::OBJ_NAME), "core group");
	}
}

}  // namespace
}  // namespace apptest
