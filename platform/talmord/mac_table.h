// The MAC table's items ([20, 8]) kept from one reading of the ARP table to
// the next: each entry keeps its id while it exists, and each new reading
// says which items were added, changed or removed, as a mirror of the table
// needs to hear it. No files and no bus here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/courier/message.h"
#include "platform/talmord/arp_lines.h"
#include "platform/wire/router_tables_wire.h"

namespace talmord {

// The items' keys are the router tables' contract (router_tables_wire.h).
class MacTable {
public:
	// Takes a new reading. Returns the items that differ from the previous
	// reading: added and changed ones whole, removed ones as {OBJ_ID,
	// OBJ_REMOVED 1}. The same address on the same interface keeps its id.
	std::vector<zt::message> update(const std::vector<ArpEntry>& entries);

	const std::map<uint32_t, zt::message>& items() const { return items_; }

private:
	using EntryKey = std::pair<uint32_t, std::string>;  // (address in host order, interface name)

	std::map<EntryKey, uint32_t> ids_;
	std::map<uint32_t, zt::message> items_;  // by id
	uint32_t nextId_ = 1;
};

// The item of one entry under id.
zt::message macTableItem(uint32_t id, const ArpEntry& entry);

}  // namespace talmord
