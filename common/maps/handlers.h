// Handlers, the root map ("Root" at [103, 1]): its objects are the server's
// maps, each registered on the looper under its type number. It also holds the
// undo state the maps record into and the batch numbers of the root's batches.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "base/schema/type_numbers.h"
#include "common/msgmap/typed_map.h"
#include "common/msgmap/undo.h"

namespace zt {
class Looper;
}

// Root commands (undo, redo, batches, paste; all need bit 128). Action (14) is
// declared with the undo records, which summarise it.
constexpr uint32_t HANDLERS_CMD_UNDO = 10;
constexpr uint32_t HANDLERS_CMD_REDO = 11;
constexpr uint32_t HANDLERS_CMD_BEGIN_BATCH = 15;
constexpr uint32_t HANDLERS_CMD_END_BATCH = 16;

// Request and reply keys of the batch commands.
constexpr uint32_t BATCH_ID_KEY = 0x1003ef;             // u32: the batch
constexpr uint32_t BATCH_TRANSFER_DONE_KEY = 0x1003f0;  // bool: last chunk of a copied batch
constexpr uint32_t BATCH_COPY_KEY = 0x1003f1;           // bool: end batch copies instead of changing
constexpr uint32_t BATCH_PASTE_KEY = 0x1003f2;          // bool: end batch pastes its add commands
constexpr uint32_t BATCH_CONTEXT_KEY = 0x100411;        // u32: object the pasted elements join
constexpr uint32_t BATCH_TEXT_KEY = 0xfe0009;           // string: the name of the undo step

// Bytes of one chunk of a copied batch (the first item goes whatever its size).
constexpr size_t kBatchChunkBytes = 0x10000;
constexpr size_t kBatchChunkAllowance = 1000;

// Bounds of the batches, which hold their queued actions on the heap until
// they end. The router this server runs on has a few hundred MiB for
// everything; without bounds on all batches together one client could take
// every batch id and queue gigabytes. One batch queues at most 16 MiB of
// actions (flattened, as they are held): a client cannot make the server hold
// more for it than the bus would carry to it in a while. One connection (one
// session below the management port) holds at most 16 batches, so that the
// 1,000 ids stay for the others; a client works in one or two at a time. All
// batches together queue at most 64 MiB: four full batches, as many as the
// heap can spare beside the store. The program's --batch-bytes sets another
// total for the process. One user's connections together hold at most half of
// the ids and half of the total, so that however many connections a user
// opens, another user can still begin a batch and fill it (the server's own
// requests, which carry no user, meet the total only). A copy waiting to
// be fetched holds its commands under the same bounds as the actions it
// replaced.
constexpr size_t kBatchQueueLimitBytes = 16 * 1024 * 1024;
constexpr size_t kBatchesPerConnection = 16;
constexpr size_t kDefaultBytesOfAllBatches = 64 * 1024 * 1024;
constexpr size_t kBatchShareOfUserDivisor = 2;
constexpr const char* kBatchFullText = "batch is full";

// Ids of the root's own objects, and its batch numbers.
constexpr uint32_t kFirstRootId = 1000;
constexpr uint32_t kLastRootId = 9999;
constexpr uint32_t kFirstBatchNumber = 1;
constexpr uint32_t kLastBatchNumber = 1000;

// The Server Configurations map is registered but not loaded with the others.
constexpr uint32_t kServerConfigurationType = typeNumberOf(TypeIndex::ServerConfiguration);

// One open batch of the root: who opened it and what it queued, oldest first.
struct Batch {
	zt::Path owner;
	std::string user;  // the opener's user name as the broker stamped it ("" in process)
	// The actions queued, each flattened: the heap they hold is their bytes,
	// whatever their shape.
	std::list<std::string> actions;
	size_t queuedBytes = 0;  // bytes held: the actions, or once copied what is left of the copy
	// Once copied: the commands that recreate the objects, each flattened,
	// sent in chunks.
	std::list<std::string> copied;
	bool pendingTransfer = false;
};

