// AresChannel: one c-ares channel whose sockets and time-outs are served by a
// ThinRunner (the socket state callback and ares_process_fd), so that no
// look-up ever blocks the loop. It owns the channel; the questions asked on
// it and their answers are the caller's.
#pragma once

#include <ares.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/courier/runner.h"
#include "platform/kitbag/allow_list.h"

namespace talmord {

class AresChannel {
public:
	// lookups: c-ares' sources in order, "b" the DNS servers only, "f" the
	// hosts file only. The servers are those of the system's resolver
	// configuration until keepAllowedServers changes them.
	// nullptr with c-ares' text in *error when the channel cannot be made.
	static std::unique_ptr<AresChannel> open(zt::ThinRunner& runner, const char* lookups, std::string* error);
	// Every question still open is answered ARES_EDESTRUCTION first.
	~AresChannel();
	AresChannel(const AresChannel&) = delete;
	AresChannel& operator=(const AresChannel&) = delete;

	ares_channel get() const { return channel_; }

	// Drops the servers outside allowed; the texts of those dropped go to
	// *refused. Returns how many remain.
	size_t keepAllowedServers(const zt::AllowList& allowed, std::vector<std::string>* refused);

	// Arms the time-out for c-ares' next deadline; call after asking a question.
	void settle();

private:
	AresChannel(zt::ThinRunner& runner) : runner_(runner), timer_({}, &runner) {}
	static void onSocketState(void* self, ares_socket_t fd, int readable, int writable);
	void process(ares_socket_t readFd, ares_socket_t writeFd);

	zt::ThinRunner& runner_;
	ares_channel channel_ = nullptr;
	zt::Timer timer_;
	std::vector<ares_socket_t> watched_;  // descriptors registered with the runner
};

}  // namespace talmord
