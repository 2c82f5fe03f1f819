// The root map's commands on the built catalogue: forwarding with the
// requester's rights, undo and redo of a batch of changes, batches that
// belong to their client, copying out in chunks, and pasting with renaming.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/maps/catalogue.h"
#include "platform/wire/talmord_wire.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"

namespace {

using zt::message;

constexpr uint32_t kGroups = 49;
constexpr uint32_t kAddressLists = 33;  // names are unique there
// The connection requests come from unless a test names another; tests make further connections by
// adding to this number.
constexpr uint32_t kClient = 0x10001;

// The path starts with 103, the first element that forwarding accepts; the rights test sends 104
// instead and is refused. An empty name or a BADID id is left out of the message altogether, so
// the receiver sees a missing field and not an empty one.
message mapCommand(uint32_t map, uint32_t command, const std::string& name, uint32_t id = BADID)
{
	message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, map});
	m.insert(zt::SYS_COMMAND, command);
	if (!name.empty())
		m.insert(zt::OBJ_NAME, name);
	if (id != BADID)
		m.insert(zt::OBJ_ID, id);
	return m;
}
message groupCommand(uint32_t command, const std::string& name, uint32_t id = BADID)
{
	return mapCommand(kGroups, command, name, id);
}
message listAdd(const std::string& name) { return mapCommand(kAddressLists, zt::CMD_ADDOBJ, name); }

// Tests speak to the root map through the looper, as a client does: action, beginBatch and
// endBatch all go through rootCall, which sets the rights and the sender. The catalogue is then
// looked at directly to see what the requests did.
class RootCommandsTest : public maptest::MapTest {
protected:
	RootCommandsTest() : catalogue(&looper, nullptr, mapServices) {}

	Handlers& root() { return *catalogue.root(); }
	AMsgMap& groups() { return *catalogue.findMap(kGroups); }
	// Names come back sorted, so a comparison does not depend on the order in which the map hands
	// out its objects.
	std::vector<std::string> groupNames(uint32_t map = kGroups)
	{
		std::vector<std::string> names;
		AMsgMap& objects = *catalogue.findMap(map);
		for (BaseObject* o = objects.next(nullptr); o; o = objects.next(o))
			names.push_back(o->name);
		std::sort(names.begin(), names.end());
		return names;
	}
	// The path {1} is the root map. The sender is a path of one element; tests that need a longer
	// one call the looper themselves.
	message rootCall(uint32_t command, message fields = {}, uint32_t bits = zt::PERM_ALL, uint32_t from = kClient)
	{
		return looper.call({1}, command, std::move(fields), bits, {from});
	}
	// Without a batch id the commands run at once as one undo step. With one they are only queued,
	// and run when the batch is ended.
	message action(std::vector<message> commands, uint32_t batchId = BADID, uint32_t from = kClient)
	{
		message m;
		m.insert_vector(zt::OBJ_ITEMS, std::move(commands));
		if (batchId != BADID)
			m.insert(BATCH_ID_KEY, batchId);
		return rootCall(HANDLERS_CMD_ACTION, m, zt::PERM_ALL, from);
	}
	// A refusal carries no batch id, so it comes back as BADID and a test can tell it from success
	// by that alone.
	uint32_t beginBatch(uint32_t from = kClient)
	{
		return rootCall(HANDLERS_CMD_BEGIN_BATCH, {}, zt::PERM_ALL, from).get<uint32_t>(BATCH_ID_KEY, BADID);
	}
	// A flagKey of 0 ends the batch by running it; the paste and copy keys choose the other ways
	// to end it. The request is sent from kClient, so the helper serves only batches that kClient
	// began.
	message endBatch(uint32_t batchId, uint32_t flagKey = 0)
	{
		message m;
		m.insert(BATCH_ID_KEY, batchId);
		m.insert(BATCH_TEXT_KEY, std::string("step"));
		if (flagKey)
			m.insert(flagKey, true);
		return rootCall(HANDLERS_CMD_END_BATCH, m);
	}

