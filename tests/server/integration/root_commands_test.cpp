// The root map's undo, redo and batches, driven over the bus against a
// running server: undo through ztc (and the number of steps it keeps),
// batches over one client connection (a batch belongs to the connection
// that began it).
#include <gtest/gtest.h>

#include <optional>

#include "common/maps/handlers.h"
#include "server/settings/settings_commands.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kProbeMap = 13;

zt::message probeAdd(const std::string& name)
{
	zt::message add;
	add.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, kProbeMap});
	add.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
	add.insert(zt::OBJ_NAME, name);
	return add;
}

class RootCommands : public RunningWardexFixture {
protected:
	ZtcResult root(uint32_t command, const std::string& body = "{}", std::vector<std::string> options = {})
	{
		std::vector<std::string> args{kRoot, "--cmd", std::to_string(command)};
		args.insert(args.end(), options.begin(), options.end());
		args.push_back(body);
		return ztc(args);
	}
	bool hasGroupNamed(const std::string& name)
	{
		ZtcResult all = ztc({kDeviceGroups, "--all"});
		return all.out.find("\"" + name + "\"") != std::string::npos;
	}
	bool hasProbe(const std::string& name)
	{
		ZtcResult all = ztc({kProbes, "--all"});
		return all.out.find("\"" + name + "\"") != std::string::npos;
	}
	zt::message call(BusPeer& client, uint32_t command, zt::message body = {})
	{
		std::optional<zt::message> reply = client.call({103, 1}, command, std::move(body));
		return reply ? *reply : zt::errorMsg(zt::ERR_TIMEOUT, "no reply");
	}
	uint32_t beginBatch(BusPeer& client)
	{
		return call(client, HANDLERS_CMD_BEGIN_BATCH).get<uint32_t>(BATCH_ID_KEY, zt::BADID);
	}
	zt::message queue(BusPeer& client, uint32_t batchId, std::vector<zt::message> commands)
	{
		zt::message action;
		action.insert(BATCH_ID_KEY, batchId);
		action.insert_vector(zt::OBJ_ITEMS, std::move(commands));
		return call(client, HANDLERS_CMD_ACTION, action);
	}
	zt::message endBatch(BusPeer& client, uint32_t batchId, bool paste)
	{
		zt::message end;
		end.insert(BATCH_ID_KEY, batchId);
		end.insert(BATCH_TEXT_KEY, "pasted probes");
		end.insert(BATCH_PASTE_KEY, paste);
		return call(client, HANDLERS_CMD_END_BATCH, end);
	}
};

TEST_F(RootCommands, UndoRestoresARenameAndRedoRepeatsIt)
{
	uint32_t group = addGroup("old name");
	ASSERT_NE(group, zt::BADID);
	ASSERT_EQ(ztc({kDeviceGroups, "--cmd", "0xfe0003",
					  "{" + u32Field(zt::OBJ_ID, group) + ", " + strField(zt::OBJ_NAME, "new name") + "}"})
				  .status,
		0);

	ZtcResult undone = root(HANDLERS_CMD_UNDO);
	EXPECT_EQ(undone.status, 0) << undone.out;
	EXPECT_EQ(groupName(group), "old name");
	// The adding of the group is the older step, still to undo.
	ZtcResult redone = root(HANDLERS_CMD_REDO);
	EXPECT_EQ(redone.status, 0) << redone.out;
	EXPECT_EQ(groupName(group), "new name");
	ZtcResult nothingToRedo = root(HANDLERS_CMD_REDO);
	EXPECT_EQ(nothingToRedo.status, 1);
	EXPECT_NE(nothingToRedo.out.find("Nothing to redo"), std::string::npos) << nothingToRedo.out;

	EXPECT_EQ(root(HANDLERS_CMD_UNDO).status, 0);  // the rename
	EXPECT_EQ(root(HANDLERS_CMD_UNDO).status, 0);  // the add
	EXPECT_FALSE(hasGroup(group));
	ZtcResult nothing = root(HANDLERS_CMD_UNDO);
	while (nothing.status == 0)  // steps the server's own start filed, if any
		nothing = root(HANDLERS_CMD_UNDO);
	EXPECT_NE(nothing.out.find("Nothing to undo"), std::string::npos) << nothing.out;
}

