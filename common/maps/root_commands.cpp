// The root map's own commands: undo and redo of filed changes, actions, and
// batches that queue commands and end as one undoable step, a copy or a paste.
#include "base/object/check.h"
#include "common/maps/handlers.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/process_memory.h"
#include "platform/wire/talmord_wire.h"

namespace {

size_t gBytesOfAllBatches = kDefaultBytesOfAllBatches;

// The queued actions read back, each replaced by the commands it carries.
std::list<zt::message> commandsOf(const std::list<std::string>& actions)
{
	std::list<zt::message> commands;
	for (const std::string& bytes : actions) {
		zt::message queued;
		queued.parse(bytes);  // flattened here: it reads back
		if (queued.get<uint32_t>(zt::SYS_COMMAND) != HANDLERS_CMD_ACTION) {
			commands.push_back(queued);
			continue;
		}
		for (zt::message& item : queued.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
			commands.push_back(std::move(item));
	}
	return commands;
}

}  // namespace

size_t Handlers::processBytesOfAllBatches() { return gBytesOfAllBatches; }

void Handlers::setProcessBytesOfAllBatches(size_t bytes) { gBytesOfAllBatches = bytes; }

zt::message Handlers::cmdUnknown(const zt::message& request, uint32_t command)
{
	switch (command) {
	case HANDLERS_CMD_UNDO:
		return replay(request, true);
	case HANDLERS_CMD_REDO:
		return replay(request, false);
	case HANDLERS_CMD_ACTION:
		return action(request);
	case HANDLERS_CMD_BEGIN_BATCH:
		return beginBatch(request);
	case HANDLERS_CMD_END_BATCH:
		return endBatch(request);
	default:
		return TypedMsgMap<AMsgMap>::cmdUnknown(request, command);
	}
}

void Handlers::cmdDisconnected(const zt::Path& departed)
{
	std::vector<uint32_t> gone;
	for (const auto& [batchId, batch] : batches_)
		if (zt::pathStartsWith(batch.owner, departed))
			gone.push_back(batchId);
	for (uint32_t batchId : gone)
		freeBatch(batchId);
	TypedMsgMap<AMsgMap>::cmdDisconnected(departed);
}

// Replays the newest record of the undo (or redo) list into a fresh record,
// which collects the inverses of the replay; the replayed record takes them
// over and moves to the other list. Errors do not stop the replay.
zt::message Handlers::replay(const zt::message& request, bool undo)
{
	if (!history_)
		return zt::failedMsg(undo ? "Nothing to undo" : "Nothing to redo");
	auto& source = undo ? history_->undoList() : history_->redoList();
	auto& target = undo ? history_->redoList() : history_->undoList();
	if (source.empty())
		return zt::failedMsg(undo ? "Nothing to undo" : "Nothing to redo");
	zt::logDebug({}, objectPrefix(this) + (undo ? "undo" : "redo"));
	ref<HistoryActionWork> record = source.back();
	undo_.openRecord(new HistoryActionWork);
	zt::message last;
	for (const zt::message& command : record->commandList())
		last = forward(command, request);
	ref<HistoryActionWork> inverse = undo_.takeRecord();
	record->commands = std::move(inverse->commands);
	record->pack();
	record->status = undo ? 1 : 0;
	record->time = uint32_t(zt::wallSeconds());
	source.pop_back();
	target.push_back(record);
	history_->objectChanged(record.get(), true);
	// The inverses may hold more than the commands replayed (an undone add
	// holds what it brings back).
	history_->keepWithinBudget();
	return last;
}

zt::message Handlers::action(const zt::message& request)
{
	uint32_t batchId = request.get<uint32_t>(BATCH_ID_KEY, zt::BADID);
	zt::logDebug({}, objectPrefix(this) + "action " + std::to_string(batchId));
	if (request.has(BATCH_ID_KEY)) {
		zt::message refusal;
		Batch* batch = ownBatch(request, &refusal);
		if (!batch)
			return refusal;
		// A batch being copied out takes nothing more.
		if (batch->pendingTransfer)
			return {};
		std::string action = request.flatten();
		std::string full = queueRefusal(*batch, action.size());
		if (!full.empty())
			return zt::failedMsg(full);
		holdBytes(*batch, action.size());
		batch->actions.push_back(std::move(action));
		return {};
	}
	bool record = request.get<bool>(UNDO_RECORD_KEY, true);
	if (record)
		undo_.openRecord(HistoryActionWork::initFromRequest(request, zt::BADID, services()));
	auto items = request.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
	// An action asked to record nothing changes objects without an undo
	// step: its commands, which would each open a record of their own
	// with none open, are asked the same.
	if (!record)
		for (zt::message& item : items)
			item.insert(UNDO_RECORD_KEY, false);
	zt::message reply = runQueue(std::list<zt::message>(items.begin(), items.end()), request);
	// The inverses of the commands that did succeed are kept, also after a failure.
	if (record) {
		ref<HistoryActionWork> filed = undo_.takeRecord();
		if (history_)
			history_->addUndo(filed.get());
	}
	return reply;
}

// Runs each command in order and stops at the first error, which is the reply.
zt::message Handlers::runQueue(const std::list<zt::message>& queue, const zt::message& requester)
{
	for (const zt::message& command : queue) {
		zt::message reply = forward(command, requester);
		if (zt::isError(reply)) {
			zt::logDebug({}, objectPrefix(this) + "forward failed: " + zt::getErrorText(reply));
			return reply;
		}
	}
	return {};
}

std::string Handlers::queueRefusal(const Batch& batch, size_t bytes) const
{
	if (bytes > kBatchQueueLimitBytes - batch.queuedBytes)
		return std::string(kBatchFullText) + ": one batch queues at most " + std::to_string(kBatchQueueLimitBytes) +
			" bytes";
	const size_t all = processBytesOfAllBatches();
	if (bytesOfAllBatches_ > all || bytes > all - bytesOfAllBatches_)
		return "batches are full: all batches together queue at most " + std::to_string(all) + " bytes; end one first";
	// The server's own requests (no user) are bounded by the total only.
	const size_t share = all / kBatchShareOfUserDivisor;
	const size_t held = accountOf(batch.user).bytes;
	if (!batch.user.empty() && (held > share || bytes > share - held))
		return "batches are full for this user: one user's batches together queue at most " + std::to_string(share) +
			" bytes; end one first";
	return "";
}

BatchAccount Handlers::accountOf(const std::string& user) const
{
	auto found = users_.find(user);
	return found == users_.end() ? BatchAccount{} : found->second;
}

void Handlers::holdBytes(Batch& batch, size_t bytes)
{
	batch.queuedBytes += bytes;
	bytesOfAllBatches_ += bytes;
	users_[batch.user].bytes += bytes;
}

void Handlers::freeBytes(Batch& batch, size_t bytes)
{
	// What a batch (or what is left of its copy) held goes back to the allocator.
	zt::noteHeapReleased(bytes);
	batch.queuedBytes -= bytes;
	bytesOfAllBatches_ -= bytes;
	users_[batch.user].bytes -= bytes;
}

size_t Handlers::batchesOfOpener(const zt::Path& source) const
{
	const zt::Path opener = talmord::openerOf(source);
	size_t held = 0;
	for (const auto& [batchId, batch] : batches_)
		if (talmord::openerOf(batch.owner) == opener)
			held++;
	return held;
}

std::string Handlers::beginRefusal(const zt::message& request) const
{
	if (batchesOfOpener(request.get<std::vector<uint32_t>>(zt::SYS_SOURCE)) >= kBatchesPerConnection)
		return "no more batches for this connection: one connection holds at most " +
			std::to_string(kBatchesPerConnection) + "; end one first";
	const size_t share = (kLastBatchNumber - kFirstBatchNumber + 1) / kBatchShareOfUserDivisor;
	const std::string user = request.get<std::string>(zt::SYS_USER);
	if (!user.empty() && accountOf(user).batches >= share)
		return "no more batches for this user: one user's connections hold at most " + std::to_string(share) +
			"; end one first";
	return "";
}

zt::message Handlers::beginBatch(const zt::message& request)
{
	std::string refusal = beginRefusal(request);
	if (!refusal.empty())
		return zt::failedMsg(refusal);
	uint32_t batchId = batchNumbers_.allocate();
	if (batchId == zt::BADID)
		return zt::failedMsg("no free batch id");
	zt::logDebug({}, objectPrefix(this) + "begin batch:" + std::to_string(batchId));
	Batch& batch = batches_[batchId];
	batch.owner = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	batch.user = request.get<std::string>(zt::SYS_USER);
	users_[batch.user].batches++;
	zt::message reply;
	reply.insert(BATCH_ID_KEY, batchId);
	return reply;
}

zt::message Handlers::endBatch(const zt::message& request)
{
	uint32_t batchId = request.get<uint32_t>(BATCH_ID_KEY, zt::BADID);
	bool copy = request.get<bool>(BATCH_COPY_KEY);
	bool pasting = request.get<bool>(BATCH_PASTE_KEY);
	std::string text = request.get<std::string>(BATCH_TEXT_KEY);
	zt::logDebug({},
		objectPrefix(this) + "end " + std::to_string(batchId) + " " + text + " copy:" + std::to_string(copy) +
			" paste:" + std::to_string(pasting));
	zt::message refusal;
	Batch* batch = ownBatch(request, &refusal);
	if (!batch)
		return refusal;
	if (batch->pendingTransfer)
		return sendPendingBatch(batchId);

	auto* record = new HistoryActionWork;
	record->name = text;
	undo_.openRecord(record);
	std::list<zt::message> queue = commandsOf(batch->actions);
	zt::message reply = pasting ? paste(queue, request.get<uint32_t>(BATCH_CONTEXT_KEY, zt::BADID), request)
								: runQueue(queue, request);
	ref<HistoryActionWork> done = undo_.takeRecord();
	if (!zt::isError(reply) && copy) {
		// Undoing the run leaves the objects as they were; the batch then
		// holds what recreates them, in the actions' stead, or is refused.
		for (const zt::message& command : done->commands)
			forward(command, request);
		std::string full = holdCopy(*batch, done->commands);
		if (!full.empty()) {
			freeBatch(batchId);
			return zt::failedMsg(full);
		}
		return sendPendingBatch(batchId);
	}
	if (!zt::isError(reply) && history_)
		history_->addUndo(done.get());
	freeBatch(batchId);
	return reply;
}

// One chunk of at most kBatchChunkBytes, always at least one item so that a
// large object cannot keep the client asking for ever; the last chunk frees
// the batch and says so.
zt::message Handlers::sendPendingBatch(uint32_t batchId)
{
	zt::message reply;
	reply.insert(BATCH_ID_KEY, batchId);
	auto found = batches_.find(batchId);
	if (found == batches_.end())
		return zt::failedMsg("unknown batch");
	Batch& batch = found->second;
	std::list<std::string>& queue = batch.copied;
	std::vector<zt::message> items;
	size_t bytes = kBatchChunkAllowance;
	while (!queue.empty()) {
		bytes += queue.front().size();
		if (bytes >= kBatchChunkBytes && !items.empty())
			break;
		items.emplace_back().parse(queue.front());  // flattened here: it reads back
		freeBytes(batch, queue.front().size());
		queue.pop_front();
	}
	reply.insert_vector(zt::OBJ_ITEMS, std::move(items));
	if (queue.empty()) {
		reply.insert(BATCH_TRANSFER_DONE_KEY, true);
		freeBatch(batchId);
	}
	return reply;
}

Batch* Handlers::ownBatch(const zt::message& request, zt::message* refusal)
{
	auto found = batches_.find(request.get<uint32_t>(BATCH_ID_KEY, zt::BADID));
	if (found == batches_.end()) {
		*refusal = zt::failedMsg("unknown batch");
		return nullptr;
	}
	if (found->second.owner != request.get<std::vector<uint32_t>>(zt::SYS_SOURCE)) {
		*refusal = zt::failedMsg("not your batch");
		return nullptr;
	}
	return &found->second;
}

std::string Handlers::holdCopy(Batch& batch, const std::list<zt::message>& commands)
{
	freeBytes(batch, batch.queuedBytes);
	batch.actions.clear();
	batch.pendingTransfer = true;
	std::list<std::string> copied;
	size_t bytes = 0;
	for (const zt::message& command : commands) {
		copied.push_back(command.flatten());
		bytes += copied.back().size();
	}
	std::string full = queueRefusal(batch, bytes);
	if (!full.empty())
		return "the copy does not fit: " + full;
	holdBytes(batch, bytes);
	batch.copied = std::move(copied);
	return "";
}

void Handlers::freeBatch(uint32_t batchId)
{
	auto found = batches_.find(batchId);
	if (found == batches_.end())
		return;
	Batch& batch = found->second;
	freeBytes(batch, batch.queuedBytes);
	auto account = users_.find(batch.user);
	if (account != users_.end() && account->second.batches-- <= 1)
		users_.erase(account);
	batches_.erase(found);
	batchNumbers_.free(batchId);
}