	// Declared ahead of the catalogue, whose constructor takes its address: members are built in
	// this order and destroyed in reverse.
	maptest::RecordingLooper looper;  // outlives the maps
	MapCatalogue catalogue;
};

TEST(PasteNames, TakenNamesGetTheNextNumber)
{
	// A name without a dash gets "-2". Digits after the dash are counted up, so 9 becomes 10 with
	// no padding. A dash with no digit after it is kept and "-0" is appended to the whole name. In
	// "a-12x" the digits end at the x, and what follows them is dropped.
	const std::pair<const char*, const char*> cases[] = {
		{"router", "router-2"},
		{"router-2", "router-3"},
		{"router-9", "router-10"},
		{"my-router", "my-router-0"},
		{"trailing-", "trailing--0"},
		{"-", "--0"},
		{"a-12x", "a-13"},
	};
	for (const auto& [name, next] : cases)
		EXPECT_EQ(nextPasteName(name), next) << name;
}

TEST_F(RootCommandsTest, ForwardedCommandsCarryTheRequesterRights)
{
	// The requester is a message of its own, apart from the command, and here it may only read.
	// Forwarding is called directly, so no other check comes before it.
	message reader;
	reader.insert(zt::SYS_PERMISSIONS, zt::PERM_READ);
	reader.insert(zt::SYS_USER, std::string("viewer"));
	message refused = root().forward(groupCommand(zt::CMD_ADDOBJ, "sneaky"), reader);
	EXPECT_EQ(zt::getError(refused), zt::ERR_NOT_PERMITTED);
	EXPECT_TRUE(groupNames().empty());

	// A command that claims more rights than its requester has gets the requester's.
	message claiming = groupCommand(zt::CMD_ADDOBJ, "sneaky");
	claiming.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
	EXPECT_EQ(zt::getError(root().forward(claiming, reader)), zt::ERR_NOT_PERMITTED);

	// Only the first path element differs from what mapCommand sends, 104 in place of 103, and
	// that is enough for a refusal.
	message badPath = groupCommand(zt::CMD_ADDOBJ, "x");
	badPath.insert_vector(zt::SYS_TO, std::vector<uint32_t>{104, kGroups});
	// A refusal by kind of command, with the number in the text: listing is not something that is
	// forwarded, nor is undo sent to the root map.
	EXPECT_EQ(zt::getErrorText(root().forward(badPath, {})), "bad SYS_TO");
	EXPECT_EQ(zt::getErrorText(root().forward(groupCommand(zt::CMD_GETALL, ""), {})),
		"cannot forward " + std::to_string(zt::CMD_GETALL) + " cmd");
	message toRoot = mapCommand(1, HANDLERS_CMD_UNDO, "");
	EXPECT_EQ(zt::getErrorText(root().forward(toRoot, {})),
		"cannot forward " + std::to_string(HANDLERS_CMD_UNDO) + " cmd");
	// The same message now asks the root to remove an object whose id is a map's number. Had it
	// worked, the whole group map would be gone, so the lookup below matters as much as the error.
	toRoot.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
	toRoot.insert(zt::OBJ_ID, kGroups);
	EXPECT_TRUE(zt::isError(root().forward(toRoot, {})));
	EXPECT_NE(catalogue.findMap(kGroups), nullptr) << "the map stays registered";
}

