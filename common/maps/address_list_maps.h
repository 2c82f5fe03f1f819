// Address lists and their entries. An entry is not kept by the server: it is
// passed on to the router's address list of the same name and dropped again.
#pragma once

#include <cstdint>

#include "base/schema/rule_types.h"
#include "common/maps/map_table.h"

using AddressLists = RuledMap<AddressList>;

class AddressListEntrys : public RuledMap<AddressListEntry> {
public:
	// The router's IP service, its address-list table.
	static constexpr uint32_t ROUTER_IP_SERVICE = 20;
	static constexpr uint32_t ROUTER_ADDRESS_LISTS = 35;
	// Keys of the router's address-list rows (comment; range first and last, IPv4 in network order).
	static constexpr uint32_t ROUTER_COMMENT_KEY = 0xfe0009;
	static constexpr uint32_t ROUTER_FIRST_KEY = 3;
	static constexpr uint32_t ROUTER_LAST_KEY = 4;
	static constexpr const char* ROUTER_COMMENT = "wardex";

	// Sends the entry to the router when its list exists; always accepts.
	zt::message onAdd(AddressListEntry* entry, AddressListEntry* successor) override;
	// Takes the entry out again (AMsgMap::removeObj).
	void onAdded(AddressListEntry* entry) override;
};
