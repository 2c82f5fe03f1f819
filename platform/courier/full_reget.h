// FullReget: fetches every object of a remote handler by following the pages
// of its get-all replies, within one time-out for the whole walk.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/courier/handler.h"
#include "platform/courier/runner.h"

namespace zt {

class FullReget {
public:
	// ok is false on an error reply or the time-out; reply is the last reply
	// received (the error, or the last page).
	using Done = std::function<void(bool ok, std::vector<message> items, const message& reply)>;

	// Requests go out through `via` (its replies come back to it).
	FullReget(Handler* via, Path path, uint32_t command, uint32_t timeoutMs, Done done);
	~FullReget();  // a walk still running is abandoned; done is not called
	FullReget(const FullReget&) = delete;
	FullReget& operator=(const FullReget&) = delete;

	void start();
	bool isRunning() const { return running_; }
	// Fields added to every page request (a field mask, a filter...).
	message extra;

private:
	void requestPage(uint32_t from);
	void finish(bool ok, const message& reply);

	Handler* via_;
	Path path_;
	uint32_t command_;
	uint32_t timeoutMs_;
	Done done_;
	std::vector<message> items_;
	bool running_ = false;
	uint32_t generation_ = 0;  // replies of an abandoned walk are ignored
	std::shared_ptr<bool> alive_;
	Timer timer_;
};

}  // namespace zt
