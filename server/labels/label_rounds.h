// LabelRounds: when the refreshing labels of a store run their next round,
// behind one timer for each refresh interval rather than one per label. A
// label's next round is due its interval after its last ended, so the labels
// of one interval fall due in the order they were armed: each interval keeps
// them in a queue, its timer armed for the first. A round also takes the
// labels due within a hundredth of the interval, so that ten thousand labels
// of one interval wake the loop a few times a second instead of a thousand.
// A round that waits for answers holds its evaluations' state until they
// come: the default device label of a device that answers no SNMP some
// 14 KB until its reads time out. So at most kRoundsRunning rounds run at
// once; the others wait their turn in the order they fell due, and a store
// of thousands of drawn devices started at once holds a bounded burst.
// Main thread only; it knows nothing of what a round evaluates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

class LabelRounds {
	struct Queue;

public:
	// A label's place in the rounds: roundDue() runs once for each arming
	// (or startSoon()), when a round may run; the round runs until the member
	// calls ended(), arms its next round, stops or goes. Destroying it (or
	// stop()) takes it out of its queue.
	class Member {
	public:
		Member() = default;
		Member(const Member&) = delete;
		Member& operator=(const Member&) = delete;
		virtual ~Member() { stop(); }

		void stop();
		// Armed, or due and waiting to run (not while its round runs).
		bool armed() const;

	protected:
		virtual void roundDue() = 0;
		// The round fell due while kRoundsRunning others ran: it waits.
		virtual void roundQueued() {}

	private:
		friend class LabelRounds;
		Queue* queue_ = nullptr;  // while armed, waiting to run or running
		Member* prev_ = nullptr;
		Member* next_ = nullptr;
		uint64_t dueMs_ = 0;  // monotonic
	};

	// Rounds that may run at once. A silent device's first round asks its
	// reads all together, a few of them, and they wait their turn behind the
	// server's few hundred SNMP requests out at once (snmp_sender.h): this
	// many rounds keep those requests all out, and more would only wait
	// there, each holding its evaluations' state, without a label shown any
	// sooner. About 2 MB of waiting evaluations at most.
	static constexpr size_t kRoundsRunning = 128;

	LabelRounds();
	~LabelRounds();
	LabelRounds(const LabelRounds&) = delete;
	LabelRounds& operator=(const LabelRounds&) = delete;

	// member's next round, intervalMs (not 0) from now; an earlier arming is
	// replaced.
	void arm(Member& member, uint32_t intervalMs);
	// member's round at the loop's next turn, or once one of those running
	// ends: new labels begin their first rounds there, in the order they
	// came, behind one timer for all of them.
	void startSoon(Member& member);
	// member's round is over: the next waiting one runs at the loop's next
	// turn (not inside the answer that ended this one).
	void ended(Member& member);

	// Members armed, and timers the queues hold armed (for tests).
	size_t armedMembers() const;
	size_t armedTimers() const;
	// Rounds running, and waiting for one of them to end (for tests).
	size_t roundsRunning() const;
	size_t roundsWaiting() const;
	// Rounds begun by every LabelRounds of the process so far: a client that
	// checks that nothing more happens over some rounds counts them here, as
	// a busy machine runs them late but runs them.
	static uint64_t roundsBegun();

private:
	// Runs the rounds due, then arms the timer for the next (or lets the
	// queue go when none is left).
	void fire(Queue& queue);
	// Runs member's round if one may run now, else queues it.
	void run(Member& member);
	void runWaiting();
	void runStarting();
	// Appends member to queue, which keeps the order.
	static void append(Queue& queue, Member& member);
	// The member leaves its queue; an interval's queue that empties goes
	// unless it is firing.
	void unlink(Member& member);
	// The member stops or ends: it leaves its queue, and a round that ran
	// lets a waiting one run.
	void leave(Member& member);
	std::map<uint32_t, std::unique_ptr<Queue>> queues_;  // by interval, ms
	std::unique_ptr<Queue> waiting_;                     // rounds due that wait to run
	std::unique_ptr<Queue> starting_;                    // rounds to start at the next turn
	std::unique_ptr<Queue> running_;                     // rounds that run, until they end
	uint64_t startings_ = 0;  // the startSoon() calls so far: a member's turn among them is its dueMs_
};
