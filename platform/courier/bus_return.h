// BusReturn: keeps a program on the bus. When its looper's broker connection
// ends (the broker stopped, or dropped it), it logs why and connects again
// with the same numbers: at once, then after pauses that grow to a few
// seconds, until a broker takes it. The program's own state stays as it was;
// its pending requests end with an error and its client peers count as
// departed (see Looper::onBrokerLost). A program that goes on without a
// broker at its start has it keep trying the same way (connectLater).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/courier/looper.h"
#include "platform/courier/runner.h"

namespace zt {

class BusReturn {
public:
	// Takes over looper's onBrokerLost; lives no longer than the looper.
	explicit BusReturn(Looper& looper);
	BusReturn(const BusReturn&) = delete;
	BusReturn& operator=(const BusReturn&) = delete;

	// Connects as the looper's last connect() asked, which found no broker:
	// tried after the first pause, then as after a loss.
	void connectLater();

	// Told on the looper's thread each time the connection ends (false) and
	// is made again (true), for a program that answers differently meanwhile.
	std::function<void(bool connected)> onChange;

	static constexpr std::chrono::milliseconds kFirstPause{100};
	static constexpr std::chrono::milliseconds kLongestPause{2000};

private:
	void lost();
	void attempt();

	Looper& looper_;
	Timer retry_;
	std::chrono::milliseconds pause_ = kFirstPause;
	std::string lastError_;  // of the last failed attempt: each new reason is logged once
};

}  // namespace zt
