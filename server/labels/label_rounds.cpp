// The queues of label rounds, one per refresh interval.
#include "server/labels/label_rounds.h"

#include "platform/bedrock/check.h"
#include "platform/courier/clock.h"
#include "platform/courier/runner.h"

namespace {

uint64_t gLabelRoundsBegun = 0;  // main thread only, as every LabelRounds

}  // namespace

// The members of one interval, earliest due first: each is armed the same
// interval after its arming, so appending keeps the order.
struct LabelRounds::Queue {
	Queue(LabelRounds* owner, uint32_t intervalMs) : owner(owner), intervalMs(intervalMs) {}

	LabelRounds* const owner;
	const uint32_t intervalMs;
	Member* first = nullptr;
	Member* last = nullptr;
	size_t members = 0;
	bool firing = false;
	zt::Timer timer;
};

void LabelRounds::Member::stop()
{
	if (queue_)
		queue_->owner->leave(*this);
}

bool LabelRounds::Member::armed() const { return queue_ && queue_ != queue_->owner->running_.get(); }

LabelRounds::LabelRounds()
	: waiting_(std::make_unique<Queue>(this, 0)),
	  starting_(std::make_unique<Queue>(this, 0)),
	  running_(std::make_unique<Queue>(this, 0))
{
	waiting_->timer.setCallback([this] { runWaiting(); });
	starting_->timer.setCallback([this] { runStarting(); });
}

LabelRounds::~LabelRounds()
{
	// Members that outlive the rounds are left unarmed.
	auto release = [](Queue& queue) {
		for (Member* m = queue.first; m; m = m->next_)
			m->queue_ = nullptr;
	};
	for (auto& [interval, queue] : queues_)
		release(*queue);
	for (Queue* queue : {waiting_.get(), starting_.get(), running_.get()})
		release(*queue);
}

void LabelRounds::arm(Member& member, uint32_t intervalMs)
{
	WDX_ASSERT(intervalMs != 0);
	// Arming the next round ends the one running.
	member.stop();
	std::unique_ptr<Queue>& slot = queues_[intervalMs];
	if (!slot) {
		slot = std::make_unique<Queue>(this, intervalMs);
		Queue* queue = slot.get();
		queue->timer.setCallback([this, queue] { fire(*queue); });
	}
	Queue& queue = *slot;
	member.dueMs_ = zt::clock().monotonicMs() + intervalMs;
	WDX_ASSERT(!queue.last || queue.last->dueMs_ <= member.dueMs_);
	append(queue, member);
	if (queue.first == &member && !queue.firing)
		queue.timer.start(std::chrono::milliseconds(intervalMs));
}

void LabelRounds::unlink(Member& member)
{
	Queue& queue = *member.queue_;
	(member.prev_ ? member.prev_->next_ : queue.first) = member.next_;
	(member.next_ ? member.next_->prev_ : queue.last) = member.prev_;
	member.queue_ = nullptr;
	member.prev_ = member.next_ = nullptr;
	queue.members--;
	if (queue.members == 0 && !queue.firing && queue.intervalMs != 0)
		queues_.erase(queue.intervalMs);
}

void LabelRounds::leave(Member& member)
{
	const bool ran = member.queue_ == running_.get();
	unlink(member);
	if (ran && waiting_->first && !waiting_->timer.isActive())
		waiting_->timer.start(std::chrono::milliseconds(0));
}

void LabelRounds::startSoon(Member& member)
{
	member.stop();
	member.dueMs_ = ++startings_;
	append(*starting_, member);
	if (!starting_->timer.isActive())
		starting_->timer.start(std::chrono::milliseconds(0));
}

void LabelRounds::runStarting()
{
	// Those that came while these ran start at the turn after.
	const uint64_t upTo = startings_;
	while (starting_->first && starting_->first->dueMs_ <= upTo) {
		Member& next = *starting_->first;
		unlink(next);
		run(next);
	}
	if (starting_->first && !starting_->timer.isActive())
		starting_->timer.start(std::chrono::milliseconds(0));
}

void LabelRounds::append(Queue& queue, Member& member)
{
	member.queue_ = &queue;
	member.prev_ = queue.last;
	member.next_ = nullptr;
	(queue.last ? queue.last->next_ : queue.first) = &member;
	queue.last = &member;
	queue.members++;
}

void LabelRounds::run(Member& member)
{
	if (running_->members >= kRoundsRunning) {
		append(*waiting_, member);
		member.roundQueued();
		return;
	}
	append(*running_, member);
	gLabelRoundsBegun++;
	member.roundDue();
}

void LabelRounds::ended(Member& member)
{
	if (member.queue_ == running_.get())
		leave(member);
}

void LabelRounds::runWaiting()
{
	while (waiting_->first && running_->members < kRoundsRunning) {
		Member& next = *waiting_->first;
		unlink(next);
		run(next);
	}
}

void LabelRounds::fire(Queue& queue)
{
	const uint64_t now = zt::clock().monotonicMs();
	// Those due a little later run now too: a round of thousands of labels
	// wakes the loop once instead of once a label.
	const uint64_t takeUntil = now + queue.intervalMs / 100;
	queue.firing = true;
	// A round may stop or arm any member, this queue's too: the first is
	// read afresh each time, and one armed again goes behind takeUntil.
	while (queue.first && queue.first->dueMs_ <= takeUntil) {
		Member& due = *queue.first;
		unlink(due);
		run(due);
	}
	queue.firing = false;
	if (!queue.first) {
		queues_.erase(queue.intervalMs);  // destroys the timer that runs this: it allows that
		return;
	}
	const uint64_t next = queue.first->dueMs_;
	queue.timer.start(std::chrono::milliseconds(next > now ? next - now : 0));
}

size_t LabelRounds::armedMembers() const
{
	size_t count = 0;
	for (const auto& [interval, queue] : queues_)
		count += queue->members;
	return count;
}

size_t LabelRounds::armedTimers() const
{
	size_t count = 0;
	for (const auto& [interval, queue] : queues_)
		count += queue->timer.isActive() ? 1 : 0;
	return count;
}

size_t LabelRounds::roundsRunning() const { return running_->members; }

size_t LabelRounds::roundsWaiting() const { return waiting_->members; }

uint64_t LabelRounds::roundsBegun() { return gLabelRoundsBegun; }
