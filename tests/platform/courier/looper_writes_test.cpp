// What a looper sends during one turn of its loop leaves at the turn's end
// (or a full buffer at a time, for a turn that sends a lot), whole and in
// order, against a broker end the test plays on a real socket; and what the
// broker sends right behind its answer to the hello waits for the handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/courier/frame.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"

namespace {

using zt::message;

constexpr uint32_t kSeq = 1;
constexpr uint32_t kBody = 2;

bool readable(int fd, int waitMs)
{
	pollfd p{fd, POLLIN, 0};
	return ::poll(&p, 1, waitMs) > 0;
}

// A looper connected to a broker end the test holds: the hello is answered,
// and everything the looper sends afterwards can be read off brokerEnd.
class LooperWrites : public ::testing::Test {
protected:
	void SetUp() override
	{
		char dir[] = "/tmp/looper-writes-XXXXXX";
		ASSERT_NE(::mkdtemp(dir), nullptr);
		dir_ = dir;
		std::string path = dir_ + "/bus";
		int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un addr{};
		addr.sun_family = AF_UNIX;
		std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
		ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
		ASSERT_EQ(::listen(listener, 1), 0);
		std::thread broker([&] {
			int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
			brokerEnd_ = std::make_unique<zt::FrameSocket>(fd);
			std::deque<std::string> hello;
			while (hello.empty() && readable(fd, 5000))
				brokerEnd_->readAvailable(hello);
			message answer;
			answer.insert(zt::SYS_IS_REPLY, true);
			answer.insert(zt::BUS_CONN_NUMBER, uint32_t(7));
			// The answer and what follows it leave in one write, so that the
			// looper reads them together.
			brokerEnd_->queueMessage(answer, answer.flatSize());
			for (const message& m : sentBehindAnswer_)
				brokerEnd_->queueMessage(m, m.flatSize());
			brokerEnd_->flush();
		});
		std::string error;
		bool connected = looper_.connect({}, &error, {}, path);
		broker.join();
		::close(listener);
		::unlink(path.c_str());
		::rmdir(dir_.c_str());
		ASSERT_TRUE(connected) << error;
		looper_.onBrokerLost = [this] { lost_ = true; };
	}

	// Steps the looper (it may have to wait for the socket to take more)
	// while reading, until count messages came or nothing moves any more.
	std::vector<message> receive(size_t count)
	{
		std::vector<message> got;
		std::deque<std::string> frames;
		for (int idle = 0; got.size() < count && idle < 200;) {
			looper_.step(false);
			if (!readable(brokerEnd_->fd(), 10)) {
				idle++;
				continue;
			}
			idle = 0;
			EXPECT_EQ(brokerEnd_->readAvailable(frames), zt::FrameSocket::ReadStatus::Ok);
			for (; !frames.empty(); frames.pop_front()) {
				message m;
				EXPECT_EQ(m.parse(frames.front()), zt::ParseError::None);
				got.push_back(std::move(m));
			}
		}
		return got;
	}

	static message numbered(uint32_t seq, size_t bodyBytes)
	{
		message m;
		m.insert_vector(zt::SYS_TO, zt::Path{42});
		m.insert(zt::SYS_COMMAND, zt::CMD_NOTIFY);
		m.insert(kSeq, seq);
		m.insert(kBody, std::string(bodyBytes, char('a' + seq % 26)));
		return m;
	}

	// Sends the messages from inside one turn. Less than a write buffer's
	// worth waits for the turn's end; more lets each full buffer go at once.
	void sendInOneTurn(const std::vector<message>& batch)
	{
		size_t bytes = 0;
		for (const message& m : batch)
			bytes += m.flatSize();
		bool sent = false;
		looper_.post([&] {
			for (const message& m : batch)
				looper_.send(m);
			if (bytes < zt::FrameSocket::kSharedBufferBytes)
				EXPECT_FALSE(readable(brokerEnd_->fd(), 0)) << "written before the turn ended";
			else
				EXPECT_TRUE(readable(brokerEnd_->fd(), 0)) << "a full buffer waited for the turn's end";
			sent = true;
		});
		looper_.step(false);
		ASSERT_TRUE(sent);
	}

