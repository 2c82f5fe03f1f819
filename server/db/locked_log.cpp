/*
 * Writes log lines under a mutex; each of the two shared logs has its own, so it orders lines
 * within one log, not between them.
 */
#include "server/db/locked_log.h"

#include <iostream>

#include "platform/courier/lstream.h"

void LockedLog::line(const std::string& text)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (stream_)
		*stream_ << zt::escapeLogText(text) << '\n' << std::flush;
}

void LockedLog::setStream(std::ostream* stream)
{
	std::lock_guard<std::mutex> lock(mutex_);
	stream_ = stream;
}

LockedLog& dbLog()
{
	static LockedLog log(&std::cout);
	return log;
}

LockedLog& warningLog()
{
	static LockedLog log(&std::cout);
	return log;
}
