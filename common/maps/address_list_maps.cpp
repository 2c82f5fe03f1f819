// An address list entry goes to the router's address list of the same name.
#include "common/maps/address_list_maps.h"

#include "base/object/registry.h"
#include "common/msgmap/map_services.h"

zt::message AddressListEntrys::onAdd(AddressListEntry* entry, AddressListEntry*)
{
	const AMsgMap* lists = services().findMap(typeInterface(TypeIndex::AddressList)->number());
	const BaseObject* list = lists ? lists->find(entry->listID) : nullptr;
	// An entry for a list that does not exist goes nowhere; it is still accepted.
	if (!list)
		return accept();
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{ROUTER_IP_SERVICE, ROUTER_ADDRESS_LISTS});
	m.insert(zt::SYS_COMMAND, zt::CMD_ADDOBJ);
	m.insert(ROUTER_COMMENT_KEY, ROUTER_COMMENT);
	m.insert(ROUTER_FIRST_KEY, zt::Be32{entry->address.first});
	m.insert(ROUTER_LAST_KEY, zt::Be32{entry->address.second});
	m.insert(zt::OBJ_NAME, list->name);
	// Fire and forget: the router's answer is not awaited.
	sendMessage(std::move(m));
	return accept();
}

void AddressListEntrys::onAdded(AddressListEntry* entry) { removeObj(entry); }
