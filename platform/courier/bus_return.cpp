#include "platform/courier/bus_return.h"

#include <algorithm>

#include "platform/courier/lstream.h"

namespace zt {

namespace {

// " of 24": which of a program's connections a line is about (talmord has one a service).
std::string whose(const Looper& looper)
{
	return looper.reachedBy().empty() ? "" : " of " + pathText(looper.reachedBy());
}

}  // namespace

BusReturn::BusReturn(Looper& looper) : looper_(looper), retry_([this] { attempt(); }, &looper)
{
	looper_.onBrokerLost = [this] { lost(); };
}

void BusReturn::lost()
{
	logError({},
		"bus: connection" + whose(looper_) + " to courierd ended (" + looper_.lostReason() + "); connecting again");
	pause_ = kFirstPause;
	lastError_.clear();
	if (onChange)
		onChange(false);
	// From the loop, not from inside whatever send or read noticed the loss.
	retry_.start(std::chrono::milliseconds(0));
}

void BusReturn::connectLater()
{
	pause_ = kFirstPause;
	lastError_.clear();
	retry_.start(pause_);
}

void BusReturn::attempt()
{
	std::string error;
	if (looper_.reconnect(&error)) {
		logInfo({}, "bus: connection" + whose(looper_) + " to courierd made again");
		if (onChange)
			onChange(true);
		return;
	}
	if (error != lastError_)
		logWarning({}, "bus: cannot connect" + whose(looper_) + " to courierd yet (" + error + "); trying again");
	lastError_ = error;
	retry_.start(pause_);
	pause_ = std::min(pause_ * 2, kLongestPause);
}

}  // namespace zt
