// The built-in objects as a client sees them through the bus: what a fresh
// enable puts in each map, read page by page, and what a disable and enable
// brings back after a client removed a tool and renamed a probe, under the
// built-in functions' ids of before, unless an imported object holds one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/courier/keys.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// The maps a client does not touch in the restart case.
const std::vector<const char*> kUntouchedMaps = {kDeviceTypes, kLinkTypes, kSnmpProfiles, kNotifications, kSyslogRules,
	kNetMaps};

bool contains(const Names& names, const std::string& name)
{
	return std::find(names.begin(), names.end(), name) != names.end();
}

class BuiltinDefaultsTest : public RunningWardexFixture {
protected:
	// Every object of the map at path (its stored fields), following OBJ_CONTINUE
	// in pages of 10 so that the larger maps take more than one request.
	std::vector<zt::message> objects(const std::string& path)
	{
		std::vector<zt::message> all;
		uint32_t from = zt::BADID;
		for (int pages = 0; pages < 100; ++pages) {
			std::string request = "{" + u32Field(zt::OBJ_FIELD_MASK, 5) + ", " + u32Field(zt::OBJ_LIMIT, 10);
			if (from != zt::BADID)
				request += ", " + u32Field(zt::OBJ_CONTINUE, from);
			ZtcResult r = ztc({path, "--cmd", "0xfe0004", request + "}"});
			if (r.status != 0) {
				ADD_FAILURE() << path << ": " << r.out;
				return all;
			}
			for (zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				all.push_back(std::move(item));
			if (!r.reply.has(zt::OBJ_CONTINUE))
				return all;
			from = r.reply.get<uint32_t>(zt::OBJ_CONTINUE);
		}
		ADD_FAILURE() << path << ": paging never ended";
		return all;
	}
	Names names(const std::string& path)
	{
		Names result;
		for (const zt::message& item : objects(path))
			result.push_back(item.get<std::string>(zt::OBJ_NAME));
		return result;
	}
	// Id of the object named name in the map at path; BADID when none.
	uint32_t idOf(const std::string& path, const std::string& name)
	{
		for (const zt::message& item : objects(path))
			if (item.get<std::string>(zt::OBJ_NAME) == name)
				return item.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		return zt::BADID;
	}
	// The id of each function, by name.
	std::map<std::string, uint32_t> functionIds()
	{
		std::map<std::string, uint32_t> ids;
		for (const zt::message& item : objects(kFunctions))
			ids[item.get<std::string>(zt::OBJ_NAME)] = item.get<uint32_t>(zt::OBJ_ID, zt::BADID);
		return ids;
	}
	void renameProbe(uint32_t id, const std::string& name)
	{
		ZtcResult renamed = ztc({kProbes, "--cmd", "0xfe0003",
			"{" + u32Field(zt::OBJ_ID, id) + ", " + keyText(zt::OBJ_NAME) + ": {\"str\": \"" + name + "\"}}"});
		ASSERT_EQ(renamed.status, 0) << renamed.out;
	}
	void disableAndEnable()
	{
		ZtcResult off = ztc({kSettings, "--cmd", "0xfe000e", "{\"1\": {\"bool\": false}}"});
		ASSERT_EQ(off.status, 0) << off.out;
		ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	}
	std::map<std::string, Names> untouchedNames()
	{
		std::map<std::string, Names> result;
		for (const char* path : kUntouchedMaps)
			result[path] = names(path);
		return result;
	}
};

TEST_F(BuiltinDefaultsTest, FreshEnableFillsEachMap)
{
	struct Case {
		const char* path;
		size_t count;
		Names some;  // names that must be among them
	};
	const Case cases[] = {
		{kProbes, 27, {"ping", "http", "talmor management", "disk"}},
		{kDeviceTypes, 17, {"Brenvik Device", "Router", "Some Device"}},
		{kLinkTypes, 8, {"10g ethernet", "wireless", "some link"}},
		{kTools, 12, {"Ping", "Telnet", "Wardex"}},
		{kSnmpProfiles, 3, {"v1-public", "v2-public", "no-snmp"}},
		{kNotifications, 5, {"popup", "log to syslog"}},
		{kSyslogRules, 1, {}},
		{kNetMaps, 1, {"Local"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		Names got = names(c.path);
		EXPECT_EQ(got.size(), c.count);
		for (const std::string& name : c.some)
			EXPECT_TRUE(contains(got, name)) << name;
	}
	Names probes = names(kProbes);
	ASSERT_FALSE(probes.empty());
	EXPECT_EQ(probes.front(), "ping");
	EXPECT_EQ(probes.back(), "disk");
}

TEST_F(BuiltinDefaultsTest, RestartBringsBackRemovedToolAndRenamedProbe)
{
	uint32_t telnet = idOf(kTools, "Telnet");
	uint32_t http = idOf(kProbes, "http");
	ASSERT_NE(telnet, zt::BADID);
	ASSERT_NE(http, zt::BADID);
	std::map<std::string, Names> before = untouchedNames();

	ZtcResult removed = ztc({kTools, "--cmd", "0xfe0006", "{" + u32Field(zt::OBJ_ID, telnet) + "}"});
	ASSERT_EQ(removed.status, 0) << removed.out;
	ASSERT_FALSE(contains(names(kTools), "Telnet"));
	ASSERT_NO_FATAL_FAILURE(renameProbe(http, "web"));
	ASSERT_EQ(idOf(kProbes, "web"), http);
	ASSERT_EQ(idOf(kProbes, "http"), zt::BADID);

	ASSERT_NO_FATAL_FAILURE(disableAndEnable());

	Names tools = names(kTools);
	EXPECT_EQ(tools.size(), 12u);
	EXPECT_TRUE(contains(tools, "Telnet"));
	EXPECT_EQ(idOf(kProbes, "web"), http) << "a renamed probe stays";
	uint32_t newHttp = idOf(kProbes, "http");
	EXPECT_NE(newHttp, zt::BADID);
	EXPECT_NE(newHttp, http);
	EXPECT_EQ(names(kProbes).size(), 28u);
	EXPECT_EQ(untouchedNames(), before);
}

// A client that read a built-in function's id reads the same function under
// it after the server was disabled and enabled again, as after a restart:
// also when the enable makes a default probe again first, under a new id
// (its namesake was renamed).
TEST_F(BuiltinDefaultsTest, BuiltinFunctionsKeepTheirIdsAcrossADisableAndEnable)
{
	std::map<std::string, uint32_t> before = functionIds();
	ASSERT_EQ(before.size(), 52u);
	struct Round {
		const char* what;
		bool renameHttp;
	};
	const Round rounds[] = {
		{"disable and enable", false},
		{"disable and enable again", false},
		{"disable and enable after a default probe was renamed", true},
	};
	for (const Round& round : rounds) {
		SCOPED_TRACE(round.what);
		if (round.renameHttp) {
			uint32_t http = idOf(kProbes, "http");
			ASSERT_NE(http, zt::BADID);
			ASSERT_NO_FATAL_FAILURE(renameProbe(http, "web"));
		}
		ASSERT_NO_FATAL_FAILURE(disableAndEnable());
		ASSERT_NE(idOf(kProbes, "http"), zt::BADID) << "made again";
		EXPECT_EQ(functionIds(), before);
	}
}

// An export made elsewhere may hold an object under the id a built-in
// function had here: after its import the object keeps its id, and the
// function takes a free one, so no two objects share an id.
TEST_F(BuiltinDefaultsTest, AnImportedObjectKeepsTheIdABuiltinFunctionHad)
{
	std::map<std::string, uint32_t> before = functionIds();
	const uint32_t taken = before.at("ping");
	ASSERT_TRUE(root().writeFile("/flash/user/elsewhere.xml",
		"<wardex><Device><sys-type>15</sys-type><sys-id>" + std::to_string(taken) +
			"</sys-id><sys-name>imported</sys-name></Device></wardex>\n"));
	ZtcResult imported = ztc({kSettings, "--cmd", "2", "{" + strField(0x100001, "elsewhere.xml") + "}"});
	ASSERT_EQ(imported.status, 0) << imported.out;
	ASSERT_TRUE(waitState("running")) << state() << wardex->report();

	ZtcResult device = ztc({kDevices, "--cmd", "0xfe0002", "{" + u32Field(zt::OBJ_ID, taken) + "}"});
	ASSERT_EQ(device.status, 0) << device.out;
	EXPECT_EQ(device.reply.get<std::string>(zt::OBJ_NAME), "imported");
	std::map<std::string, uint32_t> after = functionIds();
	ASSERT_EQ(after.size(), before.size());
	EXPECT_NE(after.at("ping"), taken);
	after.erase("ping");
	before.erase("ping");
	EXPECT_EQ(after, before) << "the others keep theirs";
}

}  // namespace
}  // namespace wardex::test
