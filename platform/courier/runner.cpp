#include "platform/courier/runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"

namespace zt {

namespace {

std::atomic<ThinRunner*> processRunner{nullptr};

// An epoll registration carries the descriptor in its low half and the
// registration's serial in its high half; serial 0 is the runner's own
// eventfd and signalfd.
uint64_t socketTag(int fd, uint32_t serial) { return uint64_t(serial) << 32 | uint32_t(fd); }

uint32_t epollInterest(uint32_t interest)
{
	return ((interest & ThinRunner::Read) ? EPOLLIN : 0u) | ((interest & ThinRunner::Write) ? EPOLLOUT : 0u) |
		((interest & ThinRunner::Edge) ? uint32_t(EPOLLET) : 0u);
}

void complain(const char* what, int err) { logError({}, "runner: " + sysctlErrorStr(what, err)); }

}  // namespace

ThinRunner* getRunner() { return processRunner.load(std::memory_order_acquire); }

void setRunner(ThinRunner* runner) { processRunner.store(runner, std::memory_order_release); }

ThinRunner::ThinRunner() : owner_(std::this_thread::get_id())
{
	ThinRunner* none = nullptr;
	processRunner.compare_exchange_strong(none, this);
	epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
	if (epollFd_ < 0)
		complain("epoll_create1", errno);
	wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (wakeFd_ < 0)
		complain("eventfd", errno);
	else
		watch(wakeFd_, Read, socketTag(wakeFd_, 0), false);
}

ThinRunner::~ThinRunner()
{
	ThinRunner* self = this;
	processRunner.compare_exchange_strong(self, nullptr);
	// Timers outliving their runner must not reach back into it.
	for (Timer* timer : timers_)
		timer->armedOn_ = nullptr;
	timers_.clear();
	ownedTimers_.clear();
	for (int fd : {signalFd_, wakeFd_, epollFd_})
		if (fd >= 0)
			::close(fd);
}

bool ThinRunner::watch(int fd, uint32_t interest, uint64_t tag, bool known)
{
	epoll_event ev{};
	ev.events = epollInterest(interest);
	ev.data.u64 = tag;
	if (::epoll_ctl(epollFd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) == 0)
		return true;
	// Our table and the kernel's can disagree when a descriptor was closed
	// (the kernel drops it) and its number came back for a new one.
	if (known && errno == ENOENT)
		return ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) == 0;
	if (!known && errno == EEXIST)
		return ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev) == 0;
	return false;
}

ThinRunner::Socket* ThinRunner::watched(int fd)
{
	if (fd < 0 || size_t(fd) >= sockets_.size() || sockets_[size_t(fd)].serial == 0)
		return nullptr;
	return &sockets_[size_t(fd)];
}

ThinRunner::CallbackSlot* ThinRunner::takeSlot(SocketCallback callback)
{
	CallbackSlot* slot;
	if (freeSlots_.empty()) {
		slot = &slots_.emplace_back();
	} else {
		slot = freeSlots_.back();
		freeSlots_.pop_back();
	}
	slot->callback = std::move(callback);
	return slot;
}

void ThinRunner::freeSlot(CallbackSlot* slot)
{
	slot->callback = nullptr;
	slot->retired = false;
	freeSlots_.push_back(slot);
}

void ThinRunner::forget(Socket& socket)
{
	if (CallbackSlot* slot = socket.slot) {
		// A callback that removed its own socket is still running: its slot
		// empties once it returns.
		if (slot->running)
			slot->retired = true;
		else
			freeSlot(slot);
	}
	socket = Socket{};
}

void ThinRunner::addSocket(int fd, uint32_t interest, SocketCallback callback)
{
	if (fd < 0) {
		complain("epoll_ctl add", EBADF);
		return;
	}
	Socket* known = watched(fd);
	if (++socketSerial_ == 0)
		socketSerial_ = 1;
	if (!watch(fd, interest, socketTag(fd, socketSerial_), known != nullptr)) {
		complain("epoll_ctl add", errno);
		if (known)
			forget(*known);
		return;
	}
	if (known)
		forget(*known);
	if (size_t(fd) >= sockets_.size())
		sockets_.resize(size_t(fd) + 1);
	sockets_[size_t(fd)] = Socket{interest, socketSerial_, takeSlot(std::move(callback))};
}

void ThinRunner::changeSocket(int fd, uint32_t interest)
{
	Socket* socket = watched(fd);
	if (!socket || socket->interest == interest)
		return;
	if (!watch(fd, interest, socketTag(fd, socket->serial), true)) {
		complain("epoll_ctl mod", errno);
		return;
	}
	socket->interest = interest;
}

void ThinRunner::removeSocket(int fd)
{
	Socket* socket = watched(fd);
	if (!socket)
		return;
	// Fails harmlessly when the descriptor was closed first.
	::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
	forget(*socket);
}

