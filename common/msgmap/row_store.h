// Where the maps write their object rows: a small interface that the database
// layer implements, and an in-memory store for tests and for running without a
// database. A row is one object's flattened message, keyed by its id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/courier/message.h"

// The largest flattened row the store takes: the row's length is stored in
// 16 bits in the file format of older databases and backups.
constexpr size_t kMaxRowBytes = 65535;

class ObjectRowStore {
public:
	virtual ~ObjectRowStore() = default;
	// Writes or replaces the row of object id: a flattened message of at most kMaxRowBytes.
	virtual void writeRow(uint32_t id, std::string flattened) = 0;
	// Deletes the row of object id; no row: nothing.
	virtual void deleteRow(uint32_t id) = 0;
	// Returns once what was written and deleted so far is on disk, for a
	// change that the disk itself has already taken and that a crash must
	// not leave the store behind. A store that keeps nothing: nothing.
	virtual void commitNow() {}
};

// Rows kept in memory, in ascending id order.
class MemoryRowStore : public ObjectRowStore {
public:
	void writeRow(uint32_t id, std::string flattened) override;
	void deleteRow(uint32_t id) override;

	bool has(uint32_t id) const { return rows_.count(id) != 0; }
	// The row of id read back; an empty message when there is none.
	zt::message row(uint32_t id) const;
	const std::map<uint32_t, std::string>& rows() const { return rows_; }
	size_t size() const { return rows_.size(); }
	// Calls fn(id, row) for every row that parses, in ascending id.
	void forEach(const std::function<void(uint32_t id, const zt::message& row)>& fn) const;
	void clear() { rows_.clear(); }

	// Counts of writeRow and deleteRow calls since construction (tests).
	size_t storeCount() const { return stores_; }
	size_t deleteCount() const { return deletes_; }

private:
	std::map<uint32_t, std::string> rows_;
	size_t stores_ = 0;
	size_t deletes_ = 0;
};
