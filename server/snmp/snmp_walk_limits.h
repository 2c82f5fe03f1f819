// How far one SNMP walk of the server may go, and what the rows of all its
// walks may keep together. An agent decides when its table ends; a broken or
// hostile one never ends it, sends values as long as a datagram holds, or
// answers so slowly that a walk never ends; and many agents walked one after
// another add up. Every walk (the refresher's table walks, the column walks
// of oid_column()) counts what it keeps against these bounds, stops at the
// first one crossed, keeps nothing past it and says so in the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/courier/message.h"

struct SnmpWalkLimits {
	// Rows one walk of one table keeps. The largest tables a real device
	// gives are a switch's forwarding table (8k to 16k addresses for the
	// switches of a network this server watches) and a router's ARP table of
	// a /18; a row of the interface table costs the server about 600 bytes, so
	// the bound holds one table near 12 MiB.
	size_t rowsPerTable = 20000;
	// Rows of every table of one device together (the refresher's tables of
	// that agent and address): a core switch fills its forwarding, ARP and
	// interface tables at once, not every table to its own bound.
	size_t rowsPerDevice = 50000;
	// Bytes of one value: SNMP's display texts (ifDescr, sysDescr) end at 255,
	// the largest other values real devices give are VLAN port bitmaps of 512
	// bytes; 4 KiB is eight times that.
	size_t bytesPerValue = 4096;
	// Bytes one walk keeps, values and row indexes together (4 bytes an
	// index component): a full forwarding table of 16k rows is under 1 MiB,
	// an interface table of 2,000 rows with descriptions and aliases of 255
	// bytes about 1 MiB.
	size_t bytesPerWalk = 4 * 1024 * 1024;
	// Milliseconds from a walk's start to its last row: a walk of the largest
	// table (the rows per table above) at 30 ms a round trip. An agent that
	// answers every few seconds would otherwise hold a request out, and a
	// discovery waiting for it, for hours. The program's --snmp-walk-seconds
	// sets another for the process.
	uint64_t msPerWalk = processMsPerWalk();
	// Rows the refresher's walks keep in all the SNMP-table maps together:
	// the largest network this server watches (three core switches' full
	// forwarding tables and a /18's ARP table, some 65,000 rows) with room.
	size_t rowsOfAllTables = 100000;
	// Bytes those rows keep together (each row its object, its index and its
	// values, kSnmpRowBytes below): the rows above at some 300 bytes each.
	// The router this server runs on has 256 MiB or so for everything; walks
	// of many devices with bloated tables (a /24 of agents that each fill
	// their walk's bound) would otherwise take gigabytes. The program's
	// --snmp-rows-bytes sets another for the process.
	size_t bytesOfAllTables = processBytesOfAllTables();

	static constexpr size_t kDefaultBytesOfAllTables = 32 * 1024 * 1024;
	static constexpr uint64_t kDefaultMsPerWalk = 600 * 1000;
	// The bounds of the process's walks that the program's start may set.
	static size_t processBytesOfAllTables();
	static void setProcessBytesOfAllTables(size_t bytes);
	static uint64_t processMsPerWalk();
	static void setProcessMsPerWalk(uint64_t ms);
};

// What a kept row costs beyond its index and values: its object (an
// interface row's, the largest, is some 400 bytes) and its places in its
// map, its session's index and the count of all tables.
constexpr size_t kSnmpRowBytes = 512;

// What one walk has kept so far, against the limits.
class SnmpWalkBudget {
public:
	// A walk starting now.
	explicit SnmpWalkBudget(const SnmpWalkLimits& limits);

	// A new walk, starting now: nothing kept yet.
	void restart();
	// Whether another row, of an index of indexComponents, may be kept, the
	// device then holding deviceRows rows of all its tables (0: no device
	// count), and the walk still within its time; else the bound's text, ""
	// when it may. A yes counts the row and the bytes of its index.
	std::string takeRow(size_t indexComponents, size_t deviceRows);
	// Whether the varbind's value may be kept; else the bound's text, ""
	// when it may. A yes counts its bytes.
	std::string takeValue(const zt::message& varbind);
	size_t rows() const { return rows_; }
	// The bytes of the index and values of the row taken last, so far.
	size_t rowBytes() const { return rowBytes_; }

private:
	std::string takeBytes(size_t bytes);

	const SnmpWalkLimits& limits_;
	size_t rows_ = 0;
	size_t bytes_ = 0;
	size_t rowBytes_ = 0;
	uint64_t startMs_ = 0;
};

// The bound texts of all tables, as the warning of a walk stopped at one names them.
std::string snmpRowsOfAllTablesBound(const SnmpWalkLimits& limits);
std::string snmpBytesOfAllTablesBound(const SnmpWalkLimits& limits);

// The bytes of a varbind's value as the server keeps it: a text's length, an
// OID's components of 4 bytes, a number's width.
size_t snmpValueBytes(const zt::message& varbind);

// The warning of a walk that stopped at a bound: the device (address, and
// the agent when not the host's own), the table and the bound.
std::string snmpWalkStoppedText(uint32_t agentId, uint32_t address, const std::string& table, const std::string& bound);
// The warning of a walk whose agent stopped answering: the device, the
// table, the rows read before, and the rows of earlier passes kept for it.
std::string snmpWalkTimedOutText(uint32_t agentId, uint32_t address, const std::string& table, size_t rowsRead,
	size_t rowsKept);