TEST_F(RootCommands, TheHistoryKeepsAtMostTheConfiguredNumberOfSteps)
{
	constexpr uint32_t kUndoQueueSizeKey = 0x10100C;  // Server Configuration's undoQueueSize
	constexpr uint32_t kAdds = 12;
	// What the server's own start filed, if anything, is not counted.
	for (int steps = 0; steps < 100 && root(HANDLERS_CMD_UNDO).status == 0; steps++) {
	}
	// Steps that undo takes back until it answers "Nothing to undo".
	auto undoSteps = [&] {
		uint32_t steps = 0;
		ZtcResult undone = root(HANDLERS_CMD_UNDO);
		for (; undone.status == 0 && steps <= kAdds; undone = root(HANDLERS_CMD_UNDO))
			steps++;
		EXPECT_NE(undone.out.find("Nothing to undo"), std::string::npos) << undone.out;
		return steps;
	};
	auto addGroups = [&](const std::string& prefix) {
		for (uint32_t i = 0; i < kAdds; i++)
			ASSERT_NE(addGroup(prefix + std::to_string(i)), zt::BADID);
	};
	struct Case {
		std::optional<uint32_t> size;  // none: the default
		uint32_t steps;
	};
	// The default first: no case before it has set the size.
	for (const Case& c : {Case{std::nullopt, 12}, Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{7, 7}}) {
		const std::string label = c.size ? std::to_string(*c.size) : "default";
		SCOPED_TRACE("undoQueueSize " + label);
		if (c.size) {
			// A change of the configuration that files no step of its own.
			ZtcResult set = ztc({kConfig, "--cmd", "0xfe000e",
				"{" + u32Field(kUndoQueueSizeKey, *c.size) + ", \"0x1003ea\": {\"bool\": false}}"});
			ASSERT_EQ(set.status, 0) << set.out;
		}
		addGroups("running " + label + " ");
		EXPECT_EQ(undoSteps(), c.steps) << "as set, while running";

		ASSERT_EQ(setSettings(false, "data").status, 0);
		ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
		addGroups("restarted " + label + " ");
		EXPECT_EQ(undoSteps(), c.steps) << "as stored, after a disable and enable";
	}
}

