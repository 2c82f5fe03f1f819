// Counter differences and average rates of a link's traffic.
#include "server/linktraffic/interface_counters.h"

InterfaceCounters::Octets InterfaceCounters::read(uint64_t transmitReading, uint64_t receiveReading, CounterWidth width)
{
	if (width == CounterWidth::Bits32)
		return {transmit_.update(uint32_t(transmitReading)), receive_.update(uint32_t(receiveReading))};
	return {transmit_.update64(transmitReading), receive_.update64(receiveReading)};
}

std::optional<TrafficRates> InterfaceCounters::sample(const Octets& octets)
{
	waiting_.transmit += octets.transmit;
	waiting_.receive += octets.receive;
	if (elapsedSeconds_ == 0)
		return std::nullopt;
	// Integer division first, as the rates have always been computed.
	TrafficRates rates{double(waiting_.transmit * 8 / elapsedSeconds_), double(waiting_.receive * 8 / elapsedSeconds_)};
	waiting_ = {};
	elapsedSeconds_ = 0;
	return rates;
}

void InterfaceCounters::forgetReadings()
{
	transmit_ = {};
	receive_ = {};
}
