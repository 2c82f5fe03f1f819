// Debug lines of the toolkit. They go to the host's debug stream, which the
// host supplies through setDebugStream; with no stream, or with either switch
// off, nothing is written and no lock is taken.
#pragma once

#include <sstream>
#include <string>

namespace ovk {

// What the host web server gives as its debug stream.
class DebugStream {
public:
	virtual ~DebugStream() = default;
	virtual void writeLine(const std::string& line) = 0;
};

// The stream stays the caller's; null writes nowhere (the default).
void setDebugStream(DebugStream* stream);
// The host's two switches: both must be on for a line to be written.
void setDebugSwitches(bool enabled, bool on);
bool debugIsOn();
void writeDebugLine(const std::string& line);

// One whole line from its pieces, written under one lock so that lines of
// two threads never mix.
template <class... Pieces> void debugOut(const Pieces&... pieces)
{
	if (!debugIsOn())
		return;
	std::ostringstream line;
	(line << ... << pieces);
	writeDebugLine(line.str());
}

} // namespace ovk
