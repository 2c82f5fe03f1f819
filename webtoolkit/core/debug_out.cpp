#include "webtoolkit/core/debug_out.h"

#include <atomic>
#include <mutex>

namespace ovk {

namespace {

std::atomic<DebugStream*> gStream{nullptr};
std::atomic<bool> gEnabled{true};
std::atomic<bool> gSwitch{true};
std::mutex gLineMutex;

} // namespace

void setDebugStream(DebugStream* stream)
{
	std::lock_guard<std::mutex> lock(gLineMutex);
	gStream = stream;
}

void setDebugSwitches(bool enabled, bool on)
{
	gEnabled = enabled;
	gSwitch = on;
}

bool debugIsOn()
{
	return gEnabled && gSwitch && gStream.load() != nullptr;
}

void writeDebugLine(const std::string& line)
{
	std::lock_guard<std::mutex> lock(gLineMutex);
	if (DebugStream* stream = gStream.load())
		stream->writeLine(line);
}

} // namespace ovk
