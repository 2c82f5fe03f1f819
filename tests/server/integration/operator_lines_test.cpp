// What an operator meets through ztc and the log files of the running suite:
// services named in wardex's log by their probe and device, and the error
// codes of a command an object map does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

class OperatorLinesTest : public MonitoringFixture {
protected:
	bool logged(const std::string& text)
	{
		return eventually([&] { return wardex->log().find(text) != std::string::npos; });
	}
};

TEST_F(OperatorLinesTest, AServiceIsNamedByItsProbeAndDeviceInEveryChangeLine)
{
	uint32_t device = addDevice("web1", "127.0.0.1");
	uint32_t probe = probeId("ping");
	ASSERT_NE(device, BADID);
	ASSERT_NE(probe, BADID);
	uint32_t service = addService(device, probe);
	ASSERT_NE(service, BADID);
	const std::string named = "wardex: Service \"ping @ web1\" (#" + std::to_string(service) + ") ";
	EXPECT_TRUE(logged(named + "added")) << wardex->log();

	zt::message interval;
	interval.insert(key(TypeIndex::Service, "probeInterval"), uint32_t(7));
	ASSERT_EQ(set(kServices, service, interval).status, 0);
	EXPECT_TRUE(logged(named + "changed")) << wardex->log();

	zt::message remove;
	remove.insert(zt::OBJ_ID, service);
	ASSERT_EQ(ztc({kServices, "--cmd", "0xfe0006", zt::toJson(remove)}).status, 0);
	EXPECT_TRUE(logged(named + "removed")) << wardex->log();
	EXPECT_EQ(wardex->log().find("Service #"), std::string::npos) << wardex->log();
}

// Removing a probe takes its services on every device with it: each is
// logged as its own remove command logs it.
TEST_F(OperatorLinesTest, ARemovedProbeLogsTheRemovalOfEachOfItsServices)
{
	uint32_t probe = addConnectProbe("gone probe", 1);
	ASSERT_NE(probe, BADID);
	std::vector<std::string> lines;
	for (const char* name : {"east", "west"}) {
		uint32_t device = addDevice(name, "127.0.0.1");
		ASSERT_NE(device, BADID);
		uint32_t service = addService(device, probe);
		ASSERT_NE(service, BADID);
		lines.push_back(
			"wardex: Service \"gone probe @ " + std::string(name) + "\" (#" + std::to_string(service) + ") removed");
	}
	size_t before = wardex->log().size();
	zt::message remove;
	remove.insert(zt::OBJ_ID, probe);
	ASSERT_EQ(ztc({kProbes, "--cmd", "0xfe0006", zt::toJson(remove)}).status, 0);
	for (const std::string& line : lines)
		EXPECT_TRUE(eventually([&] { return wardex->log().find(line, before) != std::string::npos; }))
			<< line << "\n"
			<< wardex->log().substr(before);
	EXPECT_TRUE(all(kServices).empty());
}

TEST_F(OperatorLinesTest, ACommandAMapDoesNotHaveAnswersTheDocumentedCodes)
{
	uint32_t device = addDevice("dev1", "127.0.0.1");
	ASSERT_NE(device, BADID);
	struct Case {
		const char* what;
		std::string request;
		uint32_t code;
		const char* text;
	};
	const Case cases[] = {
		{"without an id", "{}", zt::ERR_MISSING_ID, ""},
		{"for an id that is not there", R"({"0xfe0001": {"u32": 4000000000}})", zt::ERR_NOT_FOUND, ""},
		{"for an object without that command", R"({"0xfe0001": {"u32": )" + std::to_string(device) + "}}",
			zt::ERR_FAILED, " cmd:77 not implemented"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ZtcResult r = ztc({kDevices, "--cmd", "77", c.request});
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getError(r.reply), c.code) << r.out;
		EXPECT_NE(zt::getErrorText(r.reply).find(c.text), std::string::npos) << r.out;
	}
	// A handler that is no object map: a bad argument, naming the command.
	ZtcResult settings = ztc({"103,100", "--cmd", "77"});
	EXPECT_EQ(zt::getError(settings.reply), zt::ERR_BAD_ARGUMENT) << settings.out;
	EXPECT_NE(zt::getErrorText(settings.reply).find("unknown command 0x4d"), std::string::npos) << settings.out;
}

TEST_F(OperatorLinesTest, ANoHandlerRefusalEchoesTheWholePathAsked)
{
	for (const std::string& path : {std::string("103,99"), std::string("103,99,5,6"), std::string("103,15,5,6")}) {
		SCOPED_TRACE(path);
		ZtcResult r = ztc({path});
		EXPECT_EQ(zt::getError(r.reply), zt::ERR_NO_HANDLER) << r.out;
		EXPECT_EQ(zt::getErrorText(r.reply), "no handler for path " + path) << r.out;
	}
}

}  // namespace
}  // namespace wardex::test
