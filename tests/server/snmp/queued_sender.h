// QueuedSender: an SnmpSender for tests whose requests wait in a queue until
// the test delivers them, as real answers arrive later on the bus. What
// answers a request is the subclass's; a request's time-out runs on the
// process clock and answers it with ERR_TIMEOUT.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/runner.h"
#include "server/snmp/snmp_sender.h"

namespace snmptest {

class QueuedSender : public SnmpSender {
public:
	~QueuedSender() override
	{
		for (Asked* a : queue_)
			a->owner = nullptr;
	}

	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override
	{
		requests.push_back(request);
		timeouts.push_back(timeoutMs);
		ref<Asked> asked(new Asked);
		asked->owner = this;
		asked->request = std::move(request);
		asked->reply = std::move(reply);
		asked->timeoutMs = timeoutMs;
		if (timeoutMs && withTimers) {
			Asked* raw = asked.get();
			asked->timeout = std::make_unique<zt::Timer>([this, raw] {
				Reply callback = raw->reply;
				unlink(raw);
				if (callback)
					callback(zt::errorMsg(zt::ERR_TIMEOUT, ""));
			});
			asked->timeout->start(std::chrono::milliseconds(timeoutMs));
		}
		queue_.push_back(asked.get());
		return asked;
	}

	// Answers every request asked so far and every one those answers lead
	// to; false after limit answers (a walk that would not end). A request
	// answer() gives no answer for is lost.
	bool deliverAll(size_t limit = 10000)
	{
		while (!queue_.empty() && limit--) {
			Asked* first = queue_.front();
			Reply callback = first->reply;
			zt::message request = first->request;
			uint32_t timeoutMs = first->timeoutMs;
			unlink(first);
			std::optional<zt::message> reply = answer(request, timeoutMs);
			if (reply && callback)
				callback(*reply);
		}
		return queue_.empty();
	}
	size_t waiting() const { return queue_.size(); }

	std::vector<zt::message> requests;
	std::vector<uint32_t> timeouts;
	bool withTimers = true;

protected:
	// The answer to request; none when it is lost.
	virtual std::optional<zt::message> answer(const zt::message& request, uint32_t timeoutMs) = 0;

private:
	struct Asked : RefObject {
		~Asked() override
		{
			if (owner)
				owner->unlink(this);
		}
		QueuedSender* owner = nullptr;
		zt::message request;
		Reply reply;
		uint32_t timeoutMs = 0;
		std::unique_ptr<zt::Timer> timeout;
	};
	void unlink(Asked* asked)
	{
		queue_.erase(std::remove(queue_.begin(), queue_.end(), asked), queue_.end());
		asked->owner = nullptr;
		asked->reply = nullptr;
		asked->timeout.reset();
	}

	std::vector<Asked*> queue_;
};

}  // namespace snmptest
