// The schema of what the server watches: devices, device groups and types,
// networks, services, probes and agents. Fields and defaults only: the
// monitoring engine and the discovery give them their run-time meaning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/registry.h"
#include "base/object/shared_bytes.h"

// The management login's default user, one record that every new Agent and
// Device shares.
const SharedText& defaultLoginUser();

// A router through which the server reaches devices it cannot reach itself.
class Agent : public BaseObject {
public:
	WDX_OBJECT_TYPE(Agent)
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }

	Bytes uniqueID;
	uint32_t parentID = BADID;  // another Agent
	uint32_t origID = 0;
	bool enabled = true;
	uint32_t address = 0;        // IPv4, network order
	uint32_t paneloPort = 8291;  // the maker's desktop management tool
	SharedText user = defaultLoginUser();
	SharedText pwd;  // secret
	bool secure = true;
};

// A host: its addresses, its management login and its own probing settings
// over those of the Server Configuration.
class Device : public BaseObject {
public:
	WDX_OBJECT_TYPE(Device)
	bool isEnabled() const override { return probeEnabled; }
	void setEnabled(bool on) override { probeEnabled = on; }

	// The members lie by size, not in the order of the type's field table
	// (device_types.cpp), so that no padding falls between them.
	std::vector<uint32_t> addresses;  // IPv4, network order
	std::vector<std::string> dnsNames;
	Bytes macs;  // 6-byte MAC records, back to back
	SharedText user = defaultLoginUser();
	SharedText pwd;                          // secret
	SharedText passwordCopy;                 // status, secret
	std::vector<uint32_t> netMapIDs;         // status
	std::vector<uint32_t> netMapElementIDs;  // status
	std::vector<uint32_t> notifyIDs;
	std::vector<uint32_t> parentIDs;  // devices this one depends on
	SharedText customField1;
	SharedText customField2;
	SharedText customField3;
	uint32_t lookup = 0;  // NameLookupEnum
	uint32_t lookupInterval = 60;
	uint32_t macLookup = 1;          // MacLookupEnum: "ip to mac"
	uint32_t typeID = BADID;         // Device Type
	uint32_t agentID = BADID;        // Agent
	uint32_t snmpProfileID = BADID;  // Snmp Profile
	uint32_t probeInterval = 0;
	uint32_t probeTimeout = 0;
	uint32_t probeDownCount = 0;
	bool secureMode = true;
	bool talmor = false;        // runs the router operating system
	bool wardexServer = false;  // runs this monitoring server
	bool probeEnabled = true;
	bool notifyUse = false;
	// Status, computed by the server.
	bool talConnected = false;  // the management connection's state
	bool talAgent = false;
	uint32_t status = 0;  // DeviceStatusEnum
	uint32_t servicesCount = 0;
	uint32_t servicesUnknown = 0;
	uint32_t servicesUp = 0;
	uint32_t servicesUnstable = 0;
	uint32_t servicesDown = 0;
	uint32_t servicesAcked = 0;
	SharedText talStatus;
	SharedText talVersion;
	SharedText talArch;
	SharedText talBoard;
	SharedText talUpgradeStatus;
	SharedText talPackages;
};

// A named set of devices.
class DeviceGroup : public BaseObject {
public:
	WDX_OBJECT_TYPE(DeviceGroup)

	std::vector<uint32_t> deviceIDs;
};

// A class of devices with the probes it requires, allows or ignores; kept in
// a user-ordered list.
class DeviceType : public OrderedObject {
public:
	WDX_OBJECT_TYPE(DeviceType)

	std::vector<uint32_t> requiredServices;            // Probe ids
	std::vector<uint32_t> allowedServices;             // Probe ids
	std::vector<uint32_t> ignoredServices;             // Probe ids
	uint32_t imageID = BADID;                          // the File of the type's picture
	uint32_t imageScale = 100;                         // percent
	std::string url = "http://[Device.FirstAddress]";  // text template
};

// A set of IPv4 subnets drawn on a map.
class Network : public BaseObject {
public:
	WDX_OBJECT_TYPE(Network)
	// A copy shares the original's map element.
	void copyFrom(const BaseObject& other) override;

