// Undo records: their summaries, how a command opens, fills and files one, how
// the History Actions map keeps its undo and redo lists, and the inverse
// commands a map builds for each kind of change.
#include "common/msgmap/undo.h"

#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/process_memory.h"

namespace {

// The verb of a summary. Unlike the change log (changeVerb), the single-object
// set (CMD_SET) reads "operated" here: summaries name only the four object
// commands.
const char* summaryVerb(uint32_t command) { return command == zt::CMD_SET ? "operated" : changeVerb(command); }

// The map a batch works on: the second element of a [103, map] path.
bool mapOfPath(const zt::message& m, uint32_t* mapId)
{
	auto to = m.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (to.size() != 2)
		return false;
	*mapId = to[1];
	return true;
}

}  // namespace

// --- History Action ---

void HistoryActionWork::copyFrom(const BaseObject& other)
{
	HistoryAction::copyFrom(other);
	if (auto* record = dynamic_cast<const HistoryActionWork*>(&other)) {
		commands = record->commands;
		packed_ = record->packed_;
	}
}

void HistoryActionWork::pack()
{
	std::string packed;
	for (const zt::message& command : commands) {
		std::string flat = command.flatten();
		const uint32_t length = uint32_t(flat.size());
		const char prefix[4] = {char(length), char(length >> 8), char(length >> 16), char(length >> 24)};
		packed.append(prefix, sizeof prefix);
		packed += flat;
	}
	packed.shrink_to_fit();
	// The commands (as objects, some times their flattened bytes) and the
	// packed form they replace go back to the allocator.
	zt::noteHeapReleased(packed.size() + packed_.size());
	packed_ = std::move(packed);
	commands.clear();
}

std::list<zt::message> HistoryActionWork::commandList() const
{
	std::list<zt::message> out = commands;
	for (size_t at = 0; at + 4 <= packed_.size();) {
		const auto* p = reinterpret_cast<const unsigned char*>(packed_.data() + at);
		const size_t length = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
		at += 4;
		out.emplace_back().parse(std::string_view(packed_).substr(at, length));  // packed here: it reads back
		at += length;
	}
	return out;
}

// "<type> <verb>" for one change ("Device changed"; "some object <verb>" for
// a number that names no map), or "%u %ss %s" (count, type, verb) for a batch
// (command 14) of several items ("3 Devices removed"); a batch of one item
// reads as that item's change, a batch without items as "<type> operated".
// The map is looked up through maps.
std::string HistoryActionWork::summary(const zt::message& request, uint32_t mapId, const MapServices& maps)
{
	uint32_t command = request.get<uint32_t>(zt::SYS_COMMAND);
	uint32_t count = 1;
	if (command == HANDLERS_CMD_ACTION) {
		auto items = request.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
		if (!items.empty()) {
			count = uint32_t(items.size());
			command = items.front().get<uint32_t>(zt::SYS_COMMAND, HANDLERS_CMD_ACTION);
			// A batch is named after the map of its first command ([103,
			// map]), else of the request's own path, else after mapId.
			if (!mapOfPath(items.front(), &mapId))
				mapOfPath(request, &mapId);
		}
	}
	std::string object = "some object";
	if (AMsgMap* map = maps.findMap(mapId))
		object = map->type;
	const char* verb = summaryVerb(command);
	if (count == 1)
		return object + " " + verb;
	return std::to_string(count) + " " + object + "s " + verb;  // "3 Devices removed"
}

HistoryActionWork* HistoryActionWork::initFromRequest(const zt::message& request, uint32_t mapId,
	const MapServices& maps)
{
	auto* record = new HistoryActionWork;
	record->name = summary(request, mapId, maps);
	return record;
}

// --- History Actions ---

namespace {

size_t gBytesOfHistory = kDefaultBytesOfHistory;

}  // namespace

size_t HistoryActions::processBytesOfHistory() { return gBytesOfHistory; }

void HistoryActions::setProcessBytesOfHistory(size_t bytes) { gBytesOfHistory = bytes; }

size_t HistoryActions::heldBytes() const
{
	size_t bytes = 0;
	for (const auto* list : {&undo_, &redo_})
		for (const ref<HistoryActionWork>& step : *list)
			bytes += step->packedBytes();
	return bytes;
}

void HistoryActions::keepWithinBudget()
{
	const size_t budget = processBytesOfHistory();
	for (size_t held = heldBytes(); held > budget;) {
		// Furthest from now: the oldest undo step, then the first undone
		// (redone last); the steps nearest the present stay.
		std::deque<ref<HistoryActionWork>>& list = undo_.empty() ? redo_ : undo_;
		ref<HistoryActionWork> oldest = list.front();
		list.pop_front();
		held -= oldest->packedBytes();
		zt::noteHeapReleased(oldest->packedBytes());
		zt::logInfo({},
			"undo history over its " + std::to_string(budget) + " bytes: dropped the step \"" + oldest->name + "\" (" +
				std::to_string(oldest->packedBytes()) + " bytes)");
		if (oldest->id != BADID)
			removeObj(oldest.get());
	}
}