void ThinRunner::closeSocket(int fd)
{
	if (Socket* socket = watched(fd))
		forget(*socket);
	::close(fd);
}

void ThinRunner::dispatchSocket(uint64_t tag, uint32_t epollEvents)
{
	int fd = int(uint32_t(tag));
	uint32_t serial = uint32_t(tag >> 32);
	if (serial == 0) {
		if (fd == wakeFd_)
			drainWake();
		else if (fd == signalFd_)
			readSignal();
		return;
	}
	// An earlier callback of this round may have removed or replaced the descriptor.
	Socket* socket = watched(fd);
	if (!socket || socket->serial != serial)
		return;
	uint32_t events = 0;
	if (epollEvents & EPOLLIN)
		events |= Read;
	if (epollEvents & EPOLLOUT)
		events |= Write;
	events &= socket->interest;
	if (epollEvents & (EPOLLHUP | EPOLLERR))
		events |= Error | Read;
	if (!events)
		return;
	// The callback may remove its own entry (and the table may grow under
	// it): the slot stays where it is, and is freed once the call returns.
	CallbackSlot* slot = socket->slot;
	if (!slot->callback)
		return;
	slot->running++;
	slot->callback(fd, events);
	if (--slot->running == 0 && slot->retired)
		freeSlot(slot);
}

bool ThinRunner::step(bool block)
{
	if (left_)
		return false;
	turnDepth_++;
	serveTurn(block);
	// What a turn's end sends goes at once: no later end of this turn writes it.
	turnDepth_--;
	// By index: a turn's end may add or remove others.
	for (size_t i = 0; i < turnEnds_.size(); i++)
		if (turnEnds_[i].second)
			turnEnds_[i].second();
	std::erase_if(turnEnds_, [](const auto& end) { return !end.second; });
	return !left_;
}

uint64_t ThinRunner::addTurnEnd(std::function<void()> fn)
{
	turnEnds_.emplace_back(++lastTurnEnd_, std::move(fn));
	return lastTurnEnd_;
}

void ThinRunner::removeTurnEnd(uint64_t handle)
{
	// Emptied, not erased: the list may be running now.
	for (auto& [key, fn] : turnEnds_)
		if (key == handle)
			fn = nullptr;
}

void ThinRunner::serveTurn(bool block)
{
	int timeoutMs = -1;
	if (!block || hasPosted()) {
		timeoutMs = 0;
	} else if (std::optional<uint64_t> due = nextTimerDue()) {
		uint64_t now = clock().monotonicMs();
		timeoutMs = *due <= now ? 0 : int(std::min<uint64_t>(*due - now, INT_MAX));
	}
	epoll_event events[256];
	int n = ::epoll_wait(epollFd_, events, 256, timeoutMs);
	if (n < 0) {
		if (errno != EINTR)
			complain("epoll_wait", errno);
		n = 0;
	}
	for (int i = 0; i < n; i++)
		dispatchSocket(events[i].data.u64, events[i].events);
	runPosted();
	fireDueTimers();
}

// --- posted work ---

void ThinRunner::post(std::function<void()> fn)
{
	{
		std::lock_guard<std::mutex> lock(postMutex_);
		posted_.push_back(std::move(fn));
	}
	uint64_t one = 1;
	// EAGAIN means the counter is already non-zero: the runner wakes anyway.
	while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
	}
}

bool ThinRunner::hasPosted()
{
	std::lock_guard<std::mutex> lock(postMutex_);
	return !posted_.empty();
}

void ThinRunner::drainWake()
{
	uint64_t count;
	while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
	}
}

void ThinRunner::runPosted()
{
	std::vector<std::function<void()>> work;
	{
		std::lock_guard<std::mutex> lock(postMutex_);
		work.swap(posted_);
	}
	// Work posted by this work runs at the next turn.
	for (auto& fn : work)
		if (fn)
			fn();
}

// --- signals ---

