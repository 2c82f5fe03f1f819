// The event loop on real descriptors: sockets, posted work, signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/courier/runner.h"

namespace {

using zt::ThinRunner;

struct SocketPair {
	int fd[2] = {-1, -1};
	SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd), 0); }
	~SocketPair()
	{
		for (int f : fd)
			if (f >= 0)
				::close(f);
	}
	void closeEnd(int i)
	{
		::close(fd[i]);
		fd[i] = -1;
	}
};

// A socket callback that notes name in calls and takes one byte off the descriptor.
ThinRunner::SocketCallback noting(std::vector<std::string>& calls, const std::string& name)
{
	return [&calls, name](int fd, uint32_t) {
		calls.push_back(name);
		char c;
		(void)::read(fd, &c, 1);
	};
}

// Runs non-blocking steps until done() or a generous number of rounds passed.
template <typename Done>
bool stepUntil(ThinRunner& runner, Done done)
{
	for (int i = 0; i < 1000 && !done(); i++)
		runner.step(false);
	return done();
}

TEST(Runner, ReadInterestDeliversData)
{
	ThinRunner runner;
	SocketPair sp;
	std::string got;
	runner.addSocket(sp.fd[0], ThinRunner::Read, [&](int fd, uint32_t events) {
		EXPECT_TRUE(events & ThinRunner::Read);
		char buf[64];
		ssize_t n = ::read(fd, buf, sizeof buf);
		if (n > 0)
			got.append(buf, size_t(n));
	});
	runner.step(false);
	EXPECT_EQ(got, "");
	ASSERT_EQ(::write(sp.fd[1], "ping", 4), 4);
	EXPECT_TRUE(runner.step(true));
	EXPECT_EQ(got, "ping");
	runner.removeSocket(sp.fd[0]);
}

TEST(Runner, WriteInterestFollowsChanges)
{
	ThinRunner runner;
	SocketPair sp;
	int writable = 0;
	runner.addSocket(sp.fd[0], ThinRunner::Read, [&](int, uint32_t events) {
		if (events & ThinRunner::Write)
			writable++;
	});
	runner.step(false);
	EXPECT_EQ(writable, 0) << "reported without write interest";
	runner.changeSocket(sp.fd[0], ThinRunner::Read | ThinRunner::Write);
	runner.step(false);
	EXPECT_EQ(writable, 1);
	runner.changeSocket(sp.fd[0], ThinRunner::Read);
	runner.step(false);
	EXPECT_EQ(writable, 1);
	runner.removeSocket(sp.fd[0]);
}

// Watched by edge, unread data is reported once, and again only when more
// arrives; a socket with room reports Write once, not at every round.
TEST(Runner, EdgeInterestReportsEachChangeOnce)
{
	ThinRunner runner;
	SocketPair sp;
	int reads = 0, writes = 0;
	runner.addSocket(sp.fd[0], ThinRunner::Read | ThinRunner::Write | ThinRunner::Edge, [&](int, uint32_t events) {
		reads += (events & ThinRunner::Read) != 0;
		writes += (events & ThinRunner::Write) != 0;
	});
	for (int i = 0; i < 3; i++)
		runner.step(false);
	EXPECT_EQ(writes, 1);
	EXPECT_EQ(reads, 0);
	ASSERT_EQ(::write(sp.fd[1], "a", 1), 1);
	for (int i = 0; i < 3; i++)
		runner.step(false);
	EXPECT_EQ(reads, 1) << "unread data reported at every round";
	ASSERT_EQ(::write(sp.fd[1], "b", 1), 1);
	for (int i = 0; i < 3; i++)
		runner.step(false);
	EXPECT_EQ(reads, 2) << "new data not reported";
	runner.removeSocket(sp.fd[0]);
}

TEST(Runner, HangUpIsReportedAsErrorWithRead)
{
	ThinRunner runner;
	SocketPair sp;
	uint32_t seen = 0;
	bool eof = false;
	runner.addSocket(sp.fd[0], ThinRunner::Read, [&](int fd, uint32_t events) {
		seen |= events;
		char c;
		if (::read(fd, &c, 1) == 0) {
			eof = true;
			runner.removeSocket(fd);
		}
	});
	sp.closeEnd(1);
	ASSERT_TRUE(stepUntil(runner, [&] { return eof; }));
	EXPECT_TRUE(seen & ThinRunner::Read);
	EXPECT_TRUE(seen & ThinRunner::Error);
}

// Two descriptors ready in the same round: the first callback removes the
// second, whose event must then not be delivered.
TEST(Runner, DescriptorRemovedInsideCallbackGetsNoMoreEvents)
{
	ThinRunner runner;
	SocketPair a, b;
	int calls = 0;
	auto callback = [&](int, uint32_t) {
		calls++;
		runner.removeSocket(a.fd[0]);
		runner.removeSocket(b.fd[0]);
	};
	runner.addSocket(a.fd[0], ThinRunner::Read, callback);
	runner.addSocket(b.fd[0], ThinRunner::Read, callback);
	ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
	ASSERT_EQ(::write(b.fd[1], "y", 1), 1);
	runner.step(true);
	EXPECT_EQ(calls, 1);
	runner.step(false);
	EXPECT_EQ(calls, 1);
}

