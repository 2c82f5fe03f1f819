// What the further-discovery SNMP queries share: the server's request channel
// and the SNMP profiles they look profiles up in.
#pragma once

#include "base/object/refobject.h"
#include "common/msgmap/amsgmap.h"
#include "server/link/request_channel.h"

class SnmpQueryContext : public RefObject {
public:
	SnmpQueryContext(RequestChannel* channel, AMsgMap* profiles) : profiles(profiles), channel(channel) {}

	// Released in this order: the map first, then the channel.
	ref<AMsgMap> profiles;
	ref<RequestChannel> channel;
};
