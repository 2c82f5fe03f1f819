// rsyslogd as a syslog receiver to measure ours against: Debian's rsyslog,
// started by the benchmark with a configuration, work directory and pid file
// of its own, listening with imudp on a free loopback high port. Never the
// machine's own daemon, whose configuration and port it leaves alone.
//
// Its rules mirror the listener's: one filter per pattern, in order, each a
// POSIX extended regex searched through the raw datagram (`:rawmsg,
// ereregex`), then one rule that takes every message. Each action writes a
// single byte through omfile's buffered writer (one file for the filters, one
// for the last rule): that is about the least an rsyslog action costs, as
// ours at that point only builds the forward request it hands on, and the
// byte counts tell how many messages went through the whole rule set.
//
// rsyslogd queues what imudp reads (thousands of messages, in memory) and
// works through the queue on a thread of its own, long after a flood has
// ended. caughtUp() tells when it is through: a marker sent after the flood,
// found by the first filter, comes out of the queue after all that was
// queued before it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/child_process.h"

class RsyslogReference {
public:
	RsyslogReference() = default;
	RsyslogReference(const RsyslogReference&) = delete;
	RsyslogReference& operator=(const RsyslogReference&) = delete;
	// Stops rsyslogd and removes its directory.
	~RsyslogReference();

	// Starts rsyslogd with these patterns and waits until a message has gone
	// through the rules and firstMatch (a text the first pattern finds) has
	// matched. False, with error() saying why, when rsyslogd is missing or did
	// not come up with every rule in place.
	bool start(const std::vector<std::string>& patterns, const std::string& firstMatch);

	bool running() const { return pid_ > 0 && error_.empty(); }
	const std::string& error() const { return error_; }
	uint16_t port() const { return port_; }
	// Messages that went through the whole rule set so far, markers and the
	// start's probes (all found by the first filter) left out.
	size_t handled() const;
	// After a flood: whether all that rsyslogd had queued went through. Sends
	// the marker the first time, and again while it does not come out (the
	// socket may have been full); true once one did.
	bool caughtUp();
	// CPU seconds of all of rsyslogd's threads so far.
	double cpuSeconds() const;

private:
	bool fail(const std::string& why);
	bool writeConfig(const std::vector<std::string>& patterns) const;
	bool waitReady();

	size_t matched() const;
	void sendMarker();

	std::string dir_;
	std::string error_;
	std::string marker_;
	pid_t pid_ = -1;
	uint16_t port_ = 0;
	int sender_ = -1;
	bool markerOut_ = false;  // sent since the last catch-up
	size_t matchedBeforeMarker_ = 0;
	std::chrono::steady_clock::time_point markerSentAt_;
	bench::FolderSweeper sweeper_;  // removes dir_ if the benchmark is cut short
};
