// The SNMP table objects: "Snmp Object" and its eleven kinds, one object per
// row of a device's SNMP table. They live only in memory (the SNMP-table maps
// rebuild them from the devices), so none of them is ever stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/registry.h"

// The abstract row: which agent and device address the row came from, and the
// row's index inside its table.
class SnmpObject : public BaseObject {
public:
	WDX_OBJECT_TYPE(SnmpObject)
	bool isStored() const override { return false; }
	// Runs when the last column of a row has been stored, before the row is
	// handed to its map. Empty here; the server's row classes derive values
	// (rates, byte sizes) in it.
	virtual void rowCompleted() {}

	uint32_t agentID = BADID;   // the agent the row was read through
	uint32_t addr = 0;          // device address asked, network order
	std::vector<uint32_t> oid;  // the row index (OID components after table and column)
	uint32_t updateTime = 0;    // seconds since 1970 of the last complete read
};

class SnmpInterface : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpInterface)
	bool isEnabled() const override { return adminStatus == 1; }  // ifAdminStatus up(1)

	uint32_t ifIndex = BADID;
	uint32_t type = 0;
	uint32_t mtu = 0;
	uint64_t speed = 0;  // bit/s
	std::string physAddress;
	uint32_t adminStatus = 0;
	uint32_t operStatus = 0;
	uint32_t lastChange = 0;  // time ticks (1/100 s)
	uint32_t inOctets = 0;
	uint32_t inUnicastPackets = 0;
	uint32_t inNonUnicastPackets = 0;
	uint32_t inDiscards = 0;
	uint32_t inErrors = 0;
	uint32_t inUnknownProtos = 0;
	uint32_t outOctets = 0;
	uint32_t outUnicastPackets = 0;
	uint32_t outNonUnicastPackets = 0;
	uint32_t outDiscards = 0;
	uint32_t outErrors = 0;
	uint32_t outQueueLen = 0;
	std::vector<uint32_t> mediaOid;
	// Rates between the last two readings, per second.
	uint64_t inOctetsRate = 0;
	uint32_t inUnicastPacketsRate = 0;
	uint32_t inNonUnicastPacketsRate = 0;
	uint32_t inDiscardsRate = 0;
	uint32_t inErrorsRate = 0;
	uint32_t inUnknownProtosRate = 0;
	uint64_t outOctetsRate = 0;
	uint32_t outUnicastPacketsRate = 0;
	uint32_t outNonUnicastPacketsRate = 0;
	uint32_t outDiscardsRate = 0;
	uint32_t outErrorsRate = 0;
};

class SnmpIp : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpIp)
	uint32_t address = 0;  // network order
	uint32_t netmask = 0;  // network order
	uint32_t ifIndex = BADID;
	uint32_t broadcast = 0;  // the table's broadcast-bit integer, kept as read
	uint32_t reasmMaxSize = 0;
};

class SnmpRoute : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpRoute)
	uint32_t dest = 0;  // network order
	uint32_t mask = 0;  // network order
	uint32_t ifIndex = BADID;
	uint32_t metric1 = 0;
	uint32_t metric2 = 0;
	uint32_t metric3 = 0;
	uint32_t metric4 = 0;
	uint32_t nextHop = 0;  // network order
	uint32_t type = 0;
	uint32_t proto = 0;
	uint32_t age = 0;  // seconds
	uint32_t metric5 = 0;
	std::vector<uint32_t> info;
};

class SnmpArp : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpArp)
	uint32_t ifIndex = BADID;
	std::string physAddress;
	uint32_t address = 0;  // network order
	uint32_t type = 0;
};

class SnmpBridgeFdbEntry : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpBridgeFdbEntry)
	std::string address;  // the MAC address as the device gave it
	uint32_t port = 0;
	uint32_t status = 0;
};

class SnmpStorage : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpStorage)
	uint32_t idx = BADID;
	std::vector<uint32_t> type;    // the storage type's OID
	uint32_t allocationUnits = 0;  // bytes per unit
	uint32_t size = 0;             // units
	uint32_t used = 0;             // units
	uint32_t allocationFailures = 0;
	uint64_t sizeBytes = 0;
	uint64_t usedBytes = 0;
};

class SnmpCpu : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpCpu)
	std::vector<uint32_t> type;  // the processor type's OID
	uint32_t load = 0;           // percent
};

class SnmpWirelessStation : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpWirelessStation)
	uint32_t idx = BADID;
	uint32_t txRate = 0;
	uint32_t rxRate = 0;
	uint32_t strength = 0;
	std::string ssid;
	std::string bssid;
	uint32_t freq = 0;
};

class SnmpRegistrationTableEntry : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpRegistrationTableEntry)
	std::string mac;  // six bytes from the row index
	uint32_t iface = 0;
	uint32_t strength = 0;
	uint32_t txBytes = 0;
	uint32_t rxBytes = 0;
	uint32_t txPackets = 0;
	uint32_t rxPackets = 0;
	uint32_t txRate = 0;
	uint32_t rxRate = 0;
};

class SnmpQueue : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpQueue)
	uint32_t src = 0;  // network order, as are the three below
	uint32_t srcMask = 0;
	uint32_t dst = 0;
	uint32_t dstMask = 0;
	uint32_t iface = 0;
	uint32_t bytesIn = 0;
	uint32_t bytesOut = 0;
	uint32_t packetsIn = 0;
	uint32_t packetsOut = 0;
};

class SnmpDhcpLease : public SnmpObject {
public:
	WDX_OBJECT_TYPE(SnmpDhcpLease)
	uint32_t address = 0;  // network order
	uint32_t subnet = 0;   // network order
	uint32_t range = 0;
	uint32_t type = 0;
	uint32_t timeRemaining = 0;  // seconds
	uint32_t allowedProtocol = 0;
	uint32_t servedProtocol = 0;
	std::string physicalAddress;
	std::string clientID;
	std::string hostName;
	std::string domainName;
};
