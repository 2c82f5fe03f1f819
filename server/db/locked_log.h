// LockedLog: a log stream guarded by a mutex, for the lines that the database
// worker threads and the main thread write at the same time. Each line is
// written whole under the lock; no stream set means the log is switched off.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

class LockedLog {
public:
	explicit LockedLog(std::ostream* stream) : stream_(stream) {}

	// Writes text, escaped as every log line is (zt::escapeLogText), and a
	// newline as one piece.
	void line(const std::string& text);
	// nullptr switches the log off. Tests point it at a string stream.
	void setStream(std::ostream* stream);

private:
	std::mutex mutex_;
	std::ostream* stream_;
};

// The debug log of the database layer (standard output by default).
LockedLog& dbLog();
// Where the queue warning goes (standard output by default).
LockedLog& warningLog();