HistoryActions::HistoryActions()
	: TypedMsgMap({.ordered = true, .logsChanges = false, .hasNotes = false, .persistent = false})
{
}

// Files a closed record: none or no commands: dropped. Else logs "undo
// with <n> cmds added" on standard output, appends it to the undo list
// with status 0 and time now, adds it to the map (AMsgMap::add); then
// removes every redo record, and the oldest records of the undo list while
// it holds more than undoQueueSize() of them.
void HistoryActions::addUndo(HistoryActionWork* record)
{
	// Frees a record nobody else holds when it is dropped.
	ref<HistoryActionWork> keep(record);
	if (!record || record->commands.empty())
		return;
	zt::logDebug({}, "undo with " + std::to_string(record->commands.size()) + " cmds added");
	record->pack();
	undo_.push_back(keep);
	record->status = 0;
	record->time = uint32_t(zt::wallSeconds());
	add(record);

	// A new change ends every redo.
	std::deque<ref<HistoryActionWork>> redo;
	redo.swap(redo_);
	for (auto& undone : redo) {
		zt::noteHeapReleased(undone->packedBytes());
		if (undone->id != BADID)
			removeObj(undone.get());
	}
	// A size lowered since the last filing takes effect at once: a removed
	// map's objects, which a step may hold, go with the steps over it.
	uint32_t kept = services().undoQueueSize();
	while (undo_.size() > kept) {
		ref<HistoryActionWork> oldest = undo_.front();
		undo_.pop_front();
		zt::noteHeapReleased(oldest->packedBytes());
		removeObj(oldest.get());
	}
	keepWithinBudget();
}

// --- the root map's undo state ---

// Open record present: nothing (the inverses join it). UNDO_RECORD_KEY
// false: nothing. Else openedByCommand and a record from initFromRequest.
// True only in the last case: the command that opened the record is the one
// that ends it.
bool UndoState::beginUndo(uint32_t mapId, const zt::message& request)
{
	// An open record belongs to an undo, a redo, a batch or an outer command:
	// this command's inverses join it.
	if (open_)
		return false;
	if (!request.get<bool>(UNDO_RECORD_KEY, true))
		return false;
	openedByCommand_ = true;
	open_ = HistoryActionWork::initFromRequest(request, mapId, *services_);
	return true;
}

void UndoState::recordUndo(uint32_t mapId, zt::message command)
{
	if (!open_)
		return;
	command.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVER_NUMBER, mapId});
	// Newest first: the order in which the inverses must be replayed.
	open_->commands.push_front(std::move(command));
}

// Only when openedByCommand and a record is open: clear the flag, file the
// record (HistoryActions::addUndo) and close it.
void UndoState::endUndo()
{
	if (!openedByCommand_ || !open_)
		return;
	openedByCommand_ = false;
	ref<HistoryActionWork> record = std::move(open_);
	if (history_)
		history_->addUndo(record.get());
}

void UndoState::openRecord(HistoryActionWork* record)
{
	open_ = record;
	openedByCommand_ = false;
}

ref<HistoryActionWork> UndoState::takeRecord()
{
	openedByCommand_ = false;
	return std::move(open_);
}

// --- inverse commands ---

zt::message AMsgMap::undoSetCommand(BaseObject* object) const
{
	zt::message command = objectMessage(object, MASK_CLIENT);
	command.insert(zt::SYS_COMMAND, zt::CMD_SETOBJ);
	return command;
}

zt::message AMsgMap::undoAddCommand(BaseObject* object, bool withNextId) const
{
	zt::message command;
	object->save(command, MASK_CLIENT);
	// Without OBJ_NEXT_ID the object comes back at the end of an ordered map.
	if (withNextId)
		insertNextId(command, object);
	command.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
	return command;
}

zt::message AMsgMap::undoRemoveCommand(uint32_t id)
{
	zt::message command;
	command.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
	command.insert(zt::OBJ_ID, id);
	return command;
}

zt::message AMsgMap::undoMoveCommand(const BaseObject* object, const BaseObject* oldSuccessor)
{
	zt::message command;
	command.insert(zt::SYS_COMMAND, zt::CMD_MOVEOBJ);
	command.insert(zt::OBJ_ID, object->id);
	command.insert(zt::OBJ_NEXT_ID, oldSuccessor ? oldSuccessor->id : BADID);
	return command;
}
