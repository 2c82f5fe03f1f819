// What an operator meets through ztc and the log files of the running suite:
// services named in wardex's log by their probe and device, and the error
// codes of a command an object map does not have.
#include <gtest/gtest.h>

#include <string>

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
