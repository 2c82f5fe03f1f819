// zt::lstream: a log stream tagged with topic numbers. Each completed line
// goes, whole and escaped, to the process's log sink (stdout unless set
// otherwise), so lines from streams on several threads never mix and no
// line holds a control character. Not a logging framework:
// no levels, no formatting beyond what std::ostream gives.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Receives every completed line (without its newline) with the topics of its stream.
using LogSink = std::function<void(const std::vector<uint32_t>& topics, const std::string& line)>;

// Replaces the process's sink; an empty function restores the default (stdout).
// The sink runs under the sink lock: it must not log itself.
void setLogSink(LogSink sink);

// Emits one line through the process's sink, escaped (escapeLogText): a name
// holding a line break stays on its line instead of forging another.
void logLine(const std::vector<uint32_t>& topics, const std::string& line);

// text with its control bytes written out: "\n", "\r" and "\t" as those two
// characters, any other byte below 0x20 and 0x7f as "\xNN"; everything else,
// UTF-8 included, as it is. For lines that reach a log by another way than
// logLine, and for text put into a stream, where '\n' ends the line.
std::string escapeLogText(std::string_view text);
// The same, appended to out.
void appendLogEscaped(std::string& out, std::string_view text);

class LogBuffer : public std::streambuf {
public:
	explicit LogBuffer(std::vector<uint32_t> topics) : topics_(std::move(topics)) {}
	~LogBuffer() override;

	const std::vector<uint32_t>& topics() const { return topics_; }

protected:
	int_type overflow(int_type c) override;
	std::streamsize xsputn(const char* s, std::streamsize n) override;
	int sync() override;  // a flush ends the line so far

private:
	void emit();

	std::vector<uint32_t> topics_;
	std::string line_;
};

// One stream is used by one thread at a time; give each thread its own.
class lstream : public std::ostream {
public:
	explicit lstream(std::initializer_list<uint32_t> topics) : lstream(std::vector<uint32_t>(topics)) {}
	explicit lstream(std::vector<uint32_t> topics);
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

	// Every line captured so far, or those whose stream had the topic.
	std::vector<std::string> lines() const;
	std::vector<std::string> lines(uint32_t topic) const;
	// Every line captured so far, each ended by '\n'.
	std::string text() const;
	// Whether some captured line contains text.
	bool contains(const std::string& text) const;
	void clear();

private:
	struct Entry {
		std::vector<uint32_t> topics;
		std::string line;
	};
	mutable std::mutex mutex_;
	std::vector<Entry> entries_;
	LogSink previous_;
};

}  // namespace zt
