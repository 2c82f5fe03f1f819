// The bare peers the bus is measured against: an echo that sends every frame
// back, a pager that answers each frame with the next of a list of pages, a relay that passes frames between its clients and one echo without
// parsing them (the same hops as client, broker, echo peer), and a load
// client that keeps a number of requests in flight. Each runs as a forked
// child; the caller adopts the pids and stops them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// An echo on one end of a socket pair; *clientFd is the other end.
pid_t startBareEcho(int* clientFd);
// A pager on one end of a socket pair, *clientFd the other: it answers
// every whole frame with the next of replies (whole frames, prefix
// included), from the first again after the last, as a server answers the
// requests of a walk through its pages.
pid_t startBarePager(int* clientFd, const std::vector<std::string>& replies);
// A relay listening on socketPath that forwards what its clients send to
// echoFd and hands the echo's replies back in order (the echo answers in
// order, so the relay needs no addresses). Returns once it listens.
pid_t startRelay(const std::string& socketPath, int echoFd);

// The pipes a load client is started, reports and is let go through. The
// parent closes its end of go to start every client at once, reads one
// byte per client from done, then closes its end of leave.
struct LoadPipes {
	int go[2];
	int done[2];
	int leave[2];
};
// A client process on connected socket fd. Once go is closed it keeps
// inFlight copies of frame outstanding until total replies came back, writes
// a byte to done, and leaves once leave is closed (so that its leaving
// disturbs no other client still counting replies).
pid_t startLoadClient(int fd, const std::string& frame, int inFlight, int total, const LoadPipes& pipes);

}  // namespace bench