TEST_F(RootCommandsTest, ActionIsOneStepThatUndoAndRedoReplay)
{
	// No batch text is given here, so the step gets a name made from the count and the type of
	// what was added.
	message done = action(
		{groupCommand(zt::CMD_ADDOBJ, "a"), groupCommand(zt::CMD_ADDOBJ, "b"), groupCommand(zt::CMD_ADDOBJ, "c")});
	ASSERT_FALSE(zt::isError(done)) << zt::getErrorText(done);
	HistoryActions& history = *catalogue.historyActions();
	ASSERT_EQ(history.undoList().size(), 1u);
	EXPECT_EQ(history.undoList().back()->name, "3 Device Groups added");

	// Undo moves the step from the undo list to the redo list and sets its status to 1; redo moves
	// it back and resets it to 0. With a single step in the history, a second call in either
	// direction finds its list empty.
	EXPECT_FALSE(zt::isError(rootCall(HANDLERS_CMD_UNDO)));
	EXPECT_TRUE(groupNames().empty());
	ASSERT_EQ(history.redoList().size(), 1u);
	EXPECT_EQ(history.redoList().back()->status, 1u);
	EXPECT_EQ(zt::getErrorText(rootCall(HANDLERS_CMD_UNDO)), "Nothing to undo");

	EXPECT_FALSE(zt::isError(rootCall(HANDLERS_CMD_REDO)));
	EXPECT_EQ(groupNames(), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(history.undoList().back()->status, 0u);
	EXPECT_EQ(zt::getErrorText(rootCall(HANDLERS_CMD_REDO)), "Nothing to redo");
}

TEST_F(RootCommandsTest, FailingActionStopsAndKeepsTheUndoOfWhatRan)
{
	// The middle command cannot be forwarded, so "a" is added, the action stops there and "never"
	// is not reached. What did run still forms a step, and one undo takes "a" away again.
	message failed = action(
		{groupCommand(zt::CMD_ADDOBJ, "a"), groupCommand(zt::CMD_GETALL, ""), groupCommand(zt::CMD_ADDOBJ, "never")});
	EXPECT_TRUE(zt::isError(failed));
	EXPECT_EQ(groupNames(), (std::vector<std::string>{"a"}));
	EXPECT_FALSE(zt::isError(rootCall(HANDLERS_CMD_UNDO)));
	EXPECT_TRUE(groupNames().empty());
}

TEST_F(RootCommandsTest, BatchBelongsToItsClientAndGoesWithIt)
{
	uint32_t batchId = beginBatch();
	ASSERT_NE(batchId, BADID);
	// Two different refusals: the batch exists but another connection began it, or no batch has
	// that number.
	EXPECT_EQ(zt::getErrorText(action({groupCommand(zt::CMD_ADDOBJ, "x")}, batchId, kClient + 1)), "not your batch");
	EXPECT_EQ(zt::getErrorText(action({groupCommand(zt::CMD_ADDOBJ, "x")}, batchId + 1)), "unknown batch");
	EXPECT_FALSE(zt::isError(action({groupCommand(zt::CMD_ADDOBJ, "x")}, batchId)));
	EXPECT_TRUE(groupNames().empty()) << "queued, not yet run";

	// When the connection goes, its batch and the batch's number are both released, so a late end
	// finds nothing and the queued add never runs.
	looper.departed(kClient);
	EXPECT_TRUE(root().batches().empty());
	EXPECT_FALSE(root().batchNumbers().isAllocated(batchId));
	EXPECT_EQ(zt::getErrorText(endBatch(batchId)), "unknown batch");
}

TEST_F(RootCommandsTest, BeginBatchFailsWhenNoIdIsFree)
{
	// Each connection holds its share: as many connections as it takes.
	uint32_t client = kClient;
	// The division moves on to the next connection after each share. With a share of 16, i from 16
	// to 31 asks as client + 1, so no connection goes over its own limit before the ids run out.
	for (uint32_t i = kFirstBatchNumber; i <= kLastBatchNumber; i++)
		ASSERT_NE(beginBatch(client + i / kBatchesPerConnection), BADID);
	// The asker lies 0x1000 above kClient, away from the connections filled first, so the refusal
	// is about ids and not about a connection's share.
	EXPECT_EQ(zt::getErrorText(rootCall(HANDLERS_CMD_BEGIN_BATCH, {}, zt::PERM_ALL, client + 0x1000)),
		"no free batch id");
	// One departure returns that connection's ids, and kClient itself can begin again.
	looper.departed(kClient);
	EXPECT_NE(beginBatch(), BADID);
}

TEST_F(RootCommandsTest, EndedBatchRunsAsOneNamedStep)
{
	// Two actions queue three commands. Ending the batch runs them in one go, so the history has a
	// single step, named by the text sent with the end and not by a count.
	uint32_t batchId = beginBatch();
	action({groupCommand(zt::CMD_ADDOBJ, "a"), groupCommand(zt::CMD_ADDOBJ, "b")}, batchId);
	action({groupCommand(zt::CMD_ADDOBJ, "c")}, batchId);
	EXPECT_FALSE(zt::isError(endBatch(batchId)));
	EXPECT_EQ(groupNames(), (std::vector<std::string>{"a", "b", "c"}));
	HistoryActions& history = *catalogue.historyActions();
	ASSERT_EQ(history.undoList().size(), 1u);
	EXPECT_EQ(history.undoList().back()->name, "step");
	EXPECT_EQ(history.undoList().back()->commandList().size(), 3u);
	EXPECT_TRUE(root().batches().empty());
}

TEST_F(RootCommandsTest, PasteRenamesClashingNamesAndRefusesOtherCommands)
{
	// These names are taken before the paste. "router" clashes, and so does its successor
	// "router-2", so the copy becomes "router-3"; "my-router" becomes "my-router-0", and "fresh"
	// is kept as it is.
	action({listAdd("router"), listAdd("router-2"), listAdd("my-router")});
	uint32_t batchId = beginBatch();
	action({listAdd("router"), listAdd("my-router"), listAdd("fresh")}, batchId);
	message pasted = endBatch(batchId, BATCH_PASTE_KEY);
	EXPECT_FALSE(zt::isError(pasted)) << zt::getErrorText(pasted);
	EXPECT_EQ(groupNames(kAddressLists),
		(std::vector<std::string>{"fresh", "my-router", "my-router-0", "router", "router-2", "router-3"}));

	batchId = beginBatch();
	// The valid add stands ahead of the remove, so the count of 6 below shows that not even the
	// commands before the refused one take effect. The batch itself is used up by the refusal.
	action({listAdd("other"), groupCommand(zt::CMD_REMOVEOBJ, "")}, batchId);
	EXPECT_EQ(zt::getErrorText(endBatch(batchId, BATCH_PASTE_KEY)), "only add commands can be pasted");
	EXPECT_EQ(groupNames(kAddressLists).size(), 6u) << "nothing of a refused paste is added";
	EXPECT_TRUE(root().batches().empty());
}

TEST_F(RootCommandsTest, CopyLeavesObjectsAndHandsOutWhatRecreatesThem)
{
	action({groupCommand(zt::CMD_ADDOBJ, "a"), groupCommand(zt::CMD_ADDOBJ, "b")});
	// A copy is asked for as a batch of removes ended with the copy flag. The objects stay, and
	// the answer holds an add command for each one named. The removes are gathered first and sent
	// together after the walk.
	std::vector<message> removes;
	for (BaseObject* o = groups().next(nullptr); o; o = groups().next(o))
		removes.push_back(groupCommand(zt::CMD_REMOVEOBJ, "", o->id));
	uint32_t batchId = beginBatch();
	action(removes, batchId);
	message copied = endBatch(batchId, BATCH_COPY_KEY);
	EXPECT_EQ(groupNames(), (std::vector<std::string>{"a", "b"}));
	// Both items fit in the first answer, so it is marked as the last one and the batch is
	// released with it.
	EXPECT_TRUE(copied.get<bool>(BATCH_TRANSFER_DONE_KEY));
	std::vector<std::string> names;
	for (const message& item : copied.get<std::vector<message>>(zt::OBJ_ITEMS)) {
		EXPECT_EQ(item.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
		names.push_back(item.get<std::string>(zt::OBJ_NAME));
	}
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
	EXPECT_TRUE(root().batches().empty());
}

// The action that would pass the limit is refused and the batch keeps what
// it had; ending it frees the batch.
TEST_F(RootCommandsTest, ABatchQueuesUpToItsLimit)
{
	uint32_t batchId = beginBatch();
	// Three such names come to 3 * 5592405 = 16777215 bytes, one below the limit of 16777216, so
	// what each command takes besides its name pushes the third over. Two are accepted out of four
	// tries.
	message large = groupCommand(zt::CMD_ADDOBJ, std::string(kBatchQueueLimitBytes / 3, 'g'));
	int accepted = 0;
	for (int i = 0; i < 4; i++)
		if (!zt::isError(action({large}, batchId)))
			++accepted;
	EXPECT_EQ(accepted, 2);
	EXPECT_EQ(zt::getErrorText(action({large}, batchId)),
		std::string(kBatchFullText) + ": one batch queues at most " + std::to_string(kBatchQueueLimitBytes) + " bytes");
	// A refused action leaves no part of itself in the queue, which is why a small one still fits
	// afterwards.
	EXPECT_EQ(root().batches()[batchId].actions.size(), 2u);
	EXPECT_FALSE(zt::isError(action({groupCommand(zt::CMD_ADDOBJ, "small")}, batchId))) << "what fits still goes";
	endBatch(batchId);
	EXPECT_FALSE(root().batches().count(batchId));
	EXPECT_EQ(root().bytesOfAllBatches(), 0u);
}

// A connection holds its share of the batch ids, and a session below the
// management port counts as a connection of its own; the ids of a departed
// connection come back.
TEST_F(RootCommandsTest, AConnectionHoldsAtMostItsShareOfBatches)
{
	constexpr uint32_t kOther = 0x10002;
	const std::string refusal = "no more batches for this connection: one connection holds at most " +
		std::to_string(kBatchesPerConnection) + "; end one first";
	// Filling the share exactly must succeed; only the request after it is refused.
	for (size_t i = 0; i < kBatchesPerConnection; i++)
		ASSERT_NE(beginBatch(), BADID) << i;
	EXPECT_EQ(zt::getErrorText(rootCall(HANDLERS_CMD_BEGIN_BATCH)), refusal);
	EXPECT_NE(beginBatch(kOther), BADID) << "another connection still gets one";
	looper.departed(kClient);
	// The batch left is the one that kOther began.
	EXPECT_EQ(root().batches().size(), 1u);
	EXPECT_NE(beginBatch(), BADID) << "the departed connection's batches went";
}

// The total bound holds across batches and connections, and what ended or
// departed no longer counts.
TEST_F(RootCommandsTest, AllBatchesTogetherQueueAtMostTheProcessBound)
{
	// The bound belongs to the whole process and not to this fixture, so it is saved here and put
	// back at the end; otherwise later tests would run with the lowered one.
	const size_t before = Handlers::processBytesOfAllBatches();
	Handlers::setProcessBytesOfAllBatches(kBatchQueueLimitBytes / 2);
	// With the bound at 8388608, each name takes 3355443 bytes: two come to 6710886 and fit, a
	// third would make 10066329 and does not. Each batch stays far below its own limit of
	// 16777216, so the refusal can only come from the total.
	const message large = groupCommand(zt::CMD_ADDOBJ, std::string(kBatchQueueLimitBytes / 5, 'g'));
	const uint32_t first = beginBatch(), second = beginBatch(0x10002);
	EXPECT_FALSE(zt::isError(action({large}, first)));
	EXPECT_FALSE(zt::isError(action({large}, second, 0x10002)));
	EXPECT_EQ(zt::getErrorText(action({large}, second, 0x10002)),
		"batches are full: all batches together queue at most " + std::to_string(kBatchQueueLimitBytes / 2) +
			" bytes; end one first");
	looper.departed(0x10002);
	EXPECT_FALSE(zt::isError(action({large}, first))) << "the departed connection's bytes went with it";
	endBatch(first);
	EXPECT_EQ(root().bytesOfAllBatches(), 0u);
	Handlers::setProcessBytesOfAllBatches(before);
}

// Who holds a share of 16 batches: each connection, and below the
// management port each session (a path's first two elements), whatever far
// end relays its requests through it.
TEST_F(RootCommandsTest, EachConnectionAndEachSessionHoldsItsOwnShareOfBatches)
{
	constexpr uint32_t kLogin = talmord::kLoginService;
	// Sends a whole path as the sender, which rootCall cannot do.
	auto begin = [&](const zt::Path& from) {
		return looper.call({1}, HANDLERS_CMD_BEGIN_BATCH, {}, zt::PERM_ALL, from);
	};
	struct Case {
		const char* what;
		zt::Path first, second;
		bool shared;
	};
	// Batches begun in one case are still held in the next, so each case uses connections or
	// sessions that no earlier one has touched.
	const Case cases[] = {
		{"two connections", {0x10011}, {0x10012}, false},
		{"two sessions below the management port", {kLogin, 1}, {kLogin, 2}, false},
		{"two far ends of one session", {kLogin, 3, 7}, {kLogin, 3, 8}, true},
		{"a connection and a path below it", {0x10013}, {0x10013, 5}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		size_t begun = 0;
		// The bound by kLastBatchNumber ends the loop even if no request were ever refused; the
		// count then differs from 16 and the test fails.
		while (begun <= kLastBatchNumber && !zt::isError(begin(c.first)))
			begun++;
		EXPECT_EQ(begun, 16u);
		const message second = begin(c.second);
		if (c.shared)
			EXPECT_EQ(zt::getErrorText(second),
				"no more batches for this connection: one connection holds at most 16; end one first");
		else
			EXPECT_FALSE(zt::isError(second)) << zt::getErrorText(second);
	}
}

// A bound is what may be queued: the action that fills exactly what is left
// of it is taken, and nothing after it. An action's bytes as held grow one
// for one with its name's, so a small one tells what name fills the rest.
TEST_F(RootCommandsTest, AnActionThatExactlyFillsWhatIsLeftIsTaken)
{
	constexpr uint32_t kOther = 0x10002;
	const size_t defaultTotal = Handlers::processBytesOfAllBatches();
	const message small = groupCommand(zt::CMD_ADDOBJ, "g");
	struct Case {
		const char* bound;
		size_t total;        // of all batches together
		uint32_t firstFrom;  // who queues the small action first: kClient in the same batch, or another
		std::string refusal;
	};
	const Case cases[] = {
		{"one batch's", defaultTotal, kClient, "batch is full: one batch queues at most 16777216 bytes"},
		{"all batches'", kBatchQueueLimitBytes / 2, kOther,
			"batches are full: all batches together queue at most " + std::to_string(kBatchQueueLimitBytes / 2) +
				" bytes; end one first"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.bound);
		Handlers::setProcessBytesOfAllBatches(c.total);
		const uint32_t mine = beginBatch();
		// For the batch's own bound the small action goes into the same batch. For the total it
		// goes into another connection's, so that the two meet only in the sum of all batches.
		const uint32_t first = c.firstFrom == kClient ? mine : beginBatch(c.firstFrom);
		ASSERT_FALSE(zt::isError(action({small}, first, c.firstFrom)));
		const size_t smallBytes = root().bytesOfAllBatches();
		// The smaller of the two bounds is the one reached first, and so the one to fill.
		const size_t bound = std::min(c.total, kBatchQueueLimitBytes);
		// The small action has a name of one byte, so an action with a name of n bytes takes
		// smallBytes - 1 + n. Setting that plus smallBytes equal to the bound gives this length.
		// With 100 bytes and a bound of 1000, the name has 801, the action takes 900, and the two
		// fill 1000.
		const message filling = groupCommand(zt::CMD_ADDOBJ, std::string(bound - 2 * smallBytes + 1, 'f'));
		const message taken = action({filling}, mine);
		EXPECT_FALSE(zt::isError(taken)) << zt::getErrorText(taken);
		EXPECT_EQ(root().bytesOfAllBatches(), bound) << "the name fills the rest exactly";
		EXPECT_EQ(zt::getErrorText(action({small}, mine)), c.refusal);
		// Both connections leave so that the next case starts from zero bytes; its arithmetic
		// counts on the small action being the only thing queued.
		looper.departed(kClient);
		looper.departed(kOther);
		EXPECT_EQ(root().bytesOfAllBatches(), 0u);
	}
	Handlers::setProcessBytesOfAllBatches(defaultTotal);
}

TEST_F(RootCommandsTest, EveryChunkOfACopyCarriesAnItemEvenALargeOne)
{
	uint32_t batchId = beginBatch();
	// The items to hand out are put in place directly, with pendingTransfer set, so each endBatch
	// call fetches the next chunk and no copy has to be made first.
	Batch& batch = root().batches()[batchId];
	batch.pendingTransfer = true;
	// The middle item alone is twice a chunk's size. It cannot join the first, still has to go out
	// by itself, and leaves no room for the third, hence three chunks of one item.
	for (size_t bytes : {size_t(100), kBatchChunkBytes * 2, size_t(100)}) {
		message item;
		item.insert(zt::OBJ_NAME, std::string(bytes, 'x'));
		batch.copied.push_back(item.flatten());
	}
	std::vector<size_t> chunkSizes;
	// The batch disappears with its last chunk, which ends the loop; the cap of 10 turns a
	// transfer that never finishes into a failure and not a hang.
	for (int i = 0; i < 10 && root().batches().count(batchId); i++) {
		message chunk = endBatch(batchId);
		ASSERT_FALSE(zt::isError(chunk)) << zt::getErrorText(chunk);
		EXPECT_EQ(chunk.get<uint32_t>(BATCH_ID_KEY), batchId);
		chunkSizes.push_back(chunk.get<std::vector<message>>(zt::OBJ_ITEMS).size());
	}
	EXPECT_EQ(chunkSizes, (std::vector<size_t>{1, 1, 1}));
	EXPECT_FALSE(root().batches().count(batchId));
}

TEST_F(RootCommandsTest, PastedLinesFollowThePastedChartOrJoinTheContext)
{
	constexpr uint32_t kCharts = 42, kLines = 75, kChartId = 0x10c350;
	// The pasted chart and lines carry kOldChart as the chart's id from where they were copied.
	// kContext is the chart that lines pasted on their own are to join.
	constexpr uint32_t kOldChart = 500, kContext = 777;
	auto line = [](const std::string& name, uint32_t chart) {
		message add = mapCommand(kLines, zt::CMD_ADDOBJ, name);
		add.insert(kChartId, chart);
		return add;
	};
	action({mapCommand(kCharts, zt::CMD_ADDOBJ, "traffic")});
	// Builds the ending request by hand because endBatch has no place for a context; BADID leaves
	// the context out.
	auto pasteBatch = [&](std::vector<message> commands, uint32_t context) {
		uint32_t batchId = beginBatch();
		action(std::move(commands), batchId);
		message m;
		m.insert(BATCH_ID_KEY, batchId);
		m.insert(BATCH_PASTE_KEY, true);
		if (context != BADID)
			m.insert(BATCH_CONTEXT_KEY, context);
		return rootCall(HANDLERS_CMD_END_BATCH, m);
	};
	// "traffic" exists already, so the pasted chart is renamed "traffic-2" and gets a new id. Both
	// lines name 500, the old id given in the chart's own add command, and must end up with the
	// new one.
	message pasted = pasteBatch(
		{mapCommand(kCharts, zt::CMD_ADDOBJ, "traffic", kOldChart), line("in", kOldChart), line("out", kOldChart)},
		BADID);
	ASSERT_FALSE(zt::isError(pasted)) << zt::getErrorText(pasted);
	// No chart comes with this line, so its old id of 500 has nothing to follow and the context
	// takes its place.
	ASSERT_FALSE(zt::isError(pasteBatch({line("joined", kOldChart)}, kContext)));

	BaseObject* copy = catalogue.findMap(kCharts)->findByName("traffic-2");
	ASSERT_NE(copy, nullptr);
	AMsgMap& lines = *catalogue.findMap(kLines);
	std::map<std::string, uint32_t> chartOf;
	for (BaseObject* o = lines.next(nullptr); o; o = lines.next(o)) {
		message saved;
		// The chart id is read from the saved form of the line by its message key, so the test
		// does not need the line's own type.
		o->save(saved, MASK_CLIENT);
		chartOf[o->name] = saved.get<uint32_t>(kChartId);
	}
	EXPECT_EQ(chartOf, (std::map<std::string, uint32_t>{{"in", copy->id}, {"out", copy->id}, {"joined", kContext}}));
}

}  // namespace
