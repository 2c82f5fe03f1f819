// The event log map ("Log"): the server appends entries with addEntry and the
// map keeps at most kLogEntryLimit of them, dropping the oldest. Clients read
// and subscribe; they cannot change the log.
#pragma once

#include <list>
#include <string>

#include "base/schema/config_types.h"
#include "common/msgmap/typed_map.h"

constexpr uint32_t kLogEntryLimit = 10000;

// A log entry that knows its place in the map's list of entries in arrival
// order, and leaves that list when it is destroyed.
class LogEntryWork : public LogEntry {
public:
	// A copy (copyFrom) takes id, name and time; the place stays with each entry.
	~LogEntryWork() override;

private:
	friend class LogEntries;
	std::list<LogEntryWork*>* arrival_ = nullptr;  // the list this entry is in, none when in none
	std::list<LogEntryWork*>::iterator place_;
};

class LogEntries : public TypedMsgMap<LogEntryWork> {
public:
	LogEntries();
	// Detaches the entries that outlive the map from its arrival list.
	~LogEntries() override;

	bool logsChanges() const override { return false; }
	bool hasNotes() const override { return false; }
	bool isPersistent() const override { return false; }

	// Appends an entry named text, time now, the oldest leaving beyond kLogEntryLimit; its id.
	uint32_t addEntry(const std::string& text);

	// Oldest first; for tests and diagnostics.
	const std::list<LogEntryWork*>& arrivalOrder() const { return arrival_; }

private:
	std::list<LogEntryWork*> arrival_;
};
