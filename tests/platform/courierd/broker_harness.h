// A broker hosted in the test process on a thread of its own, and the small
// helpers its tests share: greeted raw connections and message builders.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/frame.h"
#include "platform/courier/keys.h"
#include "platform/courier/runner.h"
#include "platform/courierd/broker.h"
#include "tests/support/bus_peer.h"
#include "tests/support/test_root.h"

namespace courierd::testing {

using wardex::test::BusPeer;
using Path = std::vector<uint32_t>;

class BrokerThread {
public:
	// Starts a broker in root with options; socket and users file default to
	// the root's. error() is non-empty when it did not start.
	explicit BrokerThread(const wardex::test::TestRoot& root, BrokerOptions options = {})
	{
		if (options.socketPath.empty())
			options.socketPath = root.socketPath();
		if (options.usersFile.empty())
			options.usersFile = root("/etc/courier/users");
		options.log = [this](const std::string& line) {
			std::lock_guard<std::mutex> lock(logMutex_);
			log_.push_back(line);
		};
		socketPath_ = options.socketPath;
		std::promise<std::string> started;
		auto result = started.get_future();
		std::shared_future<void> stopPosted = stopPosted_.get_future().share();
		thread_ = std::thread([this, options, started = std::move(started), stopPosted]() mutable {
			zt::ThinRunner runner;
			Broker broker(runner, options);
			std::string error;
			bool ok = broker.start(error);
			runner_ = &runner;
			broker_ = &broker;
			started.set_value(ok ? "" : error);
			while (ok && runner.step(true)) {
			}
			// post() may still be inside its wake-up write on the test's
			// thread: the runner goes only once that call has returned.
			if (ok)
				stopPosted.wait();
		});
		error_ = result.get();
		if (!error_.empty()) {
			thread_.join();
			runner_ = nullptr;
		}
	}

	~BrokerThread()
	{
		if (!runner_)
			return;
		zt::ThinRunner* runner = runner_;
		runner->post([runner] { runner->leave(); });
		stopPosted_.set_value();
		thread_.join();
	}

	const std::string& error() const { return error_; }

	// Runs fn(broker) on the broker's thread and returns what it returns.
	template <typename Fn>
	auto inBroker(Fn fn)
	{
		std::promise<decltype(fn(std::declval<Broker&>()))> done;
		auto result = done.get_future();
		runner_->post([this, &fn, &done] { done.set_value(fn(*broker_)); });
		return result.get();
	}
	uint64_t bufferedBytes()
	{
		return inBroker([](Broker& b) { return b.bufferedBytes(); });
	}
	size_t connectionCount()
	{
		return inBroker([](Broker& b) { return b.connectionCount(); });
	}

	const std::string& socketPath() const { return socketPath_; }
	std::vector<std::string> log() const
	{
		std::lock_guard<std::mutex> lock(logMutex_);
		return log_;
	}

private:
	std::thread thread_;
	std::promise<void> stopPosted_;
	zt::ThinRunner* runner_ = nullptr;
	Broker* broker_ = nullptr;
	std::string error_;
	std::string socketPath_;
	mutable std::mutex logMutex_;
	std::vector<std::string> log_;
};

// A connection that said hello; fails the test when the broker refused it.
inline std::unique_ptr<BusPeer> greeted(const BrokerThread& broker, const Path& serves = {},
	std::optional<uint32_t> wantBits = std::nullopt)
{
	std::string error;
	auto peer = BusPeer::connect(broker.socketPath(), &error);
	if (!peer) {
		ADD_FAILURE() << error;
		return nullptr;
	}
	auto answer = peer->hello(serves, wantBits);
	if (!answer || answer->has(zt::SYS_ERROR)) {
		ADD_FAILURE() << "hello refused: " << (answer ? answer->get<std::string>(zt::SYS_ERROR_TEXT) : peer->error());
		return nullptr;
	}
	return peer;
}

// A message to path with a command; wantsReply marks it a request with reqId.
inline zt::message to(const Path& path, uint32_t command, bool wantsReply = false, uint32_t reqId = 0)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, path);
	m.insert(zt::SYS_COMMAND, command);
	if (wantsReply) {
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, reqId);
	}
	return m;
}

// The length prefix of a frame of n payload bytes.
inline std::string lengthPrefix(uint32_t n)
{
	return {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)};
}

// payload with its length prefix, whatever it holds.
inline std::string rawFrame(const std::string& payload) { return lengthPrefix(uint32_t(payload.size())) + payload; }

inline std::string frameOf(const zt::message& m)
{
	std::string frame;
	zt::appendFrame(frame, m);
	return frame;
}

inline zt::message hello(const Path& serves = {})
{
	zt::message m;
	m.insert(zt::SYS_COMMAND, zt::BUS_CMD_HELLO);
	if (!serves.empty())
		m.insert_vector(zt::BUS_SERVES, serves);
	return m;
}

inline std::string helloFrame(const Path& serves) { return frameOf(hello(serves)); }

// count numbers from first up: a long served list.
inline Path numbersFrom(uint32_t first, size_t count)
{
	Path numbers(count);
	for (size_t i = 0; i < count; i++)
		numbers[i] = first + uint32_t(i);
	return numbers;
}

// m with a raw padding field that makes its flattened form exactly size bytes.
inline zt::message paddedTo(zt::message m, size_t size)
{
	m.insert(zt::OBJ_NAME, zt::Raw{});
	size_t overhead = m.flatSize();
	m.insert(zt::OBJ_NAME, zt::Raw{std::string(size - overhead, 'x')});
	return m;
}

// A keep-alive request (id 9) whose flattened form is exactly size bytes.
inline zt::message keepaliveOfSize(size_t size)
{
	return paddedTo(to({zt::BUS_BROKER}, zt::CMD_KEEPALIVE, true, 9), size);
}

// True when the next message peer gets is the broker's keep-alive reply: a way
// to show that nothing else was queued to it before.
inline ::testing::AssertionResult nothingBeforeKeepalive(BusPeer& peer)
{
	if (!peer.send(to({zt::BUS_BROKER}, zt::CMD_KEEPALIVE, true, 0xabcd)))
		return ::testing::AssertionFailure() << "send: " << peer.error();
	auto next = peer.receive();
	if (!next)
		return ::testing::AssertionFailure() << "no keep-alive reply: " << peer.error();
	if (next->get<uint32_t>(zt::SYS_REQID) != 0xabcd || !next->get<bool>(zt::SYS_IS_REPLY))
		return ::testing::AssertionFailure() << "got another message first:\n" << next->dump2("  ");
	return ::testing::AssertionSuccess();
}

}  // namespace courierd::testing