	void expectSame(const std::vector<message>& got, const std::vector<message>& sent)
	{
		ASSERT_EQ(got.size(), sent.size());
		for (size_t i = 0; i < sent.size(); i++) {
			EXPECT_EQ(got[i].get<uint32_t>(kSeq), sent[i].get<uint32_t>(kSeq)) << "at " << i;
			EXPECT_EQ(got[i].get<std::string>(kBody), sent[i].get<std::string>(kBody)) << "at " << i;
		}
	}

	std::vector<message> sentBehindAnswer_;  // set before SetUp
	std::string dir_;
	zt::Looper looper_;
	std::unique_ptr<zt::FrameSocket> brokerEnd_;
	bool lost_ = false;
};

TEST_F(LooperWrites, AFewMessagesOfOneTurnLeaveTogetherAtItsEnd)
{
	std::vector<message> batch;
	for (uint32_t i = 0; i < 100; i++)
		batch.push_back(numbered(i, 100));
	sendInOneTurn(batch);
	expectSame(receive(batch.size()), batch);
}

TEST_F(LooperWrites, ManyMessagesOfOneTurnArriveWholeAndInOrder)
{
	std::vector<message> batch;
	for (uint32_t i = 0; i < 3000; i++)
		batch.push_back(numbered(i, 40 + i % 300));
	sendInOneTurn(batch);
	expectSame(receive(batch.size()), batch);
	EXPECT_FALSE(lost_);
}

// Frames above and near the size the queue shares a buffer up to, between
// small ones, and more in all than a socket buffer holds.
TEST_F(LooperWrites, LargeMessagesAmongSmallOnesKeepTheirPlace)
{
	std::vector<message> batch;
	uint32_t seq = 0;
	for (size_t bytes : {size_t(10), size_t(1) << 20, size_t(20), size_t(64) << 10, size_t(30), size_t(63) << 10,
			 size_t(40), size_t(3) << 20, size_t(50)})
		batch.push_back(numbered(seq++, bytes));
	sendInOneTurn(batch);
	expectSame(receive(batch.size()), batch);
	EXPECT_FALSE(lost_);
}

TEST_F(LooperWrites, WhatIsSentOutsideATurnLeavesAtOnce)
{
	looper_.send(numbered(1, 10));
	ASSERT_TRUE(readable(brokerEnd_->fd(), 5000));
	expectSame(receive(1), {numbered(1, 10)});
}

// A broker that takes nothing: the looper keeps what it could not write and
// goes on serving; once the broker reads, everything arrives.
TEST_F(LooperWrites, ABrokerThatStopsReadingLosesNothing)
{
	std::vector<message> batch;
	for (uint32_t i = 0; i < 64; i++)
		batch.push_back(numbered(i, 100u << 10));
	sendInOneTurn(batch);
	for (int i = 0; i < 5; i++)
		looper_.step(false);
	EXPECT_FALSE(lost_);
	expectSame(receive(batch.size()), batch);
}

// A request that arrives in the same read as the broker's answer to the hello
// waits for the program's handlers, which it adds after connecting.
class LooperConnect : public LooperWrites {
protected:
	struct Recorder : zt::Handler {
		void handle(const message& msg) override { got.push_back(msg); }
		std::vector<message> got;
	};

	void SetUp() override
	{
		message request;
		request.insert(zt::SYS_COMMAND, zt::CMD_GET);
		request.insert_vector(zt::SYS_TO, zt::Path{1});
		request.insert(kSeq, uint32_t(42));
		sentBehindAnswer_ = {request};
		LooperWrites::SetUp();
	}
};

TEST_F(LooperConnect, ARequestThatCameWithTheAnswerReachesTheHandlerAddedAfterConnecting)
{
	Recorder recorder;
	looper_.addHandler(1, &recorder);
	for (int i = 0; i < 10 && recorder.got.empty(); i++)
		looper_.step(false);
	ASSERT_EQ(recorder.got.size(), 1u);
	EXPECT_EQ(recorder.got[0].get<uint32_t>(kSeq), 42u);
}

}  // namespace
