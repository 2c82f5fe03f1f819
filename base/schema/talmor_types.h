// The Talmor objects: "Talmor Object" and its thirteen kinds, the records the
// server reads from managed routers. They have no map of their own and travel
// in the routers' messages, so their fields carry the routers' message keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/registry.h"

// The abstract record: which device it was read from and its id there.
class TalmorObject : public BaseObject {
public:
	WDX_OBJECT_TYPE(TalmorObject)
	uint32_t deviceID = BADID;
	uint32_t oid = BADID;  // the record's id on the router
};

// A record that the router can switch off: enabled is the negation of the
// router's `disabled` flag.
class SwitchableTalmorObject : public TalmorObject {
public:
	bool isEnabled() const override { return !disabled; }
	void setEnabled(bool enabled) override { disabled = !enabled; }
	bool disabled = false;
};

// The `name` fields of the kinds below are the object's own name (sys-name)
// under the router's key; they have no member of their own.

class TalmorFile : public TalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorFile)
	// The router sends the full path; the object is named after the last part.
	void loaded(uint32_t mask) override;
	uint32_t size = 0;  // bytes
	uint32_t type = 0;
	uint32_t time = 0;  // seconds since 1970
	uint32_t container = 0;
};

class TalmorPackage : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorPackage)
	std::string version;
	uint32_t build = 0;
	uint32_t verID = 0;
	uint32_t bundle = 0;
	uint32_t scheduled = 0;
};

class TalmorInterface : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorInterface)
	// Derives speedBps from the router's rate code.
	void loaded(uint32_t mask) override;
	uint32_t type = 0;
	uint32_t mtu = 0;
	bool running = false;
	bool dynamic = false;
	std::string comment;
	uint32_t rate = 0;      // the router's link-rate code (1, 2, 3, 6: 10M, 100M, 1G, 10G)
	uint64_t speedBps = 0;  // bit/s, computed by the server from rate
	Bytes hwaddr;
	uint64_t inOctets = 0;
	uint64_t outOctets = 0;
	uint64_t inPackets = 0;
	uint64_t outPackets = 0;
	uint32_t inDiscards = 0;
	uint32_t outDiscards = 0;
	uint32_t inErrors = 0;
	uint32_t outErrors = 0;
	uint32_t answRxP = 0;
	uint32_t answTxP = 0;
	uint64_t answRxB = 0;
	uint64_t answTxB = 0;
};

class TalmorTraffic : public TalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorTraffic)
	uint64_t inOctets = 0;
	uint64_t outOctets = 0;
	uint64_t inPackets = 0;
	uint64_t outPackets = 0;
	uint32_t inDiscards = 0;
	uint32_t outDiscards = 0;
	uint32_t inErrors = 0;
	uint32_t outErrors = 0;
	uint32_t answTime = 0;
	uint32_t answRxP = 0;
	uint32_t answRxB = 0;
	uint32_t answTxP = 0;
	uint32_t answTxB = 0;
};

class TalmorIp : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorIp)
	// Fills a missing prefix and broadcast from the address and its mask.
	void loaded(uint32_t mask) override;
	IpRange address;      // first: the address, second: its netmask; network order
	uint32_t prefix = 0;  // network address, network order
	uint32_t broad = 0;   // broadcast address, network order
	uint32_t device = 0;
	uint32_t configuredDevice = 0;
	bool dynamic = false;
	bool invalid = false;
	std::string comment;
};

class TalmorResources : public TalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorResources)
	uint32_t uptime = 0;  // seconds
	uint32_t memTotal = 0;
	uint32_t memFree = 0;
	std::string cpuType;
	uint32_t cpuFreq = 0;
	uint32_t cpuLoad = 0;
	uint32_t hddSpaceTotal = 0;
	uint32_t hddSpaceFree = 0;
	std::string version;
	std::string boardName;
	std::string archName;
};

class TalmorTorch : public TalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorTorch)
	// Sums the flow's two directions; a flow without an id gets id 0.
	void loaded(uint32_t mask) override;
	void copyFrom(const BaseObject& other) override;
	uint32_t ethProto = 0;
	uint32_t ipProto = 0;
	uint32_t vlan = 0;
	uint32_t src = 0;  // network order
	uint32_t dst = 0;  // network order
	uint32_t sport = 0;
	uint32_t dport = 0;
	uint32_t dscp = 0;
	uint32_t cpu = 0;
	uint32_t txBytes = 0;
	uint32_t rxBytes = 0;
	uint32_t txPackets = 0;
	uint32_t rxPackets = 0;
	// Not fields: set by load, modulo 2^32 like the router's counters.
	uint32_t totalBytes = 0;
	uint32_t totalPackets = 0;
};

