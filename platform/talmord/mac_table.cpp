/*
 * Turns ARP entries into bus items and compares each reading with the one before. update builds
 * the new maps aside, because the old ones are needed until the end to find known ids, changed
 * items and removed entries.
 */
#include "platform/talmord/mac_table.h"

#include <net/if.h>

#include "platform/courier/keys.h"

namespace talmord {

zt::message macTableItem(uint32_t id, const ArpEntry& entry)
{
	const auto& bytes = entry.mac.bytes();
	zt::message item;
	item.insert(zt::OBJ_ID, id);
	item.insert(kMacAddress, entry.address.toBe32());
	item.insert(kMacHardware, zt::Raw{std::string(bytes.begin(), bytes.end())});
	item.insert(kMacInterface, uint32_t(::if_nametoindex(entry.device.c_str())));
	item.insert(kMacDynamic, !entry.permanent());
	if (!entry.complete())
		item.insert(kMacInvalid, true);
	return item;
}

std::vector<zt::message> MacTable::update(const std::vector<ArpEntry>& entries)
{
	std::vector<zt::message> changes;
	std::map<EntryKey, uint32_t> ids;
	std::map<uint32_t, zt::message> items;
	for (const ArpEntry& entry : entries) {
		EntryKey key{entry.address.host(), entry.device};
		// The first of two equal entries wins; a second would report the same id twice in one
		// update.
		if (ids.count(key))
			continue;  // the kernel lists an entry once; a file written by hand may not
		auto known = ids_.find(key);
		// Ids are not reused: an entry that vanishes for one reading and then returns gets a new
		// one.
		uint32_t id = known != ids_.end() ? known->second : nextId_++;
		zt::message item = macTableItem(id, entry);
		auto before = items_.find(id);
		if (before == items_.end() || before->second != item)
			changes.push_back(item);
		ids[key] = id;
		items[id] = std::move(item);
	}
	// Old ids that the new reading did not produce are the removed entries.
	for (const auto& [id, item] : items_) {
		if (items.count(id))
			continue;
		zt::message gone;
		gone.insert(zt::OBJ_ID, id);
		gone.insert(zt::OBJ_REMOVED, 1u);
		changes.push_back(std::move(gone));
	}
	ids_ = std::move(ids);
	items_ = std::move(items);
	return changes;
}

}  // namespace talmord
