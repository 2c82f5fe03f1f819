/*
 * Collects a paged listing into items_: the handler of each page's reply asks for the next page,
 * until a page comes without OBJ_CONTINUE, an error arrives or timer_ fires. Each of these ends
 * goes through finish(), which hands the outcome to done_ at most once per start().
 */
#include "platform/courier/full_reget.h"

#include "platform/courier/looper.h"

namespace zt {

FullReget::FullReget(Handler* via, Path path, uint32_t command, uint32_t timeoutMs, Done done)
	: via_(via),
	  path_(std::move(path)),
	  command_(command),
	  timeoutMs_(timeoutMs),
	  done_(std::move(done)),
	  alive_(std::make_shared<bool>(true)),
	  timer_({}, via && via->looper() ? static_cast<ThinRunner*>(via->looper()) : nullptr)
{
	timer_.setCallback([this] { finish(false, errorMsg(ERR_TIMEOUT, "time-out")); });
}

FullReget::~FullReget() { *alive_ = false; }

void FullReget::start()
{
	// Replies still in flight from an earlier start() carry the old number, so they cannot mix
	// their items into this walk.
	generation_++;
	items_.clear();
	running_ = true;
	if (timeoutMs_)
		timer_.start(std::chrono::milliseconds(timeoutMs_));
	requestPage(BADID);
}

void FullReget::requestPage(uint32_t from)
{
	message request = extra;
	request.insert_vector(SYS_TO, path_);
	request.insert(SYS_COMMAND, command_);
	if (from != BADID)
		request.insert(OBJ_CONTINUE, from);
	uint32_t generation = generation_;
	std::weak_ptr<bool> alive = alive_;
	via_->sendMessage(
		request,
		[this, generation, alive](const message& reply) {
			// The expiry test must come first: the other two read members, which are gone once the
			// object is destroyed.
			if (alive.expired() || !running_ || generation != generation_)
				return;
			if (isError(reply)) {
				finish(false, reply);
				return;
			}
			for (const message& item : reply.get<std::vector<message>>(OBJ_ITEMS))
				items_.push_back(item);
			if (reply.has(OBJ_CONTINUE))
				requestPage(reply.get<uint32_t>(OBJ_CONTINUE));
			else
				finish(true, reply);
		},
		timeoutMs_);
}

void FullReget::finish(bool ok, const message& reply)
{
	if (!running_)
		return;
	// The state is settled before done_ runs, so done_ may call start() again and the new walk
	// begins with an empty items_.
	running_ = false;
	timer_.stop();
	std::vector<message> items = std::move(items_);
	items_.clear();
	if (done_)
		done_(ok, std::move(items), reply);
}

}  // namespace zt
