// The process's log: lines with a level and topic numbers. Each line goes,
// whole and escaped, to the process's log sink (stdout unless set
// otherwise), which writes it with a UTC time stamp and its level, so lines
// from several threads never mix and no line holds a control character.
// That sink drops debug lines unless the debug level is on (WARDEX_DEBUG=1
// in the environment). zt::lstream writes such lines as a std::ostream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Debug: developer tracing, off by default. Info: what an operator follows.
// Warning: something failed and was worked around. Error: something failed.
enum class LogLevel { Debug, Info, Warning, Error };

// The level as the log writes it: "DEBUG", "INFO", "WARN", "ERROR".
const char* logLevelName(LogLevel level);

// Whether the log files get debug lines: WARDEX_DEBUG=1 in the environment
// when first asked, or the last setLogDebug.
bool logDebugEnabled();
void setLogDebug(bool on);

// Receives every completed line (without its newline) with its level and the
// topics of its stream, debug lines too: dropping them is the sink's choice.
using LogSink = std::function<void(LogLevel level, const std::vector<uint32_t>& topics, const std::string& line)>;

// Replaces the process's sink; an empty function restores the default
// (logSinkTo(stdout)). The sink runs under the sink lock: it must not log itself.
void setLogSink(LogSink sink);
// A sink writing each line stamped (stampedLogLine) to stream in one write,
// flushed at once (logs of daemons are read live); debug lines only while
// logDebugEnabled(). A stream into a file is kept within logFileLimit()
// (log_rotation.h).
LogSink logSinkTo(std::FILE* stream);
// The line as a log file holds it: the wall time of the process's clock in
// UTC with milliseconds, the level, the program's name (setLogProgram) and
// the text: "2026-12-14T17:30:01.123Z INFO  wardex: Wardex started".
std::string stampedLogLine(LogLevel level, const std::string& line);
// The name every stamped line of the process carries before its text, so
// that lines read the same whichever program wrote them; set once by each
// program's main. Empty (the default): no name.
void setLogProgram(const std::string& name);

// Emits one line through the process's sink, escaped (escapeLogText): a name
// holding a line break stays on its line instead of forging another.
void logLine(LogLevel level, const std::vector<uint32_t>& topics, const std::string& line);
inline void logDebug(const std::vector<uint32_t>& topics, const std::string& line)
{
	logLine(LogLevel::Debug, topics, line);
}
inline void logInfo(const std::vector<uint32_t>& topics, const std::string& line)
{
	logLine(LogLevel::Info, topics, line);
}
inline void logWarning(const std::vector<uint32_t>& topics, const std::string& line)
{
	logLine(LogLevel::Warning, topics, line);
}
inline void logError(const std::vector<uint32_t>& topics, const std::string& line)
{
	logLine(LogLevel::Error, topics, line);
}

// text with its control bytes written out: "\n", "\r" and "\t" as those two
// characters, any other byte below 0x20 and 0x7f as "\xNN", a byte that is
// not part of well-formed UTF-8 as "\xNN" too, and the characters that
// readers take for line ends (C1 controls such as NEL, U+2028, U+2029) as
// "\uNNNN"; everything else, UTF-8 included, as it is. For lines that reach a log by another way than
// logLine, and for text put into a stream, where '\n' ends the line.
std::string escapeLogText(std::string_view text);
// The same, appended to out.
void appendLogEscaped(std::string& out, std::string_view text);
// text without the line breaks that end it: a line a library or a peer
// ended with "\n" or "\r\n", for logLine (which would write them out).
std::string_view withoutLineEnd(std::string_view text);

class LogBuffer : public std::streambuf {
public:
	LogBuffer(LogLevel level, std::vector<uint32_t> topics) : level_(level), topics_(std::move(topics)) {}
	~LogBuffer() override;

	const std::vector<uint32_t>& topics() const { return topics_; }

protected:
	int_type overflow(int_type c) override;
	std::streamsize xsputn(const char* s, std::streamsize n) override;
	int sync() override;  // a flush ends the line so far

private:
	void emit();

	LogLevel level_;
	std::vector<uint32_t> topics_;
	std::string line_;
};

// Every line of a stream has the stream's level. One stream is used by one
// thread at a time; give each thread its own.
class lstream : public std::ostream {
public:
	lstream(LogLevel level, std::initializer_list<uint32_t> topics) : lstream(level, std::vector<uint32_t>(topics)) {}
	lstream(LogLevel level, std::vector<uint32_t> topics);
	~lstream() override;

	const std::vector<uint32_t>& topics() const { return buffer_.topics(); }

private:
	LogBuffer buffer_;
};

// For tests: while alive, lines go here instead of to the sink in force before.
class LogCapture {
public:
	LogCapture();
	~LogCapture();
	LogCapture(const LogCapture&) = delete;
	LogCapture& operator=(const LogCapture&) = delete;

	// Every line captured so far, those whose stream had the topic, or those
	// of the level.
	std::vector<std::string> lines() const;
	std::vector<std::string> lines(uint32_t topic) const;
	std::vector<std::string> lines(LogLevel level) const;
	// Every line captured so far, each ended by '\n'.
	std::string text() const;
	// Whether some captured line contains text.
	bool contains(const std::string& text) const;
	void clear();

private:
	struct Entry {
		LogLevel level;
		std::vector<uint32_t> topics;
		std::string line;
	};
	mutable std::mutex mutex_;
	std::vector<Entry> entries_;
	LogSink previous_;
};

}  // namespace zt
