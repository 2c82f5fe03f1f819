// The event log: entries in arrival order and the caps on their number and bytes.
#include "common/maps/log_entries.h"

#include "platform/courier/clock.h"

LogEntryWork::~LogEntryWork()
{
	if (arrival_) {
		arrival_->erase(place_);
		*heldBytes_ -= bytes_;
	}
}

LogEntries::LogEntries() { name = "Log"; }

LogEntries::~LogEntries()
{
	// Entries still held elsewhere must not reach back into this list.
	for (LogEntryWork* entry : arrival_)
		entry->arrival_ = nullptr;
	arrival_.clear();
	heldBytes_ = 0;
}

uint32_t LogEntries::addEntry(const std::string& text)
{
	ref<LogEntryWork> entry(new LogEntryWork);
	entry->name = text;
	entry->time = uint32_t(zt::wallSeconds());
	uint32_t entryId = add(entry.get());
	entry->place_ = arrival_.insert(arrival_.end(), entry.get());
	entry->arrival_ = &arrival_;
	entry->heldBytes_ = &heldBytes_;
	entry->bytes_ = sizeof(LogEntryWork) + text.size();
	heldBytes_ += entry->bytes_;
	while (size() > kLogEntryLimit && !arrival_.empty())
		dropOldest();
	// The newest stays whatever its size.
	while (heldBytes_ > kLogEntryBytes && arrival_.size() > 1)
		dropOldest();
	return entryId;
}

void LogEntries::dropOldest()
{
	// Out of the list first: someone else may hold the entry after it has
	// left the map.
	ref<LogEntryWork> oldest(arrival_.front());
	arrival_.pop_front();
	oldest->arrival_ = nullptr;
	heldBytes_ -= oldest->bytes_;
	removeObj(oldest.get());
}
