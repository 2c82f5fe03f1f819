// The address list from getifaddrs (IPv4 entries only).
#include "platform/talmord/ip_service.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/courier/errors.h"
#include "platform/courier/paging.h"
#include "platform/talmord/interfaces_handler.h"
#include "platform/talmord/mac_table_handler.h"
#include "platform/talmord/service_host.h"

namespace talmord {

// Ids are given afresh on each call by counting IPv4 entries from 1, so an id names the same
// address only while the system's list stays the same.
std::map<uint32_t, zt::message> hostAddresses()
{
	std::map<uint32_t, zt::message> items;
	ifaddrs* list = nullptr;
	if (::getifaddrs(&list) != 0)
		return items;
	uint32_t id = 1;
	for (const ifaddrs* a = list; a; a = a->ifa_next) {
		// getifaddrs may list an interface without an address, so the null check has to come
		// before the family is read.
		if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
			continue;
		uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
		// An entry without a netmask counts as a single host: network and broadcast then both
		// equal the address.
		uint32_t mask = a->ifa_netmask ? reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr
									   : 0xffffffff;
		zt::message item;
		item.insert(zt::OBJ_ID, id);
		item.insert(zt::OBJ_NAME, std::string(a->ifa_name));
		item.insert(kAddrAddress, zt::Be32{address});
		item.insert(kAddrNetmask, zt::Be32{mask});
		item.insert(kAddrNetwork, zt::Be32{address & mask});
		item.insert(kAddrBroadcast, zt::Be32{address | ~mask});
		item.insert(kAddrInterface, uint32_t(::if_nametoindex(a->ifa_name)));
		items[id++] = item;
	}
	::freeifaddrs(list);
	return items;
}

zt::message AddressHandler::cmdGetAll(const zt::message&, uint32_t start, uint32_t count)
{
	return zt::getAllPage(hostAddresses(), start, count);
}

zt::message AddressHandler::cmdGetObj(const zt::message&, uint32_t id)
{
	// A fresh reading, so an id from an earlier listing may be gone by now.
	auto items = hostAddresses();
	auto it = items.find(id);
	return it == items.end() ? zt::errorMsg(zt::ERR_NOT_FOUND, "") : it->second;
}

uint32_t AddressHandler::objectCount() { return uint32_t(hostAddresses().size()); }

void installIpService(ServiceLooper& looper, const std::string& arpPath)
{
	looper.adopt(kInterfacesHandler, std::make_unique<InterfacesHandler>());
	looper.adopt(kAddresses, std::make_unique<AddressHandler>());
	looper.adopt(kMacTableHandler, std::make_unique<MacTableHandler>(looper, arpPath));
}

}  // namespace talmord
