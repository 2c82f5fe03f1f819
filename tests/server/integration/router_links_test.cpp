// Managed routers end to end: courierd, talmord and wardex on the test's bus,
// stand-in routers with buses of their own on loopback. The server opens a
// management link to each managed device through the host's connection
// service, logs in, keeps it alive and reconnects, routes through agents, and
// shows all of it in the device's fields.
#include <gtest/gtest.h>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "platform/courier/message_json.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/talmord/stand_in_router.h"

namespace {

using namespace wardex::test;
using zt::message;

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

class RouterLinksTest : public RunningWardexFixture {
protected:
	void SetUp() override
	{
		RunningWardexFixture::SetUp();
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
		message fields;
		d.save(fields, MASK_CLIENT);
		ZtcResult added = ztc({kDevices, "--cmd", kAddCommand, zt::toJson(fields)});
		EXPECT_EQ(added.status, 0) << added.out << added.err;
		return added.reply.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	}

	ZtcResult command(uint32_t device, const char* number)
	{
		return ztc({kDevices, "--cmd", number, "{" + u32Field(zt::OBJ_ID, device) + "}"});
	}
	message deviceNow(uint32_t id)
	{
		return ztc({kDevices, "--cmd", kGetCommand, "{" + u32Field(zt::OBJ_ID, id) + "}"}).reply;
	}
	std::string status(uint32_t id) { return deviceNow(id).get<std::string>(kTalStatus); }
	// Waits until the device's status text starts with text; false after wait.
	bool waitStatus(uint32_t id, const std::string& text, std::chrono::seconds wait = kLinkWait)
	{
		return eventually([&] { return status(id).rfind(text, 0) == 0; }, wait, std::chrono::milliseconds(100));
	}

	Common common;  // the schema, for the devices' fields
};

TEST_F(RouterLinksTest, AManagedRouterIsLinkedAndShowsItsIdentityAndPackages)
{
	auto a = router(1, "version 7.1\narch mipsle\npackage talmor-mipsle\npackage wireless 3\npackage extra\n");
	ASSERT_NE(a, nullptr);
	uint32_t id = addManaged("rA", *a, "pw1");
	ASSERT_EQ(command(id, kReconnect).status, 0);
	ASSERT_TRUE(waitStatus(id, "ok")) << status(id);
	ASSERT_TRUE(eventually([&] { return deviceNow(id).get<std::string>(kTalPackages) == "talmor-mipsle, extra"; }))
		<< zt::toJson(deviceNow(id));
	message d = deviceNow(id);
	EXPECT_TRUE(d.get<bool>(kTalConnected));
	EXPECT_EQ(d.get<std::string>(kTalVersion), "7.1");
	EXPECT_EQ(d.get<std::string>(kTalArch), "mipsle");
	EXPECT_FALSE(d.get<bool>(kTalAgent));
	EXPECT_EQ(wardex->log().find("pw1"), std::string::npos) << "the password is never logged";
}

TEST_F(RouterLinksTest, ARefusedLoginShowsTheRoutersTextAndTheNextAttempt)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	uint32_t id = addManaged("rA", *a, "wrong");
	ASSERT_EQ(command(id, kReconnect).status, 0);
	EXPECT_TRUE(waitStatus(id, "invalid user name or password, next attempt at ")) << status(id);
	EXPECT_FALSE(deviceNow(id).get<bool>(kTalConnected));
}

TEST_F(RouterLinksTest, ARouterThatStopsIsRetriedAndRelinkedWhenItComesBack)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	uint32_t id = addManaged("rA", *a, "pw1");
	ASSERT_EQ(command(id, kReconnect).status, 0);
	ASSERT_TRUE(waitStatus(id, "ok")) << status(id);

	a->stopTalmord();
	ASSERT_TRUE(eventually([&] { return status(id).find(", next attempt at ") != std::string::npos; }, kLinkWait,
		std::chrono::milliseconds(100)))
		<< status(id);
	EXPECT_FALSE(deviceNow(id).get<bool>(kTalConnected));
	ASSERT_TRUE(a->start());
	EXPECT_TRUE(waitStatus(id, "ok")) << status(id);
}

TEST_F(RouterLinksTest, RebootGoesToTheLinkedRouter)
{
	auto a = router(1);
	ASSERT_NE(a, nullptr);
	uint32_t id = addManaged("rA", *a, "pw1");
	ASSERT_EQ(command(id, kReconnect).status, 0);
	ASSERT_TRUE(waitStatus(id, "ok")) << status(id);
	EXPECT_EQ(command(id, kReboot).status, 0);
	EXPECT_TRUE(eventually([&] { return a->log().find("reboot asked") != std::string::npos; })) << a->log();
}

TEST_F(RouterLinksTest, ARouterServesAsAgentOnlyWhenItRunsTheServersVersion)
{
	auto a = router(1, "version 0.12.0\n");
	auto b = router(2, "version 7.1\n");
	auto c = router(3);
	ASSERT_TRUE(a && b && c);
	uint32_t agent = addManaged("rA", *a, "pw1");
	uint32_t oldAgent = addManaged("rB", *b, "pw2");
	for (uint32_t id : {agent, oldAgent}) {
		ASSERT_EQ(command(id, kReconnect).status, 0);
		ASSERT_TRUE(waitStatus(id, "ok")) << status(id);
	}
	ASSERT_TRUE(eventually([&] { return deviceNow(agent).get<bool>(kTalAgent); }));

	const struct {
		uint32_t agentId;
		std::string text;
	} cases[] = {
		{agent, "ok"},
		{oldAgent, "agent rB talmor version not same as wardex servers (7.1), next attempt at "},
		{999, "unknown agent (id 999), next attempt at "},
	};
	for (const auto& c3 : cases) {
		uint32_t id = addManaged("rC-" + std::to_string(c3.agentId), *c, "pw3", c3.agentId);
		ASSERT_EQ(command(id, kReconnect).status, 0);
		EXPECT_TRUE(waitStatus(id, c3.text)) << status(id);
	}
}

}  // namespace