	// Two words per subnet: the network address and its netmask, network order.
	std::vector<uint32_t> subnets;
	uint32_t netMapID = BADID;
	uint32_t netMapElementID = BADID;

	// Not a field: the Network Map Element that draws the network, set when
	// the element is attached; empty in a new object.
	ref<BaseObject> mapElement;
};

// One probe of one device, optionally through an agent, with its state.
class Service : public BaseObject {
public:
	WDX_OBJECT_TYPE(Service)
	Service();
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }

	// The current up and down durations (seconds) as of now (seconds since
	// 1970), from the status and the last up and down times.
	void updateDurations(uint32_t now);

	// The members lie by size, not in the order of the type's field table
	// (device_types.cpp), so that no padding falls between them.
	std::vector<uint32_t> notifyIDs;
	uint64_t value = 0;             // kept by the monitoring engine, yet stored
	SharedText problemDescription;  // status
	uint32_t deviceID = BADID;
	uint32_t agentID = BADID;
	uint32_t probeID = BADID;
	uint32_t probePort = 0;
	uint32_t probeInterval = 0;
	uint32_t probeTimeout = 0;
	uint32_t probeDownCount = 0;
	uint32_t dataSourceID = BADID;
	// Kept by the monitoring engine, yet stored like configuration.
	uint32_t status = 0;            // ServiceStatusEnum
	uint32_t timeSinceChanged = 0;  // seconds since 1970; construction time in a new service
	uint32_t timeLastUp = 0;        // seconds
	uint32_t timeLastDown = 0;      // seconds
	uint32_t timePrevUp = 0;        // seconds
	uint32_t timePrevDown = 0;      // seconds
	uint32_t probesDown = 0;
	bool enabled = true;
	bool notifyUse = false;
	bool acked = false;
	bool history = true;  // keeps chart values

	// Not fields: filled by updateDurations, read by text templates.
	uint32_t upDuration = 0;    // seconds
	uint32_t downDuration = 0;  // seconds
};

// The copy of a service that text templates read: every load brings its
// durations up to the current time.
class ServiceView : public Service {
public:
	ServiceView() = default;
	explicit ServiceView(const Service& service) : Service(service) {}
	void loaded(uint32_t mask) override;
};

// One way of checking a service. typeID is the probe's kind, a number despite
// its id type: 1 ICMP, 2 Random, 3 TCP, 4 DNS, 5 SNMP, 6 UDP, 7 Logic,
// 8 Function; each group of fields below serves one kind.
class Probe : public BaseObject {
public:
	WDX_OBJECT_TYPE(Probe)

	uint32_t typeID = BADID;
	uint32_t agentID = BADID;
	uint32_t defaultPort = 0;
	uint32_t icmpSize = 56;  // bytes
	uint32_t icmpTtl = 64;
	uint32_t icmpRetryCount = 3;
	uint32_t icmpRetryInterval = 1000;  // ms
	uint32_t randomProbability = 50;    // percent
	bool tcpOnlyConnect = false;
	bool tcpFirstReceive = false;
	std::string tcpSend1;
	std::string tcpReceive1;
	std::string tcpSend2;
	std::string tcpReceive2;
	std::string tcpSend3;
	std::string tcpReceive3;
	std::string dnsName;
	std::vector<uint32_t> dnsAddresses;  // IPv4, network order
	uint32_t snmpProfileID = BADID;
	bool snmpAvailIfUp = false;
	std::vector<uint32_t> snmpOid;   // OID components
	uint32_t snmpOidType = 0;        // SnmpOidTypeEnum (ASN.1 tag)
	uint32_t snmpCompareMethod = 0;  // CompareMethodEnum
	uint32_t snmpValueNumber = 0;
	uint32_t snmpValueIP = 0;  // network order
	uint64_t snmpValueBigNumber = 0;
	std::string snmpValueString;
	std::vector<uint32_t> snmpValueOid;  // OID components
	uint32_t logicType = 0;              // LogicTypeEnum
	std::vector<uint32_t> logicProbeIDs{BADID};
	// Expressions of the server's expression language, and a unit text.
	std::string functionAvailable = "1";
	std::string functionError = "\"\"";
	std::string functionValue = "2 + 2";
	std::string functionUnit;
};
