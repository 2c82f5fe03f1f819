// The Network Maps and Discover Infos maps. Their rules are discovery's and
// the network maps' (elements, scans, layout); here are the unique map names
// and the address-list device that discovery reads.
#include <fcntl.h>
#include <unistd.h>

#include "common/maps/map_classes.h"
#include "platform/bedrock/paths.h"

namespace {

// Network map commands that change the map's contents.
constexpr uint32_t kGuardedNetMapCommands[] = {32, 33};

}  // namespace

NetMaps::NetMaps()
{
	notifyMask = kDeltaNotifyMask;
	for (uint32_t command : kGuardedNetMapCommands)
		policies_.set_policy(command, 128);
}

// Network maps: the default map and each map's runtime entries (init, stop).
void NetMaps::init() {}
void NetMaps::stop() {}

zt::message NetMaps::doAdd(NetworkMap* map, NetworkMap*) { return refuseDuplicateName(*this, map->name, map->id); }

// Network maps rules (unique name on rename, elements of a removed map, map
// commands): refused until they land.
zt::message NetMaps::doSet(NetworkMap* savedCopy, NetworkMap* map, NetworkMap* successor)
{
	return ServerMap::doSet(savedCopy, map, successor);
}

zt::message NetMaps::doRemove(NetworkMap* map, NetworkMap* successor) { return ServerMap::doRemove(map, successor); }

zt::message NetMaps::doCmd(NetworkMap* map, uint32_t command, const zt::message& request)
{
	return ServerMap::doCmd(map, command, request);
}

DiscoverInfos::DiscoverInfos()
{
	addressListFd_ = ::open(zt::platformPath("/dev/addrlist").c_str(), O_RDWR | O_CLOEXEC);
}

DiscoverInfos::~DiscoverInfos()
{
	if (addressListFd_ >= 0)
		::close(addressListFd_);
}

// Discovery rule (scan schedule); until it lands stored discoveries are kept as they are.
zt::message DiscoverInfos::doAddFromStore(DiscoverInfo*) { return accept(); }

// Discovery rules (scheduling, start and stop commands): refused until they land.
zt::message DiscoverInfos::doAdd(DiscoverInfo* info, DiscoverInfo* successor)
{
	return ServerMap::doAdd(info, successor);
}

zt::message DiscoverInfos::doSet(DiscoverInfo* savedCopy, DiscoverInfo* info, DiscoverInfo* successor)
{
	return ServerMap::doSet(savedCopy, info, successor);
}

zt::message DiscoverInfos::doCmd(DiscoverInfo* info, uint32_t command, const zt::message& request)
{
	return ServerMap::doCmd(info, command, request);
}
