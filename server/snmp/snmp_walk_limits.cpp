// The bounds of one SNMP walk and the warning of a walk stopped at one.
#include "server/snmp/snmp_walk_limits.h"

#include <atomic>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/keys.h"
#include "platform/kitbag/address.h"
#include "platform/wire/talmord_wire.h"

namespace {

// Counts what one SNMP walk keeps and words the warnings for a walk that stops early. The
// process-wide bounds sit in two atomics that a SnmpWalkLimits reads when it is made, so a setter
// changes only limits made afterwards. For each row takeRow() comes first, since it resets the
// row's byte count, then takeValue() for the row's values; both end in takeBytes(). They answer
// with the crossed bound's text, which snmpWalkStoppedText() puts into its warning, or with an
// empty string.
constexpr size_t kOidComponentBytes = sizeof(uint32_t);

std::atomic<size_t> processRowsBytes{SnmpWalkLimits::kDefaultBytesOfAllTables};
// Seconds as a word: the device's 32-bit MIPS has no lock-free 64-bit atomic.
std::atomic<uint32_t> processWalkSeconds{uint32_t(SnmpWalkLimits::kDefaultMsPerWalk / 1000)};

}  // namespace

size_t SnmpWalkLimits::processBytesOfAllTables() { return processRowsBytes; }

void SnmpWalkLimits::setProcessBytesOfAllTables(size_t bytes) { processRowsBytes = bytes; }

// Widened before multiplying, as 32 bits would wrap above 4294967 seconds.
uint64_t SnmpWalkLimits::processMsPerWalk() { return uint64_t(processWalkSeconds) * 1000; }

// Whole seconds only: 1500 ms is kept as 1 s, and anything under 1000 ms as 0.
void SnmpWalkLimits::setProcessMsPerWalk(uint64_t ms) { processWalkSeconds = uint32_t(ms / 1000); }

std::string snmpRowsOfAllTablesBound(const SnmpWalkLimits& limits)
{
	return std::to_string(limits.rowsOfAllTables) + " rows of all tables";
}

std::string snmpBytesOfAllTablesBound(const SnmpWalkLimits& limits)
{
	return std::to_string(limits.bytesOfAllTables) + " bytes of all tables";
}

// limits_ is a reference, so the limits must outlive the budget.
SnmpWalkBudget::SnmpWalkBudget(const SnmpWalkLimits& limits) : limits_(limits), startMs_(zt::clock().monotonicMs()) {}

void SnmpWalkBudget::restart()
{
	rows_ = 0;
	bytes_ = 0;
	rowBytes_ = 0;
	startMs_ = zt::clock().monotonicMs();
}

std::string SnmpWalkBudget::takeRow(size_t indexComponents, size_t deviceRows)
{
	// rows_ does not count the new row yet, hence >=: with a bound of 20000 the 20001st row is
	// refused.
	if (rows_ >= limits_.rowsPerTable)
		return std::to_string(limits_.rowsPerTable) + " rows per table";
	// deviceRows already includes the new row, hence >: with a bound of 50000 the 50000th is still
	// taken.
	if (deviceRows > limits_.rowsPerDevice)
		return std::to_string(limits_.rowsPerDevice) + " rows per device";
	if (zt::clock().monotonicMs() - startMs_ > limits_.msPerWalk)
		return std::to_string(limits_.msPerWalk / 1000) + " seconds per walk";
	rowBytes_ = 0;
	// An index of 10 components costs 40 bytes. The row is counted only once these fit.
	if (std::string bound = takeBytes(indexComponents * kOidComponentBytes); !bound.empty())
		return bound;
	rows_++;
	return {};
}

std::string SnmpWalkBudget::takeValue(const zt::message& varbind)
{
	size_t value = snmpValueBytes(varbind);
	if (value > limits_.bytesPerValue)
		return std::to_string(limits_.bytesPerValue) + " bytes per value";
	return takeBytes(value);
}

std::string SnmpWalkBudget::takeBytes(size_t bytes)
{
	// A refusal leaves both byte counts as they were.
	if (bytes_ + bytes > limits_.bytesPerWalk)
		return std::to_string(limits_.bytesPerWalk) + " bytes per walk";
	bytes_ += bytes;
	rowBytes_ += bytes;
	return {};
}

size_t snmpValueBytes(const zt::message& varbind)
{
	using namespace talmord;
	switch (varbind.get<uint32_t>(kVarType)) {
	case kTagOctetString:
	case kTagOpaque:
		return varbind.get<std::string>(kVarText).size();
	case kTagObjectId:
		return varbind.get<std::vector<uint32_t>>(kVarObjectId).size() * kOidComponentBytes;
	case kTagCounter64:
		return sizeof(uint64_t);
	case kTagNull:
		return 0;
	default:
		return sizeof(uint32_t);
	}
}

namespace {

std::string deviceText(uint32_t agentId, uint32_t address)
{
	std::string device = zt::IPv4::fromBe32(address).toString();
	// Both 0 and BADID leave the agent out of the text.
	if (agentId != 0 && agentId != zt::BADID)
		device += " through agent " + std::to_string(agentId);
	return device;
}

}  // namespace

std::string snmpWalkStoppedText(uint32_t agentId, uint32_t address, const std::string& table, const std::string& bound)
{
	return "SNMP walk of " + table + " at " + deviceText(agentId, address) + " stopped at its bound of " + bound +
		"; what lies past it is not kept";
}

std::string snmpWalkTimedOutText(uint32_t agentId, uint32_t address, const std::string& table, size_t rowsRead,
	size_t rowsKept)
{
	return "SNMP walk of " + table + " at " + deviceText(agentId, address) + " timed out after " +
		std::to_string(rowsRead) + " rows; the " + std::to_string(rowsKept) + " rows it did not reach are kept";
}