// What one user's batches hold together.
struct BatchAccount {
	size_t batches = 0;
	size_t bytes = 0;
};

// The name a pasted object tries after name is taken: "router" -> "router-2",
// "router-2" -> "router-3", "my-router" -> "my-router-0".
std::string nextPasteName(const std::string& name);

class Handlers : public TypedMsgMap<AMsgMap> {
public:
	// Maps added later are put on looper (none: on no looper).
	explicit Handlers(zt::Looper* looper = nullptr);

	// The root is no row of the database; it records no undo, writes no log line, removes no notes.
	bool isStored() const override { return false; }

	// Registers a map under its type number, here and on the looper (the root passes itself first).
	void addHandler(AMsgMap* map);
	// The registered maps in registration order, the root first, without the Server Configurations map.
	const std::vector<ref<AMsgMap>>& maps() const { return maps_; }
	// Drops the list (one reference to each map).
	void clearMaps() { maps_.clear(); }

	// Files closed undo records into history (none: drops them).
	void setHistory(HistoryActions* history);
	UndoState& undoState() { return undo_; }

	zt::Allocator& batchNumbers() { return batchNumbers_; }
	std::map<uint32_t, Batch>& batches() { return batches_; }
	// What the actions of all batches hold together, and the bound of that.
	size_t bytesOfAllBatches() const { return bytesOfAllBatches_; }
	// What the batches of user hold together (nothing: zero).
	BatchAccount accountOf(const std::string& user) const;
	static size_t processBytesOfAllBatches();
	static void setProcessBytesOfAllBatches(size_t bytes);

	// The root commands; every other command goes to the maps' handling.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	// Frees the batches of the departed client.
	void cmdDisconnected(const zt::Path& departed) override;

	// Runs command (SYS_TO [103, map, ...]) in the process for requester: it
	// carries the requester's identity and is refused where the requester
	// may not call it. Object commands of a map answer at once; a command for
	// another local handler is delivered to it and answered with an empty reply.
	zt::message forward(zt::message command, const zt::message& requester);
	// Replays command's add commands with new ids, renaming on name clashes (root_paste.cpp).
	zt::message paste(const std::list<zt::message>& commands, uint32_t contextId, const zt::message& requester);
	// The next chunk of a copied batch; the last one frees the batch.
	zt::message sendPendingBatch(uint32_t batchId);

private:
	zt::message replay(const zt::message& request, bool undo);
	zt::message action(const zt::message& request);
	zt::message beginBatch(const zt::message& request);
	zt::message endBatch(const zt::message& request);
	zt::message runQueue(const std::list<zt::message>& queue, const zt::message& requester);
	// The batch of the request's BATCH_ID_KEY owned by its sender, or an error reply.
	Batch* ownBatch(const zt::message& request, zt::message* refusal);
	// Why another action of bytes may not join batch ("" when it may).
	std::string queueRefusal(const Batch& batch, size_t bytes) const;
	size_t batchesOfOpener(const zt::Path& source) const;
	// Why the requester may not open another batch ("" when it may).
	std::string beginRefusal(const zt::message& request) const;
	// Counts bytes more (or fewer) as held by batch, its user and all batches.
	void holdBytes(Batch& batch, size_t bytes);
	void freeBytes(Batch& batch, size_t bytes);
	// Holds the copy's commands in the batch, within the bounds; the refusal
	// otherwise ("" when held).
	std::string holdCopy(Batch& batch, const std::list<zt::message>& commands);
	void freeBatch(uint32_t batchId);

	zt::Looper* mapLooper_;
	HistoryActions* history_ = nullptr;
	std::vector<ref<AMsgMap>> maps_;
	UndoState undo_;
	zt::Allocator batchNumbers_{kFirstBatchNumber, kLastBatchNumber};
	std::map<uint32_t, Batch> batches_;
	size_t bytesOfAllBatches_ = 0;
	std::map<std::string, BatchAccount> users_;  // only users with a batch open
};
