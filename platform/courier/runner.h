// ThinRunner: a process's event loop on epoll. It serves sockets, one-shot
// timers, signals (through a signalfd: nothing runs inside a signal handler)
// and work posted from other threads (through an eventfd), all on the thread
// that calls step(). Everything registered with a runner belongs to that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zt {

class Timer;

class ThinRunner {
public:
	// Socket interest and event bits.
	static constexpr uint32_t Read = 1;
	static constexpr uint32_t Write = 2;
	static constexpr uint32_t Error = 4;  // events only: hang-up or error on the descriptor
	// Interest only: Read and Write are reported once each time they become
	// ready, not at every round while they stay so. The callback must then
	// read until the socket has nothing more (or close it), and a write that
	// would block hears of the room it waits for as a new Write. A socket
	// watched for both this way needs no change of interest in its life.
	static constexpr uint32_t Edge = 8;
	using SocketCallback = std::function<void(int fd, uint32_t events)>;

	ThinRunner();
	virtual ~ThinRunner();
	ThinRunner(const ThinRunner&) = delete;
	ThinRunner& operator=(const ThinRunner&) = delete;

	// Serves one round: waits (when block is true and nothing is due) for the
	// first socket, timer, signal or posted work, then runs what is ready.
	// Returns false once leave() was called.
	bool step(bool block);

	// Watches fd for the interest bits; the callback gets the events that occurred.
	// A descriptor may be removed or changed from inside any callback.
	void addSocket(int fd, uint32_t interest, SocketCallback callback);
	void changeSocket(int fd, uint32_t interest);
	void removeSocket(int fd);
	// Stops watching fd and closes it, in one system call: closing a
	// descriptor drops it from epoll by itself, so no removal goes before.
	// Only for a descriptor of which no duplicate exists (dup, fork): epoll
	// would go on watching the duplicate. Its callback never runs again, even
	// when the number comes back for a new descriptor in the same round.
	void closeSocket(int fd);

	// A one-shot timer owned by the runner: fn runs once, delay from now.
	void addTimer(std::chrono::milliseconds delay, std::function<void()> fn);

	// Delivers signo through the loop. The signal is blocked in the calling
	// thread; block it before starting other threads (blockSignals).
	void addSignal(int signo, std::function<void(int signo)> fn);
	static void blockSignals(std::initializer_list<int> signos);

	// Runs fn on the runner's thread at its next turn; callable from any thread.
	void post(std::function<void()> fn);

	// Runs fn at the end of every turn, after the sockets, posted work and
	// timers and before the next wait: the place to write out what the turn
	// queued in one go. The handle ends it (removeTurnEnd).
	uint64_t addTurnEnd(std::function<void()> fn);
	void removeTurnEnd(uint64_t handle);
	// Whether the runner's thread is inside step() now.
	bool inTurn() const { return turnDepth_ > 0; }

	void leave() { left_ = true; }
	bool hasLeft() const { return left_; }
	bool isRunnerThread() const { return std::this_thread::get_id() == owner_; }
	// Makes the calling thread the runner's owner (a runner built on one thread
	// and run on another).
	void adoptThread() { owner_ = std::this_thread::get_id(); }

	// Timer bookkeeping, used by Timer and ManualClock.
	std::optional<uint64_t> nextTimerDue() const;  // monotonic ms of the earliest armed timer
	void fireDueTimers();                          // runs every timer due by the clock's now
	// How many timers wait to fire: a loop that only serves should hold a steady number.
	size_t armedTimers() const { return timers_.size(); }

private:
	friend class Timer;
	void armTimer(Timer* timer, uint64_t dueMs);
	void disarmTimer(Timer* timer);
	// The armed timers as a binary heap, earliest (due, arming sequence) first;
	// each timer knows its place, so none needs a table entry of its own.
	static bool firesBefore(const Timer* a, const Timer* b);
	void placeTimer(size_t at, Timer* timer);
	void timerUp(size_t at);
	void timerDown(size_t at);
	void takeTimer(size_t at);
	void serveTurn(bool block);
	bool hasPosted();
	void runPosted();
	void readSignal();
	void drainWake();
	void dispatchSocket(uint64_t tag, uint32_t epollEvents);
	bool watch(int fd, uint32_t interest, uint64_t tag, bool known);

	int epollFd_ = -1;
	int wakeFd_ = -1;  // eventfd for post()
	int signalFd_ = -1;
	std::thread::id owner_;
	bool left_ = false;
	// A socket's callback in a slot of the runner's own: a probe opens and
	// closes a socket each, and the slots of closed ones serve the next.
	struct CallbackSlot {
		SocketCallback callback;
		int running = 0;       // calls of it under way (a callback may step the runner)
		bool retired = false;  // its socket went while it ran: freed once it returns
	};
	struct Socket {
		uint32_t interest = 0;
		uint32_t serial = 0;  // tells a re-added descriptor from the one removed before it; 0: not watched
		CallbackSlot* slot = nullptr;
	};
	// The watched descriptor fd, or nullptr.
	Socket* watched(int fd);
	// Stops watching the socket's descriptor in the table, its callback let go.
	void forget(Socket& socket);
	CallbackSlot* takeSlot(SocketCallback callback);
	// Empties the slot (what its callback held goes now) and keeps it for the next socket.
	void freeSlot(CallbackSlot* slot);
	uint32_t socketSerial_ = 0;  // 0 marks the runner's own descriptors
	// By descriptor number: the kernel hands out the lowest free numbers, so
	// the table stays as long as the most descriptors open at once.
	std::vector<Socket> sockets_;
	std::deque<CallbackSlot> slots_;  // never moved: a running callback stays where it is
	std::vector<CallbackSlot*> freeSlots_;
	std::vector<Timer*> timers_;  // the heap
	uint64_t timerSeq_ = 0;
	std::vector<std::unique_ptr<Timer>> ownedTimers_;  // from addTimer, freed after firing
	int firing_ = 0;                                   // depth of fireDueTimers (a callback may advance a manual clock)
	std::map<int, std::function<void(int)>> signals_;
	std::mutex postMutex_;
	std::vector<std::function<void()>> posted_;
	std::vector<std::pair<uint64_t, std::function<void()>>> turnEnds_;  // by handle
	uint64_t lastTurnEnd_ = 0;
	int turnDepth_ = 0;  // a callback may step the runner itself
};

// The process's runner: the first runner constructed, or the one set here.
ThinRunner* getRunner();
void setRunner(ThinRunner* runner);

// One-shot timer. start() replaces any earlier arming; a timer of no delay
// fires at the runner's next turn. The callback may re-arm the timer.
class Timer {
public:
	explicit Timer(std::function<void()> callback = {}, ThinRunner* runner = nullptr);
	~Timer();
	Timer(const Timer&) = delete;
	Timer& operator=(const Timer&) = delete;

	void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }
	void start(std::chrono::milliseconds delay);
	void stop();
	bool isActive() const { return armedOn_ != nullptr; }

private:
	friend class ThinRunner;
	void fire();

	std::function<void()> callback_;
	ThinRunner* runner_;             // nullptr: the process runner at the time of start()
	ThinRunner* armedOn_ = nullptr;  // while armed
	uint64_t dueMs_ = 0;
	uint64_t sequence_ = 0;  // of the arming: timers due together fire in the order they were armed
	size_t place_ = 0;       // in the runner's heap
};

}  // namespace zt
