// The change log and the debug dumps of the server's maps: what a line says,
// and that no password ever reaches one.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/courier/lstream.h"
#include "server/diagnostics/diagnostics.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

// Passed to LogCapture::lines() to pick the change log's lines out of everything captured.
constexpr uint32_t kChangesTopic = 69;
const std::string kPassword = "s3cret-Pa55";

class DiagnosticsTest : public RulesTest {
protected:
	void SetUp() override
	{
		mapServices.changeLog = nullptr;  // the server's own change log stream
		start();
	}

	// A client's set of one string field of the object named name.
	void setText(uint32_t number, TypeIndex type, const std::string& name, const char* field, const std::string& value,
		const std::string& newName = "")
	{
		// The object is looked up by its current name, so a rename can travel in the same message
		// as the field. The name must exist in the map, since the lookup result is dereferenced
		// unchecked.
		message m;
		m.insert(zt::OBJ_ID, map(number)->findByName(name)->id);
		m.insert(key(type, field), value);
		if (!newName.empty())
			m.insert(zt::OBJ_NAME, newName);
		message reply = call(number, zt::CMD_SETOBJ, m);
		// A failed ASSERT here returns from this helper only; the calling test carries on.
		ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	}
};

TEST_F(DiagnosticsTest, EveryClientChangeWritesOneChangeLogLine)
{
	zt::LogCapture log;
	// Sets a field and renames http to web in one message, which must give a single line.
	setText(kProbes, TypeIndex::Probe, "http", "tcpSend1", "GET / HTTP/1.0\r\n\r\n", "web");
	message add;
	add.insert(zt::OBJ_NAME, std::string("Ssh"));
	add.insert(key(TypeIndex::Tool, "type"), 4u);
	uint32_t ssh = call(kTools, zt::CMD_ADDOBJ, add).get<uint32_t>(zt::OBJ_ID);
	message remove;
	remove.insert(zt::OBJ_ID, ssh);
	call(kTools, zt::CMD_REMOVEOBJ, remove);
	// The whole vector is compared, so an extra, missing or reordered line on this topic fails
	// too.
	EXPECT_EQ(log.lines(kChangesTopic),
		(std::vector<std::string>{"Probe web changed", "Tool Ssh added", "Tool Ssh removed"}))
		<< "the name after the change";
}

TEST_F(DiagnosticsTest, NoPasswordInChangeLogOrDump)
{
	zt::LogCapture log;
	setText(kNotifications, TypeIndex::Notification, "popup", "mailPassword", kPassword);
	setText(kSnmpProfiles, TypeIndex::SnmpProfile, "v1-public", "community", kPassword);
	setText(kSnmpProfiles, TypeIndex::SnmpProfile, "v2-public", "v3AuthPassword", kPassword);
	// Shows that the password really was stored; without this, a set that did nothing would also
	// keep it out of the dump.
	ASSERT_EQ(named<Notification>(kNotifications, "popup")->mailPassword, kPassword);

	std::ostringstream dump;
	dumpMap(dump, *map(kNotifications));
	dumpMap(dump, *map(kSnmpProfiles));
	std::string text = dump.str();
	EXPECT_NE(text.find("mailPassword=***"), std::string::npos) << text;
	EXPECT_NE(text.find("community=***"), std::string::npos) << text;
	EXPECT_NE(text.find("v3AuthPassword=***"), std::string::npos) << text;
	EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
	// Searches the lines of every topic, not just the change log.
	for (const std::string& line : log.lines())
		EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
	// One line for each of the three sets, so the search above did not pass merely because nothing
	// was logged.
	EXPECT_EQ(log.lines(kChangesTopic).size(), 3u);
}

TEST_F(DiagnosticsTest, DumpShowsWhatDiffersFromTheDefaults)
{
	ref<DeviceGroup> plain(new DeviceGroup);
	std::ostringstream out;
	dumpObject(out, plain.get());
	EXPECT_EQ(out.str(), "Device Group:") << "all at defaults: the type line only";

	// Empties the stream, so the next comparison sees only the next dump.
	out.str("");
	dumpObject(out, nullptr);
	EXPECT_EQ(out.str(), "NULL");

	out.str("");
	auto* vlan = named<LinkType>(kLinkTypes, "vlan");
	dumpObject(out, vlan);
	std::string text = out.str();
	// rfind at position 0 matches only at the start, so this pins the type line, id and name in
	// that order.
	EXPECT_EQ(text.rfind("Link Type:\n  sys-id=" + std::to_string(vlan->id) + "\n  sys-name=vlan\n", 0), 0u) << text;
	EXPECT_NE(text.find("\n  thickness=4"), std::string::npos) << text;
	EXPECT_NE(text.find("\n  snmpType=135"), std::string::npos) << text;
	EXPECT_EQ(text.find("snmpSpeed"), std::string::npos) << "0 is the default: " << text;
	EXPECT_NE(text.back(), '\n');
}

TEST_F(DiagnosticsTest, MapDumpIndentsItsObjects)
{
	ref<DeviceGroup> group(new DeviceGroup);
	group->name = "core";
	AMsgMap* groups = map(49);
	uint32_t id = groups->add(group.get());
	std::ostringstream out;
	dumpMap(out, *groups);
	// Inside a map each object sits one level deeper than when dumped alone: type line at two
	// spaces, fields at four.
	const std::string once = groups->describe() + ": objs(1):\n  Device Group:\n    sys-id=" + std::to_string(id) +
		"\n    sys-name=core\n";
	EXPECT_EQ(out.str(), once);
	std::ostringstream again;
	dumpMap(again, *groups);
	EXPECT_EQ(again.str(), once) << "the first dump left its indentation behind";
}

TEST_F(DiagnosticsTest, ScopesAndStopwatch)
{
	zt::LogCapture log;
	for (int round = 0; round < 2; round++) {
		// Destructors run in reverse order, so files closes before init in each round.
		ScopeTrace outer("init");
		ScopeTrace inner("files");
	}
	Stopwatch watch("load");
	// 1500 ms on the manual clock prints as 1.500000 seconds.
	clock.advance(1500);
	watch.print();
	// The second round starts where the first did: its scopes gave their indentation back.
	EXPECT_EQ(log.lines(),
		(std::vector<std::string>{"    ->init", "        ->files", "        <-files", "    <-init", "    ->init",
			"        ->files", "        <-files", "    <-init", "load: 1.500000"}));
}

}  // namespace
}  // namespace rulestest
