// Requests that do not fit, as a client sends them to a running wardex over
// the real broker: each gets an error reply at once, and nothing is stored.
// A destination that is no list of numbers (a raw client, since ztc always
// writes one), a field value of the wrong kind, and an object id field that
// names an object of another type (a device whose type is a probe).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/courier/message_json.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class BusRequestChecksTest : public RunningWardexFixture {
protected:
	// The id of the object named name in the map at path; BADID for none.
	// Each object is a line of its fields in key order: the id comes first.
	uint32_t idNamed(const char* path, const std::string& name)
	{
		ZtcResult all = ztc({path, "--all"});
		size_t at = all.out.find("\"0xfe0010\": {\"str\": \"" + name + "\"}");
		size_t line = at == std::string::npos ? at : all.out.rfind('\n', at);
		size_t id = at == std::string::npos
			? at
			: all.out.find("\"0xfe0001\": {\"u32\": ", line == std::string::npos ? 0 : line);
		return id == std::string::npos || id > at ? zt::BADID : uint32_t(std::stoul(all.out.substr(id + 20)));
	}
	size_t countOf(const char* path)
	{
		ZtcResult all = ztc({path, "--all"});
		size_t lines = 0;
		for (char c : all.out)
			lines += c == '\n';
		return lines;
	}
};

TEST_F(BusRequestChecksTest, ADestinationThatIsNoListOfNumbersIsAnsweredWithAnError)
{
	struct Case {
		const char* name;
		std::function<void(zt::message&)> destination;
	} cases[] = {
		{"a text", [](zt::message& m) { m.insert(zt::SYS_TO, std::string("103,15")); }},
		{"64-bit numbers",
			[](zt::message& m) {
				m.insert_vector(zt::SYS_TO, std::vector<uint64_t>{103, 15});
			}},
		{"an empty list", [](zt::message& m) { m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{}); }},
		{"none", [](zt::message&) {}},
	};
	std::unique_ptr<BusPeer> client = connectClient();
	ASSERT_TRUE(client);
	uint32_t requestId = 100;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		zt::message request;
		c.destination(request);
		request.insert(zt::SYS_COMMAND, zt::CMD_GET);
		request.insert(zt::SYS_WANTS_REPLY, true);
		request.insert(zt::SYS_REQID, ++requestId);
		ASSERT_TRUE(client->send(request));
		std::optional<zt::message> reply = client->receive(5s);
		ASSERT_TRUE(reply) << "no reply: " << client->error();
		EXPECT_TRUE(reply->get<bool>(zt::SYS_IS_REPLY)) << zt::toJson(*reply);
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_REQID), requestId);
		EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_BAD_ARGUMENT) << zt::toJson(*reply);
	}
	// The connection serves on.
	std::optional<zt::message> fine = client->call({103, 15}, zt::CMD_COUNT);
	ASSERT_TRUE(fine);
	EXPECT_FALSE(fine->has(zt::SYS_ERROR)) << zt::toJson(*fine);
}

TEST_F(BusRequestChecksTest, AFieldOfTheWrongKindOrNamingAnObjectOfAnotherTypeIsRefused)
{
	const uint32_t ping = idNamed(kProbes, "ping");
	ASSERT_NE(ping, zt::BADID);
	ZtcResult device = ztc({kDevices, "--cmd", kAddCommand, R"({"0xfe0010": {"str": "d1"}})"});
	ASSERT_EQ(device.status, 0) << device.out;
	const std::string d1 = std::to_string(device.reply.get<uint32_t>(zt::OBJ_ID));
	const std::string probe = std::to_string(ping);
	const struct {
		const char* name;
		const char* path;
		const char* command;
		std::string request;
		const char* says;
	} cases[] = {
		{"a name as a number", kDevices, kAddCommand, R"({"0xfe0010": {"u32": 5}})", "field sys-name"},
		{"addresses as texts", kDevices, kAddCommand,
			R"({"0xfe0010": {"str": "d2"}, "0x101f40": {"str[]": ["127.0.0.1"]}})", "field addresses"},
		{"a device whose type is a probe", kDevices, kAddCommand,
			R"({"0xfe0010": {"str": "d3"}, "0x101f4c": {"u32": )" + probe + "}}", "is no Device Type"},
		{"a set of a type to a probe", kDevices, kSetCommand,
			R"({"0xfe0001": {"u32": )" + d1 + R"(}, "0x101f4c": {"u32": )" + probe + "}}", "is no Device Type"},
		{"a service whose probe is a device", kServices, kAddCommand,
			R"({"0x102ee1": {"u32": )" + d1 + R"(}, "0x102ee3": {"u32": )" + d1 + "}}", "is no Probe"},
		{"an interval as a flag", kServices, kAddCommand,
			R"({"0x102ee1": {"u32": )" + d1 + R"(}, "0x102ee3": {"u32": )" + probe +
				R"(}, "0x102ee5": {"bool": true}})",
			"field probeInterval"},
	};
	const size_t devices = countOf(kDevices), services = countOf(kServices);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ZtcResult r = ztc({c.path, "--cmd", c.command, c.request});
		EXPECT_EQ(r.status, 1) << r.out << r.err;
		EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
	}
	EXPECT_EQ(countOf(kDevices), devices);
	EXPECT_EQ(countOf(kServices), services);
	ZtcResult d1Now = ztc({kDevices, "--cmd", kGetCommand, R"({"0xfe0001": {"u32": )" + d1 + "}}"});
	EXPECT_EQ(d1Now.out.find(R"("0x101f4c": {"u32": )" + probe + "}"), std::string::npos) << d1Now.out;
}

}  // namespace
}  // namespace wardex::test
