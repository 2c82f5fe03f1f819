// Where a benchmark's looper without a broker sends: every message is framed
// and written to a socket whose other end a reader thread drains, parsing
// each frame as a subscriber would, so that what a send costs is paid in full.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/courier/message.h"

namespace bench {

class DrainedSocket {
public:
	DrainedSocket();
	~DrainedSocket();  // waits until the reader has read everything
	DrainedSocket(const DrainedSocket&) = delete;
	DrainedSocket& operator=(const DrainedSocket&) = delete;

	void write(const zt::message& m);

	size_t messages() const { return messages_; }
	size_t bytes() const { return bytes_; }
	size_t parsed() const { return parsed_; }  // by the reader so far

private:
	void drain();

	int out_ = -1, in_ = -1;
	std::string frame_;
	size_t messages_ = 0;
	size_t bytes_ = 0;
	std::atomic<size_t> parsed_{0};
	std::thread reader_;
};

}  // namespace bench
