// An App on a looper that records what it sends instead of needing a broker,
// in a platform root of the test's own: requests arrive as through the
// broker, jobs run until the queue is empty, and the data directory's
// database can be looked at between runs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/map_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "server/app/app.h"
#include "server/core/server.h"
#include "server/netmap/element_placement.h"
#include "server/settings/settings_store.h"
#include "server/snmp/mib_nodes_map.h"
#include "tests/support/map_numbers.h"
#include "tests/support/recording_looper.h"
#include "tests/support/test_root.h"

namespace apptest {

using RecordingServerLooper = wardex::test::RecordingLooperOf<ServerLooper>;

// Type numbers of the maps the tests read.
using namespace mapnumbers;

inline zt::message settings(bool enabled, const std::string& dir)
{
	zt::message m;
	m.insert(SETTINGS_ENABLED, enabled);
	m.insert(SETTINGS_DATA_DIR, dir);
	return m;
}

class AppFixture : public ::testing::Test {
protected:
	static constexpr uint32_t kDeviceGroups = 49;
	static constexpr uint32_t kNetworkMapElements = 74;

	void SetUp() override { startApp(); }
	void TearDown() override { stopApp(); }

	void startApp()
	{
		looper = std::make_unique<RecordingServerLooper>();
		app = std::make_unique<App>(*looper);
		app->start();
	}
	void stopApp()
	{
		if (app)
			app->finish();
		app.reset();
		looper.reset();
	}

	// Runs queued jobs until none is left, and the idle turn after them.
	void runJobs()
	{
		for (int i = 0; i < 1000 && app->pendingJobs(); i++)
			app->step(false);
		app->step(false);
	}
	// Sets the settings and runs the jobs the change queued; the reply.
	zt::message apply(bool enabled, const std::string& dir)
	{
		zt::message reply = looper->call({HANDLER_SETTINGS}, zt::CMD_SET, settings(enabled, dir));
		runJobs();
		return reply;
	}
	// The MIB files load on a thread of their own and their nodes are made
	// a slice per turn: turns until the load an enable began is done.
	void finishMibLoad()
	{
		auto* nodes = dynamic_cast<SrvMibNodes*>(app->server()->findMap(typeInterface(TypeIndex::MibNode)->number()));
		ASSERT_NE(nodes, nullptr);
		for (int i = 0; i < 100000 && nodes->loading(); i++)
			app->step(true);
		EXPECT_FALSE(nodes->loading());
	}
	// The key of a type's field, by its name.
	static uint32_t key(TypeIndex type, const char* name) { return typeInterface(type)->findProperty(name)->key; }
	// An object added through the running server's map numbered number; its id.
	uint32_t add(uint32_t number, const zt::message& fields)
	{
		zt::message reply = looper->call({number}, zt::CMD_ADDOBJ, fields);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
	// An element that draws device on map; its id.
	uint32_t drawDevice(uint32_t map, uint32_t device)
	{
		zt::message e;
		e.insert(key(TypeIndex::NetworkMapElement, "mapID"), map);
		e.insert(key(TypeIndex::NetworkMapElement, "itemType"), uint32_t(kDeviceItem));
		e.insert(key(TypeIndex::NetworkMapElement, "itemID"), device);
		return add(kNetworkMapElements, e);
	}
	// A device group added through the running server's map; its id.
	uint32_t addGroup(const std::string& name)
	{
		zt::message group;
		group.insert(zt::OBJ_NAME, name);
		zt::message added = looper->call({kDeviceGroups}, zt::CMD_ADDOBJ, group);
		EXPECT_FALSE(zt::isError(added)) << zt::getErrorText(added);
		return added.get<uint32_t>(zt::OBJ_ID);
	}
	// Whether the map numbered type serves the object id.
	bool hasObject(uint32_t type, uint32_t id)
	{
		zt::message m;
		m.insert(zt::OBJ_ID, id);
		return !zt::isError(looper->call({type}, zt::CMD_GETOBJ, m));
	}
	std::string dataDir(const std::string& name = "data") const { return root("/flash/user/" + name); }
	std::string state() { return app->record().state; }

	wardex::test::TestRoot root;
	std::unique_ptr<RecordingServerLooper> looper;
	std::unique_ptr<App> app;
};

}  // namespace apptest
