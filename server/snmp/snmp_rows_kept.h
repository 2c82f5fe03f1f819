// SnmpRowsKept: what the rows that the refresher's walks put into the
// SNMP-table maps hold together, against the bounds of all tables. Each walk
// has bounds of its own, but walks of many devices add up: a row counts from
// its completion until it leaves its map, however it leaves (a later walk, a
// device's removal, a client's remove), which a listener on each map follows.
// A row counts its object, its index and its values as stored, once however
// often it is read again. Main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/object/refobject.h"
#include "common/maps/snmp_table_map.h"
#include "server/snmp/snmp_walk_limits.h"

class BaseObject;
class ListenerRecord;
class SnmpObject;

class SnmpRowsKept {
public:
	explicit SnmpRowsKept(const SnmpWalkLimits& limits) : limits_(limits) {}
	~SnmpRowsKept();
	SnmpRowsKept(const SnmpRowsKept&) = delete;
	SnmpRowsKept& operator=(const SnmpRowsKept&) = delete;

	// The rows of table's map count from now on (nothing when already followed).
	void follow(SnmpTableDesc& table);
	// The tables followed, each once.
	std::vector<SnmpTableDesc*> tables() const;

	// Whether one more row may be kept; else the bound's text, "" when it may.
	std::string roomForRow() const;
	// Whether row (counted or not yet) may hold rowBytes of index and values
	// read so far in its walk, its count so far making way; else the bound's
	// text, "" when it may.
	std::string roomFor(const SnmpObject& row, size_t rowBytes) const;
	// The completed row of table, in its map, counts as it is now.
	void keep(const SnmpTableDesc& table, SnmpObject& row);

	size_t rows() const { return counted_.size(); }
	size_t bytes() const { return bytes_; }

private:
	void heard(uint32_t event, BaseObject* object);

	const SnmpWalkLimits& limits_;
	std::map<SnmpTableDesc*, ref<ListenerRecord>> followed_;
	std::unordered_map<const SnmpObject*, size_t> counted_;  // each row counted, and its bytes
	size_t bytes_ = 0;
};
