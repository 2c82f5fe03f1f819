// What one user's batches may hold, against a running wardex over the real
// broker: however many connections a user opens, its batches hold at most a
// share of the ids and of the bytes, so another user still begins one and
// fills it; and a copy that waits to be fetched holds its commands within
// the same bounds, refused past them, with the heap in use to match.
#include <gtest/gtest.h>

#include <optional>

#include "common/maps/handlers.h"
#include "server/settings/settings_commands.h"
#include "tests/platform/courierd/other_user.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

constexpr uint32_t kProbeMap = 13;
// Names this long make each queued command some half a MiB.
const std::string kLongName(512 * 1024, 'n');
// A stored object holds at most 64 KiB: the copied probes' names are this long.
constexpr size_t kStoredNameBytes = 60000;
constexpr int kCopiedProbes = 64;

class BatchShares : public RunningWardexFixture {
protected:
	zt::message call(BusPeer& client, uint32_t command, zt::message body = {})
	{
		std::optional<zt::message> reply = client.call({103, 1}, command, std::move(body));
		return reply ? *reply : zt::errorMsg(zt::ERR_TIMEOUT, "no reply");
	}
	static zt::message command(uint32_t number, zt::message body)
	{
		body.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, kProbeMap});
		body.insert(zt::SYS_COMMAND, number);
		return body;
	}
	static zt::message probeAdd(const std::string& name)
	{
		zt::message fields;
		fields.insert(zt::OBJ_NAME, name);
		return command(zt::CMD_ADDOBJ, fields);
	}
	zt::message queue(BusPeer& client, uint32_t batchId, std::vector<zt::message> commands)
	{
		zt::message action;
		action.insert(BATCH_ID_KEY, batchId);
		action.insert_vector(zt::OBJ_ITEMS, std::move(commands));
		return call(client, HANDLERS_CMD_ACTION, action);
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
};

TEST_F(BatchShares, OneUsersManyConnectionsLeaveIdsAndBytesForAnother)
{
	// "nobody" reads and writes; root, once the file is there, needs its line.
	ASSERT_TRUE(root().writeFile("/etc/courier/users", "root 0xffffffff\nnobody 0xc0\n"));
	std::vector<std::unique_ptr<BusPeer>> greedy = courierd::testing::connectAsNobody(socketPath(), 70);
	ASSERT_EQ(greedy.size(), 70u);
	std::vector<std::pair<BusPeer*, uint32_t>> batches;
	std::string idRefusal;
	for (auto& peer : greedy) {
		ASSERT_TRUE(peer->hello());
		for (size_t n = 0; n < kBatchesPerConnection; n++) {
			zt::message reply = call(*peer, HANDLERS_CMD_BEGIN_BATCH);
			if (zt::isError(reply)) {
				idRefusal = zt::getErrorText(reply);
				break;
			}
			batches.emplace_back(peer.get(), reply.get<uint32_t>(BATCH_ID_KEY));
		}
	}
	const size_t idShare = (kLastBatchNumber - kFirstBatchNumber + 1) / kBatchShareOfUserDivisor;
	EXPECT_EQ(batches.size(), idShare);
	EXPECT_EQ(idRefusal,
		"no more batches for this user: one user's connections hold at most " + std::to_string(idShare) +
			"; end one first");

	// Its batches filled until refused, a full one after another.
	std::string byteRefusal;
	for (size_t b = 0; b < batches.size() && byteRefusal.empty(); b++) {
		for (;;) {
			std::string error = zt::getErrorText(queue(*batches[b].first, batches[b].second, {probeAdd(kLongName)}));
			if (error.rfind(kBatchFullText, 0) == 0)
				break;  // the next batch
			if (!error.empty()) {
				byteRefusal = error;
				break;
			}
		}
	}
	const size_t byteShare = kDefaultBytesOfAllBatches / kBatchShareOfUserDivisor;
	EXPECT_EQ(byteRefusal,
		"batches are full for this user: one user's batches together queue at most " + std::to_string(byteShare) +
			" bytes; end one first");

	// Root still begins one and queues a MiB.
	auto other = connectClient();
	ASSERT_TRUE(other);
	zt::message begun = call(*other, HANDLERS_CMD_BEGIN_BATCH);
	ASSERT_FALSE(zt::isError(begun)) << zt::getErrorText(begun);
	const uint32_t batchId = begun.get<uint32_t>(BATCH_ID_KEY);
	EXPECT_FALSE(zt::isError(queue(*other, batchId, {probeAdd(kLongName), probeAdd(kLongName)})));
}

