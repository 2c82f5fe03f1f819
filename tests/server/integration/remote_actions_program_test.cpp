// Notifications that clients carry out (pop-up, flash, beep, sound, execute,
// speak) as a client sees them: the Notifications map's test command through
// ztc against courierd, talmord and wardex, and each action heard by a
// `ztc listen` on the Remote Actions map.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "base/schema/common.h"
#include "base/schema/rule_types.h"
#include "platform/courier/message_json.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/server/notify/remote_action_kinds.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRemoteActions = "103,19";
constexpr const char* kRemoteActionTestCommand = "1";

uint32_t actionKey(const char* field) { return typeInterface(TypeIndex::RemoteAction)->findProperty(field)->key; }

class RemoteActionsProgramTest : public RunningWardexFixture {
protected:
	// The test command for a notification of kind, named name.
	ZtcResult test(uint32_t kind, const std::string& text)
	{
		Notification n;
		n.name = "action";
		n.typeID = kind;
		n.textTemplate = text;
		n.soundFileID = 77;
		n.speakVolume = 50;
		zt::message fields;
		n.save(fields, MASK_CLIENT);
		return ztc({kNotifications, "--cmd", kRemoteActionTestCommand, zt::toJson(fields)});
	}

	Common common;  // the schema, for the field keys
};

TEST_F(RemoteActionsProgramTest, EachKindAppearsAsItsActionToAListeningClient)
{
	// Actions leave the map after a second: only a listener sees each one.
	// A test sent before the listener subscribed reaches no one, so the
	// tests go round until every kind was heard.
	std::atomic<bool> finished{false};
	ZtcResult heard;
	std::thread listener([&] {
		heard = runZtc({"listen", kRemoteActions, "--count", "30", "--timeout", "40"});
		finished = true;
	});
	std::map<uint32_t, zt::message> added;  // the first action heard of each type
	auto takeHeard = [&](const std::string& lines) {
		std::istringstream in(lines);
		for (std::string line; std::getline(in, line);) {
			zt::message notice;
			if (!zt::fromJson(line, notice, nullptr))
				continue;
			// A notice carries the changed items; a removed one only its id.
			for (const zt::message& item : notice.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				if (item.has(actionKey("type")))
					added.emplace(item.get<uint32_t>(actionKey("type")), item);
		}
	};
	for (int round = 0; round < 20 && !finished; round++)
		for (const notifytest::RemoteActionKind& k : notifytest::kRemoteActionKinds)
			EXPECT_EQ(test(k.kind, std::string(k.name) + " [Device.Name]").status, 0) << k.name;
	listener.join();
	takeHeard(heard.out);
	for (const notifytest::RemoteActionKind& k : notifytest::kRemoteActionKinds) {
		SCOPED_TRACE(k.name);
		auto found = added.find(k.actionType);
		ASSERT_NE(found, added.end()) << heard.out << heard.err;
		const zt::message& action = found->second;
		// A test has no event to fill the texts from: they go as written.
		const std::string text = std::string(k.name) + " [Device.Name]";
		EXPECT_EQ(action.get<std::string>(actionKey("popupText")), k.kind == NOTIFY_POPUP ? text : "");
		EXPECT_EQ(action.get<std::string>(actionKey("speakText")), k.kind == NOTIFY_SPEAK ? text : "");
		EXPECT_EQ(action.get<std::string>(actionKey("executeCommand")), k.kind == NOTIFY_EXECUTE ? text : "");
		EXPECT_EQ(action.get<uint32_t>(actionKey("soundFileID")), k.kind == NOTIFY_SOUND ? 77u : BADID);
		EXPECT_EQ(action.get<uint32_t>(actionKey("speakVolume")), k.kind == NOTIFY_SPEAK ? 50u : 0u);
	}
}

}  // namespace
}  // namespace wardex::test
