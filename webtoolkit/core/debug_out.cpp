/*
 * Keeps the host's debug stream in one atomic pointer: asking whether debugging is on takes no
 * lock, while setting the stream and writing a line share a mutex.
 */
#include "webtoolkit/core/debug_out.h"

#include <atomic>
#include <mutex>

namespace ovk {

namespace {

std::atomic<DebugStream*> gStream{nullptr};
std::mutex gLineMutex;

}  // namespace

void setDebugStream(DebugStream* stream)
{
	std::lock_guard<std::mutex> lock(gLineMutex);
	gStream = stream;
}

bool debugIsOn()
{
	DebugStream* stream = gStream.load();
	return stream && stream->isOn();
}

void writeDebugLine(const std::string& line)
{
	// Also keeps setDebugStream from returning while a line is still going to the old stream.
	std::lock_guard<std::mutex> lock(gLineMutex);
	// Loaded again, since the stream may have been cleared after debugIsOn() answered.
	if (DebugStream* stream = gStream.load())
		stream->writeLine(line);
}

}  // namespace ovk
