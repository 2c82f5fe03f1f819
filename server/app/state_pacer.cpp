// Pacing of progress notifications by the process clock.
#include "server/app/state_pacer.h"

#include "platform/courier/clock.h"

bool StatePacer::changed()
{
	uint64_t now = zt::clock().monotonicMs();
	// At an interval of 100 ms, a text 99 ms after the last is held and one at 100 goes out.
	if (sentOnce_ && now - lastSentMs_ < uint64_t(interval_.count())) {
		// Just the fact is kept, not the text.
		held_ = true;
		return false;
	}
	sent();
	return true;
}

void StatePacer::sent()
{
	sentOnce_ = true;
	lastSentMs_ = zt::clock().monotonicMs();
	held_ = false;
}

bool StatePacer::takeHeld()
{
	bool held = held_;
	held_ = false;
	return held;
}
