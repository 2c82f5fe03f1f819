// Counter differences and rates.
#include "server/calc/counter_calcs.h"

#include <limits>

#include "platform/courier/clock.h"

namespace {

class CounterMemory : public RefObject {
public:
	CounterDelta delta;
};

class RateMemory : public RefObject {
public:
	explicit RateMemory(uint64_t time) : previousTimeUs(time) {}
	uint64_t previousTimeUs;  // monotonic microseconds
};

uint64_t nowUs() { return zt::clock().monotonicMs() * 1000; }

// Both counter widths: d is the wrapped difference; a counter that went
// back is taken as restarted when ten times the previous difference is
// below the counter's range and below d. The product is formed only when it
// fits the counter's width, so it never overflows (and needs no 128-bit
// integer, which 32-bit targets lack).
template <class Counter>
Counter updateDelta(CounterDelta& c, Counter reading)
{
	if (c.previousReading == CounterDelta::kNoReading) {
		c.previousReading = reading;
		c.previousDifference = 0;
	}
	auto previous = static_cast<Counter>(c.previousReading);
	Counter d = reading - previous;
	if (reading < previous) {
		uint64_t difference = c.previousDifference;
		if (difference <= std::numeric_limits<Counter>::max() / 10 && difference * 10 < d)
			d = reading;
	}
	c.previousDifference = d;
	c.previousReading = reading;
	return d;
}

}  // namespace

uint32_t CounterDelta::update(uint32_t reading) { return updateDelta<uint32_t>(*this, reading); }

uint64_t CounterDelta::update64(uint64_t reading) { return updateDelta<uint64_t>(*this, reading); }

void DiffCalc::perform(CalcState* s)
{
	s->result->kind = CALC_NUMBER;
	if (!s->memory)
		s->memory = new CounterMemory;
	CounterDelta& delta = static_cast<CounterMemory*>(s->memory.get())->delta;
	double reading = s->params[0].toNumber();
	// A 64-bit counter is read whole: cut to 32 bits, every reading above
	// 2^32 would become the no-reading marker and the difference stay 0.
	if (wide_)
		s->result->number = static_cast<double>(delta.update64(wholeNumber64(reading)));
	else
		s->result->number = delta.update(wholeNumber(reading));
	s->complete();
}

void RateCalc::perform(CalcState* s)
{
	s->result->kind = CALC_NUMBER;
	uint64_t now = nowUs();
	auto* memory = static_cast<RateMemory*>(s->memory.get());
	if (!memory) {
		s->memory = new RateMemory(now);
		s->result->number = 0;
		s->complete();
		return;
	}
	uint64_t elapsed = now - memory->previousTimeUs;
	memory->previousTimeUs = now;
	double interval = s->params.size() > 1 ? s->params[1].toNumber() : 1;
	// A zero interval or elapsed time gives an infinity or not-a-number, as
	// the double division does.
	s->result->number = s->params[0].toNumber() / (static_cast<double>(elapsed) / 1000000) / interval;
	s->complete();
}
