// The SNMP tables a discovery run reads of the devices it finds, behind an
// interface: the server reads them through its SNMP table refresher, tests
// answer them from rows they make.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/object/refobject.h"
#include "base/schema/snmp_types.h"

struct MapServices;

// Values in the IP address table's rows, network order.
constexpr uint32_t kLoopbackAddress = 0x0100007f;  // 127.0.0.1
constexpr uint32_t kHostMask = 0xffffffff;

enum class DiscoveryTable { Ip, Interface, Route, Arp, BridgeFdb };

class DiscoveryTables {
public:
	// The rows read (possibly none); the address asked, network order.
	using Done = std::function<void(uint32_t address, const std::vector<ref<SnmpObject>>& rows)>;
	virtual ~DiscoveryTables() = default;
	// Reads table of the device at address (network order) through agent with
	// profile; fresh when fresh is set, else a recent read may serve. done
	// runs once, perhaps before this returns; dropping the handle withdraws
	// it. No handle when done has already run or nothing can be read.
	virtual ref<RefObject> read(DiscoveryTable table, uint32_t agentId, uint32_t address, uint32_t profileId,
		bool fresh, Done done) = 0;
};

// The server's: the SNMP-table maps of services and their refresher; a table
// without a refresher is read as empty.
std::unique_ptr<DiscoveryTables> refresherTables(MapServices& services);
