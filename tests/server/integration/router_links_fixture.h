// RouterLinksTest: the running suite with stand-in routers on loopback, each
// with a bus of its own, and the requests that add, link and command managed
// routers as a client sends them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/schema/device_types.h"
#include "platform/courier/message_json.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/talmord/stand_in_router.h"

namespace wardex::test {

constexpr uint32_t kTalStatus = 0x101F63;
constexpr uint32_t kTalConnected = 0x101F62;
constexpr uint32_t kTalVersion = 0x101F64;
constexpr uint32_t kTalArch = 0x101F65;
constexpr uint32_t kTalPackages = 0x101F68;
constexpr uint32_t kTalAgent = 0x101F69;
constexpr uint32_t kConfigConnInterval = 0x10100A;
constexpr const char* kReconnect = "10";
constexpr const char* kReboot = "9";
// A link that lost its router notices at its next keep-alive (10 s) and its
// watchdog (10 s more); the waits leave room for that and a retry.
constexpr auto kLinkWait = std::chrono::seconds(45);

class RouterLinksTest : public MonitoringFixture {
protected:
	// The host's own services reach the stand-in routers and nothing else, so
	// a probe of 127.0.0.1 that succeeds went through a router.
	Process* startTalmord() override
	{
		std::string routers = zt::IPv4::fromHost(standInRouterAddress(1).host() & 0xffffff00).toString() + "/24";
		hostTalmord = startProgram(TALMORD_BIN, {"--allow", routers}, 24);
		return hostTalmord;
	}
	Process* hostTalmord = nullptr;

	void SetUp() override
	{
		MonitoringFixture::SetUp();
		if (HasFatalFailure())
			return;
		// Short retry delays, so that a router that comes back is seen soon.
		ASSERT_EQ(ztc({kConfig, "--cmd", "0xfe000e", "{" + u32Field(kConfigConnInterval, 2) + "}"}).status, 0);
	}

	std::unique_ptr<StandInRouter> router(uint32_t n, const std::string& settings = "")
	{
		auto r = std::make_unique<StandInRouter>(n, "pw" + std::to_string(n), settings);
		return r->start() ? std::move(r) : nullptr;
	}

	uint32_t addManaged(const std::string& name, const StandInRouter& r, const std::string& password,
		uint32_t agent = 0)
	{
		Device d;
		d.name = name;
		d.addresses = {r.address().be32()};
		d.talmor = true;
		d.user = r.user();
		d.pwd = password;
		d.secureMode = false;
		d.agentID = agent;
		zt::message fields;
		d.save(fields, MASK_CLIENT);
		ZtcResult added = ztc({kDevices, "--cmd", kAddCommand, zt::toJson(fields)});
		EXPECT_EQ(added.status, 0) << added.out << added.err;
		return added.reply.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	}

	ZtcResult command(uint32_t device, const char* number)
	{
		return ztc({kDevices, "--cmd", number, "{" + u32Field(zt::OBJ_ID, device) + "}"});
	}
	// A managed router, linked; its device id (BADID with a test failure).
	uint32_t linked(const std::string& name, const StandInRouter& r, const std::string& password)
	{
		uint32_t id = addManaged(name, r, password);
		EXPECT_EQ(command(id, kReconnect).status, 0);
		EXPECT_TRUE(waitStatus(id, "ok")) << status(id);
		return id;
	}
	static std::string forwarded(uint32_t device, const std::string& path)
	{
		return "103,78," + std::to_string(device) + "," + path;
	}
	zt::message deviceNow(uint32_t id)
	{
		return ztc({kDevices, "--cmd", kGetCommand, "{" + u32Field(zt::OBJ_ID, id) + "}"}).reply;
	}
	std::string status(uint32_t id) { return deviceNow(id).get<std::string>(kTalStatus); }
	// Waits until the device's status text starts with text; false after wait.
	bool waitStatus(uint32_t id, const std::string& text, std::chrono::seconds wait = kLinkWait)
	{
		return eventually([&] { return status(id).rfind(text, 0) == 0; }, wait, std::chrono::milliseconds(100));
	}
	// Listens at path for one notification while change runs again and
	// again: a change made before the listener subscribed reaches no one.
	struct Heard {
		bool inTime = false;  // the listener ended within 45 s
		ZtcResult listened;
	};
	Heard listenWhileChanging(const std::string& path, const char* timeoutSeconds, const std::function<void()>& change)
	{
		Heard heard;
		std::atomic<bool> finished{false};
		std::thread listener([&] {
			heard.listened = runZtc({"listen", path, "--count", "1", "--timeout", timeoutSeconds});
			finished = true;
		});
		heard.inTime = eventually(
			[&] {
				change();
				return finished.load();
			},
			std::chrono::seconds(45), std::chrono::milliseconds(300));
		listener.join();
		return heard;
	}
};

}  // namespace wardex::test
