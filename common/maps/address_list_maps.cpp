// Address lists and their entries. An entry is not kept by the server: it is
// passed on to the router's address list of the same name and dropped again.
#include "common/maps/map_classes.h"

#include "base/object/registry.h"

zt::message AddressLists::doAdd(AddressList* list, AddressList*)
{
	return refuseDuplicateName(*this, list->name, list->id);
}

zt::message AddressListEntrys::doAdd(AddressListEntry* entry, AddressListEntry*)
{
	const AMsgMap* lists = findMap(typeInterface(TypeIndex::AddressList)->number());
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

void AddressListEntrys::afterAdd(AddressListEntry* entry) { removeObj(entry); }
