// Until the rendering peers are merged in: no component class has a peer.
#include "webtoolkit/engine/peer_factory.h"

namespace ovk {
ComponentPeer* peerOf(const Component*)
{
	return nullptr;
}
namespace peerfactory {
ComponentPeer* getWindowPeer()
{
	return nullptr;
}
} // namespace peerfactory
} // namespace ovk