TEST(Runner, CallbackMayRemoveItselfAndAddAnother)
{
	ThinRunner runner;
	SocketPair a, b;
	std::vector<int> order;
	runner.addSocket(a.fd[0], ThinRunner::Read, [&](int fd, uint32_t) {
		order.push_back(1);
		char c;
		EXPECT_EQ(::read(fd, &c, 1), 1);
		// Destroys the running callback's std::function: it must stay alive until it returns.
		runner.removeSocket(fd);
		runner.addSocket(b.fd[0], ThinRunner::Read, [&](int fd2, uint32_t) {
			order.push_back(2);
			char d;
			EXPECT_EQ(::read(fd2, &d, 1), 1);
			runner.removeSocket(fd2);
		});
		order.push_back(3);
	});
	ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
	ASSERT_EQ(::write(b.fd[1], "y", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return order.size() == 3; }));
	EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}

// What a socket's callback holds (here a token it captured) goes the moment
// its socket is removed or closed through the runner; a callback removing its
// own socket keeps it until it returns, and a new callback for the same
// number, added meanwhile, runs as its own.
TEST(Runner, ARemovedCallbackLetsGoOfWhatItHolds)
{
	ThinRunner runner;
	SocketPair a, b;
	auto holding = [](std::weak_ptr<int>& watch) {
		auto token = std::make_shared<int>(0);
		watch = token;
		return [token](int fd, uint32_t) {
			char c;
			(void)::read(fd, &c, 1);
		};
	};
	std::weak_ptr<int> removed, closed;
	runner.addSocket(a.fd[0], ThinRunner::Read, holding(removed));
	runner.addSocket(b.fd[0], ThinRunner::Read, holding(closed));
	runner.removeSocket(a.fd[0]);
	EXPECT_TRUE(removed.expired());
	runner.closeSocket(b.fd[0]);
	b.fd[0] = -1;
	EXPECT_TRUE(closed.expired());

	// Removed by itself: what it holds lives until it returns, and the same
	// number watched anew inside it gets the new callback only.
	std::weak_ptr<int> self;
	auto token = std::make_shared<int>(0);
	self = token;
	std::vector<std::string> calls;
	bool heldWhileRunning = false;
	runner.addSocket(a.fd[0], ThinRunner::Read, [&, token](int fd, uint32_t) {
		calls.push_back("self");
		char c;
		(void)::read(fd, &c, 1);
		runner.removeSocket(fd);
		runner.addSocket(fd, ThinRunner::Read, noting(calls, "again"));
		heldWhileRunning = !self.expired() && *token == 0;
	});
	token.reset();
	ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return !calls.empty(); }));
	EXPECT_TRUE(heldWhileRunning);
	EXPECT_TRUE(self.expired());
	ASSERT_EQ(::write(a.fd[1], "y", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return calls.size() == 2; }));
	EXPECT_EQ(calls, (std::vector<std::string>{"self", "again"}));

	// The slots freed serve new sockets, each with its own callback.
	for (int round = 0; round < 3; round++) {
		SocketPair c;
		std::weak_ptr<int> held;
		runner.addSocket(c.fd[0], ThinRunner::Read, holding(held));
		EXPECT_FALSE(held.expired());
		runner.removeSocket(c.fd[0]);
		EXPECT_TRUE(held.expired());
	}
	runner.removeSocket(a.fd[0]);
}

// Closing a watched descriptor through the runner: its callback never runs
// again, even for events the kernel already reported in the same round, and
// a new descriptor given the same number gets only its own callback.
TEST(Runner, ClosedSocketIsForgottenAndItsNumberServesOnlyTheNewCallback)
{
	ThinRunner runner;
	SocketPair a, b;
	std::vector<std::string> calls;
	int reused = -1;
	SocketPair fresh;
	runner.addSocket(a.fd[0], ThinRunner::Read, [&](int, uint32_t) {
		calls.push_back("a");
		// b is ready in this round too; close it and take its number at once.
		int number = b.fd[0];
		runner.closeSocket(number);
		b.fd[0] = -1;
		reused = ::dup2(fresh.fd[0], number) == number ? number : -1;
		runner.addSocket(reused, ThinRunner::Read, noting(calls, "new"));
		runner.removeSocket(a.fd[0]);
	});
	runner.addSocket(b.fd[0], ThinRunner::Read, noting(calls, "old"));
	ASSERT_EQ(::write(a.fd[1], "x", 1), 1);
	ASSERT_EQ(::write(b.fd[1], "y", 1), 1);
	// Both ready before the round, whichever order epoll reports them in.
	runner.step(true);
	runner.step(false);
	ASSERT_NE(reused, -1);
	if (calls.front() == "old") {
		// b came first this round: its callback ran before it was closed.
		calls.erase(calls.begin());
	}
	EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
	ASSERT_EQ(::write(fresh.fd[1], "n", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return calls.size() == 2; }));
	EXPECT_EQ(calls.back(), "new");
	runner.removeSocket(reused);
	::close(reused);
}

