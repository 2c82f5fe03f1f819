// The probes a fresh installation starts with, as a table: the Probes map's
// init makes each one that no probe of its name stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/monitor/probe_kinds.h"

// One default probe; fields left empty or 0 keep the Probe defaults, and of
// the others only those of the groups its kind reads (probe_kinds.h) are
// taken. The udp probes carry their datagram in send1 and its expected
// answer in receive1.
struct DefaultProbe {
	std::string name{};
	uint32_t kind = 0;
	uint32_t port = 0;
	bool onlyConnect = false;   // tcpOnlyConnect
	bool firstReceive = false;  // tcpFirstReceive: read before the first send
	// Send and expect steps; expect texts are regular expressions.
	std::string send1{}, receive1{}, send2{}, receive2{};
	std::string dnsName{};
	bool snmpAvailIfUp = false;
	std::vector<uint32_t> snmpOid{};
	uint32_t snmpOidType = 0;        // SnmpOidTypeEnum: 2 integer, 4 octet string
	uint32_t snmpCompareMethod = 0;  // CompareMethodEnum: 1 ==, 2 !=, 7 match regexp
	uint32_t snmpValueNumber = 0;
	std::string snmpValueString{};
	std::string functionAvailable{}, functionError{}, functionValue{}, functionUnit{};
	std::string note{};  // attached to the probe when it is made; empty: none
};

// The 27 default probes in creation order, "ping" first and "disk" last.
const std::vector<DefaultProbe>& defaultProbes();

// The probe whose id discovery skips by default.
constexpr const char* kRandomProbeName = "rnd 50:50";

// The udp probes' datagrams: a RADIUS Access-Request with dummy credentials
// (45 bytes) and a NETBIOS node-status request for "*" (50 bytes).
std::string radiusAccessRequest();
std::string netbiosNodeStatusRequest();
