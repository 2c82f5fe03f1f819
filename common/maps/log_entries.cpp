// The event log: entries in arrival order and the cap on their number.
#include "common/maps/log_entries.h"

#include "platform/courier/clock.h"

LogEntryWork::~LogEntryWork()
{
	if (arrival_)
		arrival_->erase(place_);
}

LogEntries::LogEntries() { name = "Log"; }

LogEntries::~LogEntries()
{
	// Entries still held elsewhere must not reach back into this list.
	for (LogEntryWork* entry : arrival_)
		entry->arrival_ = nullptr;
	arrival_.clear();
}

uint32_t LogEntries::addEntry(const std::string& text)
{
	ref<LogEntryWork> entry(new LogEntryWork);
	entry->name = text;
	entry->time = uint32_t(zt::wallSeconds());
	uint32_t entryId = add(entry.get());
	entry->place_ = arrival_.insert(arrival_.end(), entry.get());
	entry->arrival_ = &arrival_;
	if (size() > kLogEntryLimit && !arrival_.empty()) {
		// Out of the list first: someone else may hold the entry after it
		// has left the map.
		ref<LogEntryWork> oldest(arrival_.front());
		arrival_.pop_front();
		oldest->arrival_ = nullptr;
		removeObj(oldest.get());
	}
	return entryId;
}
