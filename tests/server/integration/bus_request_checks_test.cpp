// Requests that do not fit, as a client sends them to a running wardex over
// the real broker: each gets an error reply at once, and nothing is stored.
// A destination that is no list of numbers (a raw client, since ztc always
// writes one), a field value of the wrong kind, and an object id field that
// names an object of another type (a device whose type is a probe); and a
// command whose own arguments (its id, page size, field mask, the command
// number itself) are missing or of the wrong kind, which would otherwise act
// on a default: the first object for a get, nothing for a remove.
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
		std::string says;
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
		{"a device whose agent is a probe", kDevices, kAddCommand,
			R"({"0xfe0010": {"str": "d4"}, "0x101f4d": {"u32": )" + probe + "}}", "is no Agent or Device"},
		{"a service reached through a probe", kServices, kAddCommand,
			R"({"0x102ee1": {"u32": )" + d1 + R"(}, "0x102ee2": {"u32": )" + probe + R"(}, "0x102ee3": {"u32": )" +
				probe + "}}",
			"field agentID: object " + probe + " is no Agent or Device"},
		{"a device that depends on a probe", kDevices, kAddCommand,
			R"({"0xfe0010": {"str": "d6"}, "0x101f57": {"u32[]": [)" + d1 + ", " + probe + "]}}", "is no Device"},
		{"a device notifying a probe", kDevices, kSetCommand,
			R"({"0xfe0001": {"u32": )" + d1 + R"(}, "0x101f56": {"u32[]": [)" + probe + "]}}", "is no Notification"},
		{"a name lookup outside its values", kDevices, kSetCommand,
			R"({"0xfe0001": {"u32": )" + d1 + R"(}, "0x101f42": {"u32": 9}})", "9 is none of its values"},
		{"a device element whose item is a probe", kElements, kAddCommand,
			R"({"0x105dc3": {"u32": 0}, "0x105dc4": {"u32": )" + probe + "}}",
			"field itemID: object " + probe + " is no Device"},
		{"an interval as a flag", kServices, kAddCommand,
			R"({"0x102ee1": {"u32": )" + d1 + R"(}, "0x102ee3": {"u32": )" + probe +
				R"(}, "0x102ee5": {"bool": true}})",
			"field probeInterval"},
	};
	const size_t devices = countOf(kDevices), services = countOf(kServices), elements = countOf(kElements);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ZtcResult r = ztc({c.path, "--cmd", c.command, c.request});
		EXPECT_EQ(r.status, 1) << r.out << r.err;
		EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
	}
	EXPECT_EQ(countOf(kDevices), devices);
	EXPECT_EQ(countOf(kServices), services);
	EXPECT_EQ(countOf(kElements), elements);
	ZtcResult d1Now = ztc({kDevices, "--cmd", kGetCommand, R"({"0xfe0001": {"u32": )" + d1 + "}}"});
	EXPECT_EQ(d1Now.out.find(R"("0x101f4c": {"u32": )" + probe + "}"), std::string::npos) << d1Now.out;
}

TEST_F(BusRequestChecksTest, ACommandWhoseOwnArgumentsAreMissingOrOfTheWrongKindIsRefused)
{
	ZtcResult device = ztc({kDevices, "--cmd", kAddCommand, R"({"0xfe0010": {"str": "kept"}})"});
	ASSERT_EQ(device.status, 0) << device.out;
	const uint32_t id = device.reply.get<uint32_t>(zt::OBJ_ID);
	const std::string idText = std::to_string(id);
	const std::string idAsText = R"({"0xfe0001": {"str": ")" + idText + R"("}})";
	const struct {
		const char* name;
		const char* path;
		const char* command;
		std::string request;
		uint32_t error;
		const char* says;
	} cases[] = {
		{"get one without id", kDevices, kGetCommand, "{}", zt::ERR_MISSING_ID, "missing id"},
		{"get one on the link types without id", kLinkTypes, kGetCommand, "{}", zt::ERR_MISSING_ID, "missing id"},
		{"get one with the id as text", kDevices, kGetCommand, idAsText, zt::ERR_BAD_ARGUMENT, "(id)"},
		{"get one with a 64-bit id", kDevices, kGetCommand, R"({"0xfe0001": {"u64": )" + idText + "}}",
			zt::ERR_BAD_ARGUMENT, "(id)"},
		{"remove without id", kDevices, "0xfe0006", "{}", zt::ERR_MISSING_ID, "missing id"},
		{"remove with the id as text", kDevices, "0xfe0006", idAsText, zt::ERR_BAD_ARGUMENT, "(id)"},
		{"move with the id as text", kLinkTypes, "0xfe0007", idAsText, zt::ERR_BAD_ARGUMENT, "(id)"},
		{"set with the id as text", kDevices, kSetCommand, idAsText, zt::ERR_BAD_ARGUMENT, "(id)"},
		{"set without id", kDevices, kSetCommand, R"({"0xfe0010": {"str": "renamed"}})", zt::ERR_MISSING_ID,
			"missing id"},
		{"get-all with the page size as text", kDevices, "0xfe0004", R"({"0xfe0004": {"str": "3"}})",
			zt::ERR_BAD_ARGUMENT, "(page size)"},
		{"get-all with the field mask as text", kDevices, "0xfe0004", R"({"0xfe000c": {"str": "7"}})",
			zt::ERR_BAD_ARGUMENT, "(field mask)"},
		{"settings with enabled as text", kSettings, "0xfe000e", R"({"1": {"str": "false"}})", zt::ERR_BAD_ARGUMENT,
			"(enabled)"},
		{"settings with the data directory as a number", kSettings, "0xfe000e", R"({"2": {"u32": 5}})",
			zt::ERR_BAD_ARGUMENT, "(data directory)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ZtcResult r = ztc({c.path, "--cmd", c.command, c.request});
		EXPECT_EQ(r.status, 1) << r.out << r.err;
		EXPECT_EQ(r.reply.get<uint32_t>(zt::SYS_ERROR), c.error) << r.out;
		EXPECT_NE(r.reply.get<std::string>(zt::SYS_ERROR_TEXT).find(c.says), std::string::npos) << r.out;
	}
	// Nothing acted on a default: the device is there by its old name, and
	// the server still runs.
	ZtcResult kept = ztc({kDevices, "--cmd", kGetCommand, R"({"0xfe0001": {"u32": )" + idText + "}}"});
	ASSERT_EQ(kept.status, 0) << kept.out;
	EXPECT_EQ(kept.reply.get<std::string>(zt::OBJ_NAME), "kept");
	EXPECT_TRUE(ztc({kSettings, "--cmd", "0xfe000d"}).reply.get<bool>(1));

	// A command number sent as text (a raw client: ztc always writes a number).
	std::unique_ptr<BusPeer> client = connectClient();
	ASSERT_TRUE(client);
	zt::message request;
	request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, 15});
	request.insert(zt::SYS_COMMAND, std::string("0xfe0002"));
	request.insert(zt::OBJ_ID, id);
	request.insert(zt::SYS_WANTS_REPLY, true);
	request.insert(zt::SYS_REQID, 7u);
	ASSERT_TRUE(client->send(request));
	std::optional<zt::message> reply = client->receive(5s);
	ASSERT_TRUE(reply) << "no reply: " << client->error();
	EXPECT_EQ(reply->get<uint32_t>(zt::SYS_ERROR), zt::ERR_BAD_ARGUMENT) << zt::toJson(*reply);
	EXPECT_NE(reply->get<std::string>(zt::SYS_ERROR_TEXT).find("(command)"), std::string::npos) << zt::toJson(*reply);
}

}  // namespace
}  // namespace wardex::test
