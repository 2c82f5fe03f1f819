// Interface names and rates of the Snmp Interfaces map's rows.
#include "common/maps/snmp_interface_rates.h"

#include <string>
#include <utility>

#include "platform/courier/clock.h"

namespace {

// A reading stays good for rates this long after which unchanged counters
// give zero rates.
constexpr uint32_t kQuietRateMs = 180000;

std::array<uint32_t SnmpInterface::*, InterfaceSample::kCounters> kCounterFields = {
	&SnmpInterface::inOctets,
	&SnmpInterface::inUnicastPackets,
	&SnmpInterface::inNonUnicastPackets,
	&SnmpInterface::inDiscards,
	&SnmpInterface::inErrors,
	&SnmpInterface::inUnknownProtos,
	&SnmpInterface::outOctets,
	&SnmpInterface::outUnicastPackets,
	&SnmpInterface::outNonUnicastPackets,
	&SnmpInterface::outDiscards,
	&SnmpInterface::outErrors,
};

// The nine packet rates, in the order of kCounterFields without the two octet counters.
std::array<uint32_t SnmpInterface::*, InterfaceSample::kCounters> kRateFields = {
	nullptr,
	&SnmpInterface::inUnicastPacketsRate,
	&SnmpInterface::inNonUnicastPacketsRate,
	&SnmpInterface::inDiscardsRate,
	&SnmpInterface::inErrorsRate,
	&SnmpInterface::inUnknownProtosRate,
	nullptr,
	&SnmpInterface::outUnicastPacketsRate,
	&SnmpInterface::outNonUnicastPacketsRate,
	&SnmpInterface::outDiscardsRate,
	&SnmpInterface::outErrorsRate,
};

constexpr size_t kInOctets = 0;
constexpr size_t kOutOctets = 6;

std::array<uint32_t, InterfaceSample::kCounters> readCounters(const SnmpInterface& row)
{
	std::array<uint32_t, InterfaceSample::kCounters> now{};
	for (size_t i = 0; i < now.size(); ++i)
		now[i] = row.*kCounterFields[i];
	return now;
}

void setAllRates(SnmpInterface& row, const std::array<uint32_t, InterfaceSample::kCounters>& rates)
{
	row.inOctetsRate = uint64_t(rates[kInOctets]) * 8;
	row.outOctetsRate = uint64_t(rates[kOutOctets]) * 8;
	for (size_t i = 0; i < rates.size(); ++i)
		if (kRateFields[i])
			row.*kRateFields[i] = rates[i];
}

}  // namespace

void nameInterface(SnmpInterface& row)
{
	std::string suffix = " (" + std::to_string(row.ifIndex) + ")";
	if (row.name.find(suffix) != std::string::npos)
		return;
	for (char& c : row.name)
		if (static_cast<signed char>(c) < 32)
			c = ' ';
	// Made to its size: an append would double the text's storage, and a
	// table's rows would keep twice their names.
	std::string named;
	named.reserve(row.name.size() + suffix.size());
	named.append(row.name).append(suffix);
	row.name = std::move(named);
}

void updateInterfaceRates(SnmpInterface& row, InterfaceSample& sample, uint32_t nowMs)
{
	std::array<uint32_t, InterfaceSample::kCounters> now = readCounters(row);
	if (sample.timeMs == 0) {
		setAllRates(row, {});
	} else {
		if (sample.timeMs == nowMs)
			return;
		uint32_t elapsed = nowMs - sample.timeMs;
		if (now == sample.counters && elapsed < kQuietRateMs)
			return;
		std::array<uint32_t, InterfaceSample::kCounters> rates{};
		for (size_t i = 0; i < now.size(); ++i)
			rates[i] = uint32_t(uint64_t(uint32_t(now[i] - sample.counters[i])) * 1000 / elapsed);
		setAllRates(row, rates);
	}
	// A reading at a time that wrapped to 0 would read as "none": one ms on.
	sample.timeMs = nowMs ? nowMs : 1;
	sample.counters = now;
}

void SrvSnmpInterface::rowCompleted()
{
	nameInterface(*this);
	updateInterfaceRates(*this, sample, uint32_t(zt::clock().monotonicMs()));
}

void SrvSnmpInterface::copyFrom(const BaseObject& other)
{
	SnmpInterface::copyFrom(other);
	if (auto* row = dynamic_cast<const SrvSnmpInterface*>(&other))
		sample = row->sample;
}
