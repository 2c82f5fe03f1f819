// LabelRounds: when the refreshing labels of a store run their next round,
// behind one timer for each refresh interval rather than one per label. A
// label's next round is due its interval after its last ended, so the labels
// of one interval fall due in the order they were armed: each interval keeps
// them in a queue, its timer armed for the first. A round also takes the
// labels due within a hundredth of the interval, so that ten thousand labels
// of one interval wake the loop a few times a second instead of a thousand.
// Main thread only; it knows nothing of what a round evaluates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class LabelRounds {
	struct Queue;

public:
	// A label's place in the rounds: roundDue() runs once for each arming.
	// Destroying it (or stop()) takes it out of its queue.
	class Member {
	public:
		Member() = default;
		Member(const Member&) = delete;
		Member& operator=(const Member&) = delete;
		virtual ~Member() { stop(); }

		void stop();
		bool armed() const { return queue_ != nullptr; }

	protected:
		virtual void roundDue() = 0;

	private:
		friend class LabelRounds;
		Queue* queue_ = nullptr;  // while armed
		Member* prev_ = nullptr;
		Member* next_ = nullptr;
		uint64_t dueMs_ = 0;  // monotonic
	};

	LabelRounds();
	~LabelRounds();
	LabelRounds(const LabelRounds&) = delete;
	LabelRounds& operator=(const LabelRounds&) = delete;

	// member's next round, intervalMs (not 0) from now; an earlier arming is
	// replaced.
	void arm(Member& member, uint32_t intervalMs);

	// Members armed, and timers the queues hold armed (for tests).
	size_t armedMembers() const;
	size_t armedTimers() const;

private:
	// Runs the rounds due, then arms the timer for the next (or lets the
	// queue go when none is left).
	void fire(Queue& queue);
	// The member leaves its queue; an empty queue goes unless it is firing.
	void unlink(Member& member);
	std::map<uint32_t, std::unique_ptr<Queue>> queues_;  // by interval, ms
};