// The total lowered for the test, so that a handful of copies reach it.
class PendingCopies : public BatchShares {
protected:
	static constexpr size_t kBytesOfAllBatches = 24 * 1024 * 1024;
	static constexpr size_t kShare = kBytesOfAllBatches / kBatchShareOfUserDivisor;
	// What the heap may hold beyond the bound: the messages in flight, the log.
	static constexpr uint64_t kMargin = 8 * 1024 * 1024;
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN,
			{"--syslog-address", "127.0.0.1", "--batch-bytes", std::to_string(kBytesOfAllBatches)}, 103);
	}
};

TEST_F(PendingCopies, CopiesNeverFetchedAreRefusedPastTheBoundsAndTheHeapStaysWithin)
{
	auto client = connectClient();
	ASSERT_TRUE(client);
	// Probes of long names: a copy of their removal holds what adds them
	// back, some 3.8 MB, of which the first chunk takes one.
	std::vector<zt::message> removals;
	for (int i = 0; i < kCopiedProbes; i++) {
		zt::message fields;
		fields.insert(zt::OBJ_NAME, std::to_string(i) + std::string(kStoredNameBytes, 'c'));
		std::optional<zt::message> added = client->call({103, kProbeMap}, zt::CMD_ADDOBJ, fields);
		ASSERT_TRUE(added && !zt::isError(*added)) << (added ? zt::getErrorText(*added) : "no reply");
		zt::message id;
		id.insert(zt::OBJ_ID, added->get<uint32_t>(zt::OBJ_ID));
		removals.push_back(command(zt::CMD_REMOVEOBJ, id));
	}
	const uint64_t before = heapInUse();
	ASSERT_GT(before, 0u);

	// Copies begun and ended, each on a connection of its own, never
	// fetched further; today's server would hold them all (the loop stops
	// at three times the total).
	std::vector<std::unique_ptr<BusPeer>> copiers;
	std::string refusal;
	size_t copies = 0;
	for (; copies < 3 * kBytesOfAllBatches / (4 * 1024 * 1024) && refusal.empty(); copies++) {
		copiers.push_back(connectClient());
		BusPeer& copier = *copiers.back();
		zt::message begun = call(copier, HANDLERS_CMD_BEGIN_BATCH);
		ASSERT_FALSE(zt::isError(begun)) << zt::getErrorText(begun);
		const uint32_t batchId = begun.get<uint32_t>(BATCH_ID_KEY);
		ASSERT_FALSE(zt::isError(queue(copier, batchId, removals)));
		zt::message end;
		end.insert(BATCH_ID_KEY, batchId);
		end.insert(BATCH_COPY_KEY, true);
		zt::message chunk = call(copier, HANDLERS_CMD_END_BATCH, end);
		if (zt::isError(chunk))
			refusal = zt::getErrorText(chunk);
		else
			EXPECT_FALSE(chunk.get<bool>(BATCH_TRANSFER_DONE_KEY));
	}
	EXPECT_EQ(refusal,
		"the copy does not fit: batches are full for this user: one user's batches together queue at most " +
			std::to_string(kShare) + " bytes; end one first");
	const uint64_t held = heapInUse();
	RecordProperty("copies", std::to_string(copies));
	RecordProperty("heap_in_use_before", std::to_string(before));
	RecordProperty("heap_in_use_held", std::to_string(held));
	EXPECT_LE(held, before + kBytesOfAllBatches + kMargin) << "before " << before << ", held " << held;
	// The refused copy left the probes as they were.
	std::optional<zt::message> count = client->call({103, kProbeMap}, zt::CMD_COUNT);
	ASSERT_TRUE(count);
	EXPECT_GE(count->get<uint32_t>(zt::OBJ_COUNT), uint32_t(kCopiedProbes));
}

}  // namespace
}  // namespace wardex::test