// An action asked to record no undo changes objects without a step, as a
// plain command asked the same does; without the key, or with it true, both
// file one. Each case's add follows a marker add that files a step: the next
// undo takes the case's add back when it filed one, else the marker.
TEST_F(RootCommands, OnlyChangesAskedToRecordFileAnUndoStep)
{
	struct Case {
		const char* name;
		bool throughAction;
		const char* undoKey;  // the request's 0x1003ea, "" for none
		bool undone;
	};
	const Case cases[] = {
		{"plain false", false, "false", false},
		{"plain true", false, "true", true},
		{"plain absent", false, "", true},
		{"action false", true, "false", false},
		{"action true", true, "true", true},
		{"action absent", true, "", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string marker = std::string("marker ") + c.name;
		ASSERT_NE(addGroup(marker), zt::BADID);
		const std::string undoKey = *c.undoKey ? std::string(", \"0x1003ea\": {\"bool\": ") + c.undoKey + "}"
											   : std::string();
		const std::string add = "{" + strField(zt::OBJ_NAME, c.name) + (c.throughAction ? "" : undoKey) + "}";
		ZtcResult added = c.throughAction
			? root(HANDLERS_CMD_ACTION,
				  "{\"0xfe0002\": {\"msg[]\": [{\"0xff0001\": {\"u32[]\": [103, 49]}, \"0xff0007\": {\"u32\": " +
					  std::to_string(zt::CMD_ADDOBJ) + "}, " + strField(zt::OBJ_NAME, c.name) + "}]}" + undoKey + "}")
			: ztc({kDeviceGroups, "--cmd", "0xfe0005", add});
		ASSERT_EQ(added.status, 0) << added.out;
		ASSERT_TRUE(hasGroupNamed(c.name));

		ZtcResult undone = root(HANDLERS_CMD_UNDO);
		ASSERT_EQ(undone.status, 0) << undone.out;
		EXPECT_EQ(hasGroupNamed(c.name), !c.undone);
		EXPECT_EQ(hasGroupNamed(marker), c.undone) << "the undo took back the other add";
	}
}

// undoQueueSize has a maximum, refused above it with the maximum named.
TEST_F(RootCommands, TheUndoQueueSizeHasAMaximum)
{
	constexpr uint32_t kUndoQueueSizeKey = 0x10100C;
	struct Case {
		uint32_t size;
		bool accepted;
	};
	// The maximum as README states it, and as the code names it.
	const Case cases[] = {{1000, true}, {1001, false}, {kMaxUndoQueueSize, true}, {kMaxUndoQueueSize + 1, false},
		{0xffffffff, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		ZtcResult set = ztc({kConfig, "--cmd", "0xfe000e", "{" + u32Field(kUndoQueueSizeKey, c.size) + "}"});
		EXPECT_EQ(set.status, c.accepted ? 0 : 1) << set.out;
		if (!c.accepted) {
			EXPECT_EQ(zt::getErrorText(set.reply),
				"undo queue size must be at most " + std::to_string(kMaxUndoQueueSize));
		}
		ZtcResult config = ztc({kConfig, "--cmd", "0xfe000d"});
		EXPECT_EQ(config.reply.get<uint32_t>(kUndoQueueSizeKey), kMaxUndoQueueSize) << "the last accepted size";
	}
}

TEST_F(RootCommands, UnknownBatchIsRefused)
{
	for (uint32_t command : {HANDLERS_CMD_ACTION, HANDLERS_CMD_END_BATCH}) {
		ZtcResult r = root(command, "{" + u32Field(BATCH_ID_KEY, 999) + "}");
		EXPECT_EQ(r.status, 1) << command;
		EXPECT_NE(r.out.find("unknown batch"), std::string::npos) << r.out;
	}
}

TEST_F(RootCommands, PastedBatchRenamesClashingNames)
{
	// The server's default probes hold a "router"; a server without it gets one.
	if (!hasProbe("router")) {
		ASSERT_EQ(ztc({kProbes, "--cmd", "0xfe0005", "{" + strField(zt::OBJ_NAME, "router") + "}"}).status, 0);
	}
	ASSERT_FALSE(hasProbe("router-2"));
	auto client = connectClient();
	ASSERT_TRUE(client);
	uint32_t batchId = beginBatch(*client);
	ASSERT_NE(batchId, zt::BADID);
	EXPECT_FALSE(zt::isError(queue(*client, batchId, {probeAdd("router"), probeAdd("router")})));

	// Another client may not add to the batch or end it.
	auto stranger = connectClient();
	ASSERT_TRUE(stranger);
	EXPECT_EQ(zt::getErrorText(queue(*stranger, batchId, {probeAdd("x")})), "not your batch");

	zt::message ended = endBatch(*client, batchId, true);
	EXPECT_FALSE(zt::isError(ended)) << zt::getErrorText(ended);
	EXPECT_TRUE(hasProbe("router-2"));
	EXPECT_TRUE(hasProbe("router-3"));
	// The batch is gone once ended.
	EXPECT_EQ(zt::getErrorText(endBatch(*client, batchId, true)), "unknown batch");
}

// One writer's connection cannot take every batch id: it holds its share,
// refused past it with the bound named, and another writer still gets one.
TEST_F(RootCommands, AConnectionHoldsAtMostItsShareOfBatches)
{
	auto greedy = connectClient();
	ASSERT_TRUE(greedy);
	size_t begun = 0;
	zt::message refusal;
	for (; begun <= kLastBatchNumber; begun++) {
		zt::message reply = call(*greedy, HANDLERS_CMD_BEGIN_BATCH);
		if (zt::isError(reply)) {
			refusal = reply;
			break;
		}
	}
	EXPECT_EQ(begun, kBatchesPerConnection);
	EXPECT_EQ(zt::getErrorText(refusal),
		"no more batches for this connection: one connection holds at most " + std::to_string(kBatchesPerConnection) +
			"; end one first");
	auto other = connectClient();
	ASSERT_TRUE(other);
	EXPECT_NE(beginBatch(*other), zt::BADID) << "the other writer gets a batch";
}

// The bytes all batches queue together are bounded for the whole server,
// here lowered for the test (a full batch and a half), so that filling
// batches until refused leaves wardex's heap within that bound and a margin.
class RootBatchBytes : public RootCommands {
protected:
	static constexpr size_t kBytesOfAllBatches = kBatchQueueLimitBytes + kBatchQueueLimitBytes / 2;
	// What the heap may hold beyond the bound: the messages in flight, the log.
	static constexpr uint64_t kMargin = 8 * 1024 * 1024;
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN,
			{"--syslog-address", "127.0.0.1", "--batch-bytes", std::to_string(kBytesOfAllBatches)}, 103);
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
};

TEST_F(RootBatchBytes, FillingBatchesUntilRefusedKeepsTheHeapWithinTheTotal)
{
	const uint64_t before = heapInUse();
	ASSERT_GT(before, 0u);
	const std::string name(512 * 1024, 'n');
	auto client = connectClient();
	ASSERT_TRUE(client);
	// Today's bounds let one client queue more than twice the total; the
	// sending stops there, refused or not.
	size_t sent = 0;
	std::string refusal;
	while (refusal.empty() && sent < 2 * kBytesOfAllBatches) {
		uint32_t batchId = beginBatch(*client);
		ASSERT_NE(batchId, zt::BADID);
		for (; sent < 2 * kBytesOfAllBatches; sent += name.size()) {
			std::string error = zt::getErrorText(queue(*client, batchId, {probeAdd(name)}));
			if (error.rfind(kBatchFullText, 0) == 0)
				break;  // the next batch
			if (!error.empty()) {
				refusal = error;
				break;
			}
		}
	}
	// One user's share (half the total) is what one client meets first.
	EXPECT_EQ(refusal,
		"batches are full for this user: one user's batches together queue at most " +
			std::to_string(kBytesOfAllBatches / kBatchShareOfUserDivisor) + " bytes; end one first");
	const uint64_t filled = heapInUse();
	RecordProperty("heap_in_use_before", std::to_string(before));
	RecordProperty("heap_in_use_filled", std::to_string(filled));
	EXPECT_LE(filled, before + kBytesOfAllBatches + kMargin) << "before " << before << ", filled " << filled;

	// The batches go with their connection, and with them their bytes.
	client.reset();
	auto next = connectClient();
	ASSERT_TRUE(next);
	uint32_t batchId = beginBatch(*next);
	ASSERT_NE(batchId, zt::BADID);
	EXPECT_TRUE(eventually([&] { return !zt::isError(queue(*next, batchId, {probeAdd(name)})); }))
		<< "the departed client's batches still hold the total";
}

// wardex started without --batch-bytes: its batches together queue the
// 64 MiB README states, refused past that with the figure in bytes.
TEST_F(RootCommands, WithoutBatchBytesAllBatchesTogetherQueue64MiB)
{
	constexpr size_t kTotal = 64 * 1024 * 1024;
	const std::string name(512 * 1024, 'n');
	// One user holds at most half the total: two fill their shares, and a
	// third meets what is left of the total.
	ASSERT_TRUE(BusFixture::root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\ndaemon 0xc0\n"));
	std::unique_ptr<BusPeer> users[] = {connectClient(), courierd::testing::connectAsNobody(socketPath()),
		std::move(courierd::testing::connectAsUser(socketPath(), 1, 1).at(0))};  // uid 1: "daemon"
	for (auto& adopted : {&users[1], &users[2]})
		ASSERT_TRUE(*adopted && (*adopted)->hello());
	size_t queued = 0;
	std::string refusal;
	for (auto& client : users) {
		ASSERT_TRUE(client);
		// A full batch stays as it is and the next is begun: the connection's
		// 16 batches would hold four times the total.
		refusal.clear();
		for (uint32_t batchId = beginBatch(*client); refusal.empty() && batchId != zt::BADID && queued <= kTotal;) {
			std::string error = zt::getErrorText(queue(*client, batchId, {probeAdd(name)}));
			if (error.empty())
				queued += name.size();
			else if (error.rfind(kBatchFullText, 0) == 0)
				batchId = beginBatch(*client);
			else
				refusal = error;
		}
	}
	EXPECT_EQ(refusal, "batches are full: all batches together queue at most 67108864 bytes; end one first");
	EXPECT_GT(queued, kTotal - 3 * name.size()) << "refused before the total was near";
}

TEST_F(RootCommands, ReaderCannotWriteThroughABatch)
{
	auto reader = connectClient(zt::PERM_READ);
	ASSERT_TRUE(reader);
	// The root's batch commands themselves need writing rights.
	EXPECT_EQ(zt::getError(call(*reader, HANDLERS_CMD_BEGIN_BATCH)), zt::ERR_NOT_PERMITTED);
	ZtcResult action = root(HANDLERS_CMD_ACTION,
		"{\"0xfe0002\": {\"msg[]\": [{\"0xff0001\": {\"u32[]\": [103, 13]}, \"0xff0007\": {\"u32\": " +
			std::to_string(zt::CMD_ADDOBJ) + "}, " + strField(zt::OBJ_NAME, "sneaky") + "}]}}",
		{"--bits", "64"});
	EXPECT_EQ(action.status, 1) << action.out;
	EXPECT_FALSE(hasProbe("sneaky"));
}

}  // namespace
}  // namespace wardex::test
