// Debug lines of the toolkit. They go to the host's debug stream, which the
// host supplies through setDebugStream; with no stream, or with the stream
// switched off, nothing is written and no lock is taken.
#pragma once

#include <sstream>
#include <string>

namespace ovk {

// What the host web server gives as its debug stream. The host owns the
// switches that turn it on and off, and the toolkit asks for them at each
// line, so a switch thrown at run time holds from the next line on.
class DebugStream {
public:
	virtual ~DebugStream() = default;
	virtual bool isOn() const { return true; }
	virtual void writeLine(const std::string& line) = 0;
};

// The stream stays the caller's and outlives its setting; null writes
// nowhere (the default).
void setDebugStream(DebugStream* stream);
bool debugIsOn();
void writeDebugLine(const std::string& line);

// One whole line from its pieces, written under one lock so that lines of
// two threads never mix.
template <class... Pieces>
void debugOut(const Pieces&... pieces)
{
	if (!debugIsOn())
		return;
	std::ostringstream line;
	(line << ... << pieces);
	writeDebugLine(line.str());
}

}  // namespace ovk
