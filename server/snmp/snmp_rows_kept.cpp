// The rows of all the refresher's walks, counted against the bounds of all tables.
#include "server/snmp/snmp_rows_kept.h"

#include "base/schema/snmp_types.h"
#include "common/msgmap/amap.h"
#include "server/snmp/snmp_row_fill.h"

// Keeps a running total of the rows the walks completed. follow() puts a listener on a table's
// map, keep() charges a row or charges it anew, and heard() takes its bytes off when it is
// removed. counted_ and bytes_ must change together, as both bounds are checked against them.
SnmpRowsKept::~SnmpRowsKept() = default;

void SnmpRowsKept::follow(SnmpTableDesc& table)
{
	if (followed_.count(&table))
		return;
	auto* map = dynamic_cast<AMap*>(&table);
	// Made even for a table that is no AMap, so that tables() still lists it.
	ref<ListenerRecord>& listening = followed_[&table];
	if (map)
		listening = map->addListener([this](uint32_t event, BaseObject* object) { heard(event, object); });
}

std::vector<SnmpTableDesc*> SnmpRowsKept::tables() const
{
	std::vector<SnmpTableDesc*> tables;
	for (const auto& [table, listening] : followed_)
		tables.push_back(table);
	return tables;
}

std::string SnmpRowsKept::roomForRow() const
{
	return counted_.size() >= limits_.rowsOfAllTables ? snmpRowsOfAllTablesBound(limits_) : std::string();
}

std::string SnmpRowsKept::roomFor(const SnmpObject& row, size_t rowBytes) const
{
	auto it = counted_.find(&row);
	// The row's old count is left out, so that reading it again is not charged twice.
	size_t others = bytes_ - (it == counted_.end() ? 0 : it->second);
	return others + kSnmpRowBytes + rowBytes > limits_.bytesOfAllTables ? snmpBytesOfAllTablesBound(limits_)
																		: std::string();
}

void SnmpRowsKept::keep(const SnmpTableDesc& table, SnmpObject& row)
{
	// A row outside its map would never be heard leaving, and its bytes would stay counted.
	if (row.id == BADID)
		return;
	size_t bytes = kSnmpRowBytes + row.oid.size() * sizeof(uint32_t) + rowValueBytes(table, row);
	// Starts at 0 for a new row; one going from 300 to 340 bytes adds 40.
	size_t& counted = counted_[&row];
	bytes_ = bytes_ - counted + bytes;
	counted = bytes;
}

void SnmpRowsKept::heard(uint32_t event, BaseObject* object)
{
	if (event != LISTEN_REMOVED)
		return;
	auto it = counted_.find(dynamic_cast<const SnmpObject*>(object));
	if (it == counted_.end())
		return;
	bytes_ -= it->second;
	counted_.erase(it);
}
