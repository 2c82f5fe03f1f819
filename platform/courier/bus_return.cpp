#include "platform/courier/bus_return.h"

#include <algorithm>

#include "platform/courier/lstream.h"

namespace zt {

BusReturn::BusReturn(Looper& looper) : looper_(looper), retry_([this] { attempt(); }, &looper)
{
	looper_.onBrokerLost = [this] { lost(); };
}

void BusReturn::lost()
{
	logError({}, "bus: connection to courierd ended (" + looper_.lostReason() + "); connecting again");
	pause_ = kFirstPause;
	lastError_.clear();
	// From the loop, not from inside whatever send or read noticed the loss.
	retry_.start(std::chrono::milliseconds(0));
}

void BusReturn::attempt()
{
	std::string error;
	if (looper_.reconnect(&error)) {
		logInfo({}, "bus: connected to courierd again");
		return;
	}
	if (error != lastError_)
		logWarning({}, "bus: cannot connect to courierd yet (" + error + "); trying again");
	lastError_ = error;
	retry_.start(pause_);
	pause_ = std::min(pause_ * 2, kLongestPause);
}

}  // namespace zt