// Descriptors are looked up by number: a high number beside low ones, and
// a callback that adds one higher than any before while it runs.
TEST(Runner, DescriptorsOfAnyNumberAreServed)
{
	ThinRunner runner;
	SocketPair low, high, higher;
	int highFd = ::dup2(high.fd[0], 700);
	ASSERT_EQ(highFd, 700);
	std::vector<std::string> calls;
	int higherFd = -1;
	runner.addSocket(low.fd[0], ThinRunner::Read, noting(calls, "low"));
	runner.addSocket(highFd, ThinRunner::Read, [&](int fd, uint32_t events) {
		noting(calls, "high")(fd, events);
		higherFd = ::dup2(higher.fd[0], 900);
		runner.addSocket(higherFd, ThinRunner::Read, noting(calls, "higher"));
	});
	ASSERT_EQ(::write(high.fd[1], "h", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return calls.size() == 1; }));
	ASSERT_EQ(higherFd, 900);
	ASSERT_EQ(::write(higher.fd[1], "x", 1), 1);
	ASSERT_EQ(::write(low.fd[1], "l", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return calls.size() == 3; }));
	std::sort(calls.begin() + 1, calls.end());
	EXPECT_EQ(calls, (std::vector<std::string>{"high", "higher", "low"}));
	runner.closeSocket(highFd);
	runner.closeSocket(higherFd);
	// What is left is still served.
	ASSERT_EQ(::write(low.fd[1], "l", 1), 1);
	ASSERT_TRUE(stepUntil(runner, [&] { return calls.size() == 4; }));
	EXPECT_EQ(calls.back(), "low");
}

TEST(Runner, TurnEndRunsAfterEverythingTheTurnServed)
{
	ThinRunner runner;
	SocketPair sp;
	std::vector<std::string> order;
	runner.addTurnEnd([&] {
		EXPECT_FALSE(runner.inTurn()) << "what a turn's end sends must leave at once";
		order.push_back("end");
	});
	runner.addSocket(sp.fd[0], ThinRunner::Read, [&](int fd, uint32_t) {
		EXPECT_TRUE(runner.inTurn());
		char c;
		(void)::read(fd, &c, 1);
		order.push_back("socket");
	});
	runner.post([&] { order.push_back("posted"); });
	ASSERT_EQ(::write(sp.fd[1], "x", 1), 1);
	runner.step(true);
	EXPECT_EQ(order, (std::vector<std::string>{"socket", "posted", "end"}));
	EXPECT_FALSE(runner.inTurn());
	runner.removeSocket(sp.fd[0]);
}

TEST(Runner, PostFromAnotherThreadWakesBlockingStep)
{
	ThinRunner runner;
	std::atomic<bool> ran{false};
	std::thread::id ranOn;
	std::thread poster([&] {
		// Give the main thread the chance to block first; correctness does not
		// depend on it.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		runner.post([&] {
			ranOn = std::this_thread::get_id();
			ran = true;
		});
	});
	while (!ran)
		runner.step(true);
	poster.join();
	EXPECT_EQ(ranOn, std::this_thread::get_id());
	EXPECT_TRUE(runner.isRunnerThread());
}

TEST(Runner, WorkPostedByPostedWorkRunsNextTurn)
{
	ThinRunner runner;
	int stage = 0;
	runner.post([&] {
		stage = 1;
		runner.post([&] { stage = 2; });
	});
	runner.step(true);
	EXPECT_EQ(stage, 1);
	// Pending work must not let a blocking step sleep.
	runner.step(true);
	EXPECT_EQ(stage, 2);
}

TEST(Runner, SignalArrivesThroughTheLoop)
{
	ThinRunner runner;
	int got = 0;
	runner.addSignal(SIGUSR1, [&](int signo) { got = signo; });
	// Blocked now, so raising it leaves it pending for the signalfd instead of
	// killing the test.
	ASSERT_EQ(::raise(SIGUSR1), 0);
	while (!got)
		runner.step(true);
	EXPECT_EQ(got, SIGUSR1);
}

TEST(Runner, LeaveEndsStepping)
{
	ThinRunner runner;
	runner.post([&] { runner.leave(); });
	EXPECT_FALSE(runner.step(true));
	EXPECT_TRUE(runner.hasLeft());
	EXPECT_FALSE(runner.step(true));
}

TEST(Runner, FirstRunnerIsTheProcessRunnerUntilDestroyed)
{
	ThinRunner* before = zt::getRunner();
	zt::setRunner(nullptr);
	{
		ThinRunner first;
		ThinRunner second;
		EXPECT_EQ(zt::getRunner(), &first);
		zt::setRunner(&second);
		EXPECT_EQ(zt::getRunner(), &second);
	}
	EXPECT_EQ(zt::getRunner(), nullptr);
	zt::setRunner(before);
}

}  // namespace
