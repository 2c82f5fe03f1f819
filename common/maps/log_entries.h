// The event log map ("Log"): the server appends entries with addEntry and the
// map keeps at most kLogEntryLimit of them and kLogEntryBytes of their texts,
// dropping the oldest. Clients read and subscribe; they cannot change the log.
#pragma once

#include <list>
#include <string>

#include "base/schema/config_types.h"
#include "common/msgmap/typed_map.h"

constexpr uint32_t kLogEntryLimit = 10000;
// What the entries hold together: each its text and what an entry costs
// beside it. A syslog datagram gives an entry up to 4 KiB of text, so a flood
// of long ones leaves a thousand or so, the newest.
constexpr size_t kLogEntryBytes = 4 * 1024 * 1024;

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
	size_t* heldBytes_ = nullptr;  // the list's count of bytes, which holds this entry's
	size_t bytes_ = 0;             // what this entry counts there
};

class LogEntries : public TypedMsgMap<LogEntryWork> {
public:
	LogEntries();
	// Detaches the entries that outlive the map from its arrival list.
	~LogEntries() override;

	bool logsChanges() const override { return false; }
	bool hasNotes() const override { return false; }
	bool isPersistent() const override { return false; }

	// Appends an entry named text, time now, the oldest leaving beyond
	// kLogEntryLimit entries or kLogEntryBytes; its id.
	uint32_t addEntry(const std::string& text);
	// What the entries in the list hold together.
	size_t heldBytes() const { return heldBytes_; }

	// Oldest first; for tests and diagnostics.
	const std::list<LogEntryWork*>& arrivalOrder() const { return arrival_; }

private:
	// Takes the oldest entry out of the list and the map.
	void dropOldest();

	std::list<LogEntryWork*> arrival_;
	size_t heldBytes_ = 0;
};
