// The eleven SNMP-table maps, one per row type. Each only describes its table
// (the tables are in snmp_maps.cpp); the row handling is SnmpTableMap's.
#pragma once

#include "base/schema/snmp_types.h"
#include "common/maps/snmp_interface_rates.h"
#include "common/maps/snmp_table_map.h"

// A storage row that derives its sizes in bytes when it is completed.
class SrvSnmpStorage : public SnmpStorage {
public:
	// sizeBytes and usedBytes: allocationUnits times size and used, as full 64-bit products.
	void rowCompleted() override;
};

class SnmpInterfaces : public SnmpTableMap<SrvSnmpInterface> {
public:
	SnmpInterfaces();  // change-only notifications (mask 0x20007); rows name themselves and keep rates
};

class SnmpIps : public SnmpTableMap<SnmpIp> {
public:
	SnmpIps();
};

class SnmpRoutes : public SnmpTableMap<SnmpRoute> {
public:
	SnmpRoutes();
};

class SnmpArps : public SnmpTableMap<SnmpArp> {
public:
	SnmpArps();
};

class SnmpBridgeFdbEntrys : public SnmpTableMap<SnmpBridgeFdbEntry> {
public:
	SnmpBridgeFdbEntrys();
};

class SnmpStorages : public SnmpTableMap<SrvSnmpStorage> {
public:
	SnmpStorages();
};

class SnmpCpus : public SnmpTableMap<SnmpCpu> {
public:
	SnmpCpus();
};

class SnmpWirelessStations : public SnmpTableMap<SnmpWirelessStation> {
public:
	SnmpWirelessStations();
};

class SnmpRegistrationTableEntrys : public SnmpTableMap<SnmpRegistrationTableEntry> {
public:
	SnmpRegistrationTableEntrys();
};

class SnmpQueues : public SnmpTableMap<SnmpQueue> {
public:
	SnmpQueues();
};

class SnmpDhcpLeases : public SnmpTableMap<SnmpDhcpLease> {
public:
	SnmpDhcpLeases();
};