void ThinRunner::blockSignals(std::initializer_list<int> signos)
{
	sigset_t set;
	sigemptyset(&set);
	for (int s : signos)
		sigaddset(&set, s);
	pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void ThinRunner::addSignal(int signo, std::function<void(int signo)> fn)
{
	blockSignals({signo});
	signals_[signo] = std::move(fn);
	sigset_t set;
	sigemptyset(&set);
	for (const auto& [s, handler] : signals_)
		sigaddset(&set, s);
	int fd = ::signalfd(signalFd_, &set, SFD_NONBLOCK | SFD_CLOEXEC);
	if (fd < 0) {
		complain("signalfd", errno);
		return;
	}
	if (signalFd_ < 0) {
		signalFd_ = fd;
		if (!watch(signalFd_, Read, socketTag(signalFd_, 0), false))
			complain("epoll_ctl signalfd", errno);
	}
}

void ThinRunner::readSignal()
{
	signalfd_siginfo info;
	for (;;) {
		ssize_t got = ::read(signalFd_, &info, sizeof info);
		if (got < 0 && errno == EINTR)
			continue;
		if (got != ssize_t(sizeof info))
			return;
		auto it = signals_.find(int(info.ssi_signo));
		if (it == signals_.end() || !it->second)
			continue;
		std::function<void(int)> fn = it->second;
		fn(int(info.ssi_signo));
	}
}

// --- timers ---

bool ThinRunner::firesBefore(const Timer* a, const Timer* b)
{
	return a->dueMs_ != b->dueMs_ ? a->dueMs_ < b->dueMs_ : a->sequence_ < b->sequence_;
}

void ThinRunner::placeTimer(size_t at, Timer* timer)
{
	timers_[at] = timer;
	timer->place_ = at;
}

void ThinRunner::timerUp(size_t at)
{
	Timer* timer = timers_[at];
	while (at > 0) {
		size_t parent = (at - 1) / 2;
		if (!firesBefore(timer, timers_[parent]))
			break;
		placeTimer(at, timers_[parent]);
		at = parent;
	}
	placeTimer(at, timer);
}

void ThinRunner::timerDown(size_t at)
{
	Timer* timer = timers_[at];
	for (;;) {
		size_t child = 2 * at + 1;
		if (child >= timers_.size())
			break;
		if (child + 1 < timers_.size() && firesBefore(timers_[child + 1], timers_[child]))
			child++;
		if (!firesBefore(timers_[child], timer))
			break;
		placeTimer(at, timers_[child]);
		at = child;
	}
	placeTimer(at, timer);
}

// Takes the timer at place at out of the heap.
void ThinRunner::takeTimer(size_t at)
{
	Timer* last = timers_.back();
	timers_.pop_back();
	if (at == timers_.size())
		return;
	placeTimer(at, last);
	if (at > 0 && firesBefore(last, timers_[(at - 1) / 2]))
		timerUp(at);
	else
		timerDown(at);
}

void ThinRunner::armTimer(Timer* timer, uint64_t dueMs)
{
	timer->dueMs_ = dueMs;
	timer->sequence_ = timerSeq_++;
	timers_.push_back(timer);
	timerUp(timers_.size() - 1);
}

void ThinRunner::disarmTimer(Timer* timer) { takeTimer(timer->place_); }

std::optional<uint64_t> ThinRunner::nextTimerDue() const
{
	if (timers_.empty())
		return std::nullopt;
	return timers_.front()->dueMs_;
}

void ThinRunner::fireDueTimers()
{
	uint64_t now = clock().monotonicMs();
	// Timers armed from here on (a timer of no delay armed in a callback included)
	// wait for the next turn, so a timer re-arming itself cannot starve the loop.
	// Such a timer is due no earlier than every older one still due: once it
	// comes first, nothing older is left to fire.
	uint64_t firstNew = timerSeq_;
	bool fired = false;
	firing_++;
	while (!timers_.empty() && timers_.front()->dueMs_ <= now && timers_.front()->sequence_ < firstNew) {
		Timer* timer = timers_.front();
		takeTimer(0);
		timer->armedOn_ = nullptr;
		fired = true;
		// Callbacks may stop, re-arm or destroy any timer: the heap is read afresh.
		timer->fire();
	}
	firing_--;
	if (fired && firing_ == 0 && !ownedTimers_.empty())
		std::erase_if(ownedTimers_, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
}

void ThinRunner::addTimer(std::chrono::milliseconds delay, std::function<void()> fn)
{
	auto timer = std::make_unique<Timer>(std::move(fn), this);
	timer->start(delay);
	ownedTimers_.push_back(std::move(timer));
}

Timer::Timer(std::function<void()> callback, ThinRunner* runner) : callback_(std::move(callback)), runner_(runner) {}

Timer::~Timer() { stop(); }

void Timer::start(std::chrono::milliseconds delay)
{
	stop();
	ThinRunner* runner = runner_ ? runner_ : getRunner();
	if (!runner) {
		logError({}, "runner: a timer was started with no runner in the process");
		return;
	}
	runner->armTimer(this, clock().monotonicMs() + uint64_t(std::max<int64_t>(delay.count(), 0)));
	armedOn_ = runner;
}

void Timer::stop()
{
	if (!armedOn_)
		return;
	armedOn_->disarmTimer(this);
	armedOn_ = nullptr;
}

void Timer::fire()
{
	if (!callback_)
		return;
	// A copy, so that the callback may destroy or reset this timer.
	std::function<void()> callback = callback_;
	callback();
}

}  // namespace zt
