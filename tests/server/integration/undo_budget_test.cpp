// The undo and redo steps together stay within their byte budget, against a
// running wardex over the real broker: actions of a few MB each undone in a
// row (an undone add holds all it brings back) leave the heap in use within
// what the map then holds, the budget and a margin, the oldest steps
// dropped; the last undone still redoes.
#include <gtest/gtest.h>

#include <optional>

#include "common/maps/handlers.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kProbeMap = 13;
constexpr size_t kUndoBytes = 16 * 1024 * 1024;
constexpr int kActions = 10;
// A stored object holds at most 64 KiB: an action of 64 probes of 60,000
// bytes each is some 3.8 MB.
constexpr int kProbesPerAction = 64;
const std::string kLongName(60000, 'u');

class UndoBudget : public RunningWardexFixture {
protected:
	// What the heap may hold beyond the budget: the messages in flight, the log.
	static constexpr uint64_t kMargin = 8 * 1024 * 1024;
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN, {"--syslog-address", "127.0.0.1", "--undo-bytes", std::to_string(kUndoBytes)},
			103);
	}
	zt::message rootCall(uint32_t command, zt::message body = {})
	{
		std::optional<zt::message> reply = client->call({103, 1}, command, std::move(body), std::chrono::seconds(30));
		return reply ? *reply : zt::errorMsg(zt::ERR_TIMEOUT, "no reply");
	}
	uint32_t probeCount()
	{
		std::optional<zt::message> reply = client->call({103, kProbeMap}, zt::CMD_COUNT);
		return reply ? reply->get<uint32_t>(zt::OBJ_COUNT, zt::BADID) : zt::BADID;
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }

	std::unique_ptr<BusPeer> client;
};

TEST_F(UndoBudget, ActionsUndoneInARowStayWithinTheBudgetAndTheLastUndoneRedoes)
{
	client = connectClient();
	ASSERT_TRUE(client);
	// What the server's own start filed, if anything, is not counted.
	for (int steps = 0; steps < 100 && !zt::isError(rootCall(HANDLERS_CMD_UNDO)); steps++) {
	}
	const uint32_t probes = probeCount();
	for (int a = 0; a < kActions; a++) {
		std::vector<zt::message> adds;
		for (int p = 0; p < kProbesPerAction; p++) {
			zt::message add;
			add.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, kProbeMap});
			add.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
			add.insert(zt::OBJ_NAME, "action " + std::to_string(a) + " probe " + std::to_string(p) + " " + kLongName);
			adds.push_back(add);
		}
		zt::message action;
		action.insert_vector(zt::OBJ_ITEMS, std::move(adds));
		zt::message reply = rootCall(HANDLERS_CMD_ACTION, action);
		ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	}
	// The probes are in the map, their undo steps small (removals).
	const uint64_t filled = heapInUse();
	ASSERT_GT(filled, 0u);

	// Undone newest first, until nothing is left to undo: the redo steps
	// hold every probe taken back, and past the budget the oldest steps go.
	int undone = 0;
	for (; undone < kActions; undone++) {
		zt::message reply = rootCall(HANDLERS_CMD_UNDO);
		if (zt::isError(reply)) {
			EXPECT_EQ(zt::getErrorText(reply), "Nothing to undo");
			break;
		}
	}
	EXPECT_GT(undone, 0);
	EXPECT_LT(undone, kActions) << "the oldest steps went";
	EXPECT_EQ(probeCount(), probes + uint32_t(kActions - undone) * kProbesPerAction);
	// The probes undone left the map, each with at least its name's bytes;
	// what the redo steps hold of them stays within the budget.
	const uint64_t held = heapInUse();
	const uint64_t left = uint64_t(undone) * kProbesPerAction * kLongName.size();
	RecordProperty("steps_undone", std::to_string(undone));
	RecordProperty("heap_in_use_filled", std::to_string(filled));
	RecordProperty("heap_in_use_undone", std::to_string(held));
	EXPECT_LE(held + left, filled + kUndoBytes + kMargin)
		<< "filled " << filled << ", after " << undone << " undos " << held;
	EXPECT_NE(wardex->log().find("undo history over its " + std::to_string(kUndoBytes) + " bytes: dropped the step"),
		std::string::npos);

	// The step undone last redoes.
	zt::message redone = rootCall(HANDLERS_CMD_REDO);
	ASSERT_FALSE(zt::isError(redone)) << zt::getErrorText(redone);
	EXPECT_EQ(probeCount(), probes + uint32_t(kActions - undone + 1) * kProbesPerAction);
}

}  // namespace
}  // namespace wardex::test