class TalmorNeighbor : public TalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorNeighbor)
	// Names the neighbour after its MAC address.
	void loaded(uint32_t mask) override;
	uint32_t ip = 0;  // network order
	Bytes mac;        // six bytes when the router knows it
	uint32_t age = 0;
	uint32_t dev = 0;
	uint32_t unpack = 0;
	std::string identity;
	std::string version;
	std::string platform;
	uint32_t maxAgr = 0;
	uint32_t uptime = 0;
};

class TalmorWirelessRegistration : public TalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorWirelessRegistration)
	Bytes addr;  // the client's MAC address
	uint32_t iface = 0;
	std::string radioName;
	bool ap = false;
	bool wds = false;
	uint32_t rxLimit = 0;
	uint32_t txLimit = 0;
	std::string txRate;  // as the router writes it
	std::string rxRate;
	uint32_t rxBytes = 0;
	uint32_t rxPackets = 0;
	uint32_t txBytes = 0;
	uint32_t txPackets = 0;
	uint32_t rxFrames = 0;
	uint32_t rxFrameBytes = 0;
	uint32_t txFrames = 0;
	uint32_t txFrameBytes = 0;
	uint32_t rxHwFrames = 0;
	uint32_t rxHwFrameBytes = 0;
	uint32_t txHwFrames = 0;
	uint32_t txHwFrameBytes = 0;
	uint32_t rxPacked = 0;
	uint32_t rxPackedBytes = 0;
	uint32_t txPacked = 0;
	uint32_t txPackedBytes = 0;
	uint32_t uptime = 0;
	uint32_t lastActivity = 0;
	uint32_t signal = 0;
	uint32_t signalToNoise = 0;
	uint32_t txSignal = 0;
	uint32_t ackTimeout = 0;
	uint32_t distance = 0;
	uint32_t txCCQ = 0;
	uint32_t rxCCQ = 0;
	std::vector<uint32_t> signalStrengths;
	bool compression = false;
	bool tovrin = false;  // uses the maker's own wireless polling protocol
	uint32_t framingMode = 0;
	uint32_t framingLimit = 0;
	uint32_t frameSize = 0;
	std::string talmorVersion;  // the client router's system version
	uint32_t lastIP = 0;        // network order
	std::string comment;
};

class TalmorSimpleQueue : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorSimpleQueue)
	bool invalid = false;
	bool dynamic = false;
	std::string comment;
	uint32_t parentID = 0;
	std::vector<std::string> flows;
	uint32_t direction = 0;
	uint32_t priority = 8;
	IpRange dst;                 // first: the address, second: its netmask; network order
	std::vector<uint32_t> srcs;  // IPv4 addresses, network order
	uint32_t dev = 0;
	uint32_t limitOut = 0;
	uint32_t limitOutMax = 0;
	uint32_t limitIn = 0;
	uint32_t limitInMax = 0;
	uint32_t limitTotal = 0;
	uint32_t limitTotalMax = 0;
	uint64_t bytesOut = 0;
	uint64_t bytesIn = 0;
	uint64_t bytesTotal = 0;
	uint32_t packetsOut = 0;
	uint32_t packetsIn = 0;
	uint32_t packetsTotal = 0;
	uint32_t bpsOut = 0;
	uint32_t bpsIn = 0;
	uint32_t bpsTotal = 0;
	uint32_t ppsOut = 0;
	uint32_t ppsIn = 0;
	uint32_t ppsTotal = 0;
};

class TalmorArp : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorArp)
	bool invalid = false;
	bool dynamic = false;
	uint32_t ip = 0;  // network order
	Bytes mac;
	uint32_t dev = 0;
};

class TalmorRoute : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorRoute)
	// Each "...Set" flag says whether the value before it was given.
	bool dynamic = false;
	IpRange dst;           // first: the destination, second: its netmask; network order
	uint32_t prefSrc = 0;  // network order
	bool prefSrcSet = false;
	std::vector<uint32_t> gw;    // gateway addresses, network order
	std::vector<uint32_t> devs;  // interface ids
	uint32_t type = 0;
	uint32_t distance = 0;
	bool distanceSet = false;
	bool active = false;
	uint32_t scope = 30;
	uint32_t targetScope = 10;
	uint32_t checkGw = 0;
	bool checkGwSet = false;
	uint32_t table = 0;
	std::string routingMark;
	bool routingMarkSet = false;
};

class TalmorDhcpLease : public SwitchableTalmorObject {
public:
	WDX_OBJECT_TYPE(TalmorDhcpLease)
	bool dynamic = false;
	std::string comment;
	Bytes hwaddr;
	uint32_t ip = 0;      // network order
	uint32_t server = 0;  // network order, though the router sends it as a plain u32
	uint32_t expireTime = 0;
	uint32_t state = 0;
	std::string activeClientID;
	uint32_t activeIp = 0;  // network order
	Bytes activeHwaddr;
	std::string activeHostName;
	Bytes activeSrcMac;
};
