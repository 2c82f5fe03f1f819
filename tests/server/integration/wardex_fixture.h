// WardexFixture: courierd, talmord and the wardex program in a platform root
// of the test's own with the installed files in place, driven through ztc as
// a client would. SetUp returns once the settings holder answers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "server/settings/settings_commands.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace wardex::test {

class WardexFixture : public BusFixture {
protected:
	static constexpr const char* kSettings = "103,100";
	static constexpr const char* kDeviceGroups = "103,49";

	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_EQ(
			std::system(("bash " TEST_SUPPORT_DIR "/../../scripts/install_files.sh '" + root().path() + "'").c_str()),
			0);
		ASSERT_TRUE(startTalmord());
		wardex = startWardex();
		ASSERT_TRUE(wardex);
		// The bus number is served before the settings holder is in place.
		ASSERT_TRUE(eventually(
			[&] {
				return ztc({kSettings, "--cmd", "0xfe000d"}).status == 0;
			},
			std::chrono::seconds(10), std::chrono::milliseconds(50)))
			<< wardex->report();
	}

	// The router services' stand-in, on loopback only unless a test says otherwise.
	virtual Process* startTalmord() { return startProgram(TALMORD_BIN, {}, 24); }
	// The server, in the test's network unless a test gives it one of its own.
	// The syslog listener stays on loopback, where the tests send.
	virtual Process* startWardex() { return startProgram(WARDEX_BIN, {"--syslog-address", "127.0.0.1"}, 103); }

	// ztc call with args (path, options, request text); what it printed.
	ZtcResult ztc(std::vector<std::string> args)
	{
		args.insert(args.begin(), "call");
		return runZtc(args);
	}
	ZtcResult setSettings(bool enabled, const std::string& dir)
	{
		return ztc({kSettings, "--cmd", "0xfe000e",
			std::string("{\"1\": {\"bool\": ") + (enabled ? "true" : "false") + "}, \"2\": {\"str\": \"" + dir +
				"\"}}"});
	}

	// Every object of the map at path, page by page as a client reads them:
	// fieldMask selects the fields, limit the page's size (0: the map's own).
	std::vector<zt::message> pagedItems(const char* path, uint32_t fieldMask, uint32_t limit = 0)
	{
		std::vector<zt::message> all;
		zt::message page;
		if (fieldMask != 0)
			page.insert(zt::OBJ_FIELD_MASK, fieldMask);
		if (limit != 0)
			page.insert(zt::OBJ_LIMIT, limit);
		for (int pages = 0; pages < 200; pages++) {
			ZtcResult r = ztc({path, "--cmd", "0xfe0004", zt::toJson(page)});
			for (const zt::message& item : r.reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				all.push_back(item);
			if (r.status != 0 || !r.reply.has(zt::OBJ_CONTINUE))
				break;
			page.insert(zt::OBJ_CONTINUE, r.reply.get<uint32_t>(zt::OBJ_CONTINUE));
		}
		return all;
	}

	// The settings holder's counters of what the running server holds
	// (timers, requests in flight, uncommitted changes, heap in use).
	zt::message counters()
	{
		ZtcResult r = ztc({kSettings, "--cmd", std::to_string(SETTINGS_CMD_COUNTERS)});
		EXPECT_EQ(r.status, 0) << r.out << r.err;
		return r.reply;
	}

	// The settings record's state text.
	std::string state() { return ztc({kSettings, "--cmd", "0xfe000d"}).reply.get<std::string>(3); }
	// Polls until the state is text and no job runs or waits; false after 20 s.
	bool waitState(const std::string& text)
	{
		return eventually(
			[&] {
				zt::message record = ztc({kSettings, "--cmd", "0xfe000d"}).reply;
				return record.get<std::string>(3) == text && record.get<bool>(zt::OBJ_DONE);
			},
			std::chrono::seconds(20), std::chrono::milliseconds(50));
	}

	// The new group's id; BADID when the server refused it.
	uint32_t addGroup(const std::string& name)
	{
		ZtcResult r = ztc({kDeviceGroups, "--cmd", "0xfe0005", R"({"0xfe0010": {"str": ")" + name + R"("}})"});
		return r.status == 0 ? r.reply.get<uint32_t>(zt::OBJ_ID) : zt::BADID;
	}
	// The group's name as the server serves it; "" when it has none.
	std::string groupName(uint32_t id)
	{
		ZtcResult r = ztc({kDeviceGroups, "--cmd", "0xfe0002", R"({"0xfe0001": {"u32": )" + std::to_string(id) + "}}"});
		return r.status == 0 ? r.reply.get<std::string>(zt::OBJ_NAME) : "";
	}
	bool hasGroup(uint32_t id) { return !groupName(id).empty(); }

	std::string user(const std::string& name = "") { return root().path() + "/flash/user/" + name; }
	std::string dataDir() { return user("data"); }

	Process* wardex = nullptr;
};

// A server enabled on the data directory "data" and running.
class RunningWardexFixture : public WardexFixture {
protected:
	void SetUp() override
	{
		WardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	}
};

// Request text of one field, keyed the way ztc reads keys ("0xfe0001").
inline std::string keyText(uint32_t key)
{
	char text[16];
	std::snprintf(text, sizeof text, "\"0x%x\"", key);
	return text;
}
inline std::string u32Field(uint32_t key, uint32_t value)
{
	return keyText(key) + ": {\"u32\": " + std::to_string(value) + "}";
}
inline std::string strField(uint32_t key, const std::string& text)
{
	std::string escaped;
	for (char c : text) {
		if (c == '"' || c == '\\')
			escaped += '\\';
		escaped += c;
	}
	return keyText(key) + ": {\"str\": \"" + escaped + "\"}";
}

}  // namespace wardex::test
