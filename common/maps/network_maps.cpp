// The default network map and the address-list device that discovery reads.
#include "common/maps/network_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/msgmap/map_services.h"
#include "platform/bedrock/paths.h"

uint32_t defaultNetworkMapId(const AMap& netMaps)
{
	if (const BaseObject* local = netMaps.findByName("Local"))
		return local->id;
	if (const BaseObject* first = netMaps.next(nullptr))
		return first->id;
	return netMaps.id;
}

uint32_t defaultNetworkMapId(const MapServices& maps)
{
	// The type number serves both as the key for the lookup and as the answer when no map is
	// found.
	uint32_t number = typeInterface(TypeIndex::NetworkMap)->number();
	const AMsgMap* netMaps = maps.findMap(number);
	return netMaps ? defaultNetworkMapId(*netMaps) : number;
}

DiscoverInfos::DiscoverInfos()
{
	// A failed open does not fail the constructor; O_CLOEXEC keeps the descriptor out of programs
	// the process executes.
	addressListFd_ = ::open(zt::platformPath("/dev/addrlist").c_str(), O_RDWR | O_CLOEXEC);
}

DiscoverInfos::~DiscoverInfos()
{
	// Zero is a valid descriptor, so only negative values are skipped.
	if (addressListFd_ >= 0)
		::close(addressListFd_);
}
