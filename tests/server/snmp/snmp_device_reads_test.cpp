// The reads of one device on their way: a time-out fails the device's other
// reads at once and withdraws those sent, and no other failure does; a
// device that timed out before is sent one read, and the others wait for its
// outcome; reads of other devices go as they come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/wire/talmord_wire.h"
#include "server/calc/snmp_rests.h"
#include "server/snmp/snmp_device_reads.h"
#include "tests/server/snmp/rested_devices.h"

namespace {

using snmptest::kAskedDevice;
using snmptest::kOtherAskedDevice;

class DeviceReadsTest : public ::testing::Test {
protected:
	DeviceReadsTest() { zt::setClock(&clock); }

	// A read on its way, as the getter's handle: its outcome comes when the
	// test says.
	struct Sent : RefObject {
		Sent(SnmpDeviceReads::Done done, int& live) : done(std::move(done)), live(live) { ++live; }
		~Sent() override { --live; }
		SnmpDeviceReads::Done done;
		int& live;
	};
	// What became of the reads, by name: "sent", "answered", "timed out",
	// "error" or "failed at once".
	struct Read {
		std::string name;
		ref<RefObject> handle;
	};

	void read(const std::string& name, const SnmpDeviceReads::Device& device = kAskedDevice)
	{
		reads.push_back({name,
			reads_.read(
				device,
				[this, name](SnmpDeviceReads::Done done) {
					events.push_back(name + " sent");
					ref<Sent> sent(new Sent(std::move(done), liveSent));
					out.push_back(sent.get());
					return ref<RefObject>(sent);
				},
				[this, name](const std::vector<zt::message>& varbinds, const zt::message& error) {
					if (!zt::isError(error))
						events.push_back(name + " answered " + std::to_string(varbinds.size()));
					else
						events.push_back(name + (zt::getError(error) == zt::ERR_TIMEOUT ? " timed out" : " error"));
				},
				[this, name](uint64_t restsUntilMs) {
					events.push_back(name + " failed at once");
					failedRestsUntil = restsUntilMs;
				})});
	}
	// The outcome of the sent read that went index-th.
	void answer(size_t index) { outcome(index, zt::message()); }
	void timeOut(size_t index) { outcome(index, zt::errorMsg(zt::ERR_TIMEOUT, "")); }
	void outcome(size_t index, const zt::message& error)
	{
		ref<Sent> sent = out.at(index);
		SnmpDeviceReads::Done done = std::move(sent->done);
		ASSERT_TRUE(done) << "read " << index << " had its outcome";
		done(zt::isError(error) ? std::vector<zt::message>{} : std::vector<zt::message>{zt::message()}, error);
	}
	// A device whose last read timed out and whose rest is over.
	void restedAfterATimeOut(const SnmpDeviceReads::Device& device = kAskedDevice)
	{
		read("before", device);
		timeOut(out.size() - 1);
		clock.advance(reads_.backoff().restsUntilMs(device, clock.monotonicMs()) - clock.monotonicMs());
		ASSERT_FALSE(reads_.backoff().resting(device, clock.monotonicMs()));
		ASSERT_TRUE(reads_.backoff().timedOutBefore(device));
		events.clear();
		out.clear();
		reads.clear();
	}

	zt::ManualClock clock;
	SnmpDeviceReads reads_;
	std::vector<Read> reads;
	std::vector<Sent*> out;  // in the order they went; alive while their read holds them
	std::vector<std::string> events;
	int liveSent = 0;
	uint64_t failedRestsUntil = 0;
};

TEST_F(DeviceReadsTest, AnswerableDevicesGetEveryReadAtOnce)
{
	read("a");
	read("b");
	read("c", kOtherAskedDevice);
	EXPECT_EQ(events, (std::vector<std::string>{"a sent", "b sent", "c sent"}));
	answer(1);
	answer(0);
	answer(2);
	EXPECT_EQ(events.size(), 6u);
	EXPECT_EQ(reads_.sentCount(), 0u);
}

TEST_F(DeviceReadsTest, ATimeOutFailsTheDevicesOtherReadsAtOnceAndWithdrawsThem)
{
	read("a");
	read("b");
	read("other", kOtherAskedDevice);
	timeOut(0);
	EXPECT_EQ(events, (std::vector<std::string>{"a sent", "b sent", "other sent", "a timed out", "b failed at once"}));
	EXPECT_EQ(failedRestsUntil, clock.monotonicMs() + SnmpRests::kFirstRestMs) << "until the device's rest ends";
	EXPECT_EQ(liveSent, 1) << "b's request withdrawn, a's ended: the other device's goes on";
	EXPECT_EQ(reads_.sentCount(), 1u);
	EXPECT_EQ(reads_.waitingCount(), 0u);
}

// Only a time-out rests a device. An agent that answers with an error (an
// object it lacks, a request too big) is there: its other reads go on and
// are answered, as a label shows one value beside one the device lacks.
TEST_F(DeviceReadsTest, OnlyATimeOutRestsTheDevice)
{
	struct Case {
		const char* name;
		zt::message outcome;
		std::vector<std::string> events;
		bool rests;
	};
	const Case cases[] = {
		{"time-out", zt::errorMsg(zt::ERR_TIMEOUT, ""), {"a timed out", "b failed at once"}, true},
		{"an object the agent lacks", zt::errorMsg(zt::ERR_NOT_FOUND, talmord::kNoSuchOid), {"a error", "b answered 1"},
			false},
		{"another error of the agent", zt::failedMsg("(tooBig) Response message would have been too large."),
			{"a error", "b answered 1"}, false},
	};
	uint32_t address = 0x0100007f;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const SnmpDeviceReads::Device device{0, address += 0x100, 7};  // one that never rested
		read("a", device);
		read("b", device);
		events.clear();
		outcome(out.size() - 2, c.outcome);
		EXPECT_EQ(reads_.backoff().resting(device, clock.monotonicMs()), c.rests);
		EXPECT_EQ(reads_.backoff().timedOutBefore(device), c.rests);
		if (reads_.sentCount() != 0)
			answer(out.size() - 1);
		EXPECT_EQ(events, c.events);
	}
}

TEST_F(DeviceReadsTest, ADeviceThatTimedOutBeforeIsSentOneReadAndTheOthersWaitForIt)
{
	struct Case {
		const char* name;
		zt::message outcome;  // the error, none for an answer
		std::vector<std::string> events;
		bool onTrialAfter;  // the next reads wait for a trial again
	};
	const Case cases[] = {
		{"time-out", zt::errorMsg(zt::ERR_TIMEOUT, ""), {"a timed out", "b failed at once", "c failed at once"}, true},
		{"agent's error", zt::failedMsg("(noSuchName)"), {"a error", "b sent", "c sent"}, true},
		{"answer", zt::message(), {"a answered 1", "b sent", "c sent"}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		restedAfterATimeOut();
		read("a");
		read("b");
		read("c");
		read("elsewhere", kOtherAskedDevice);
		EXPECT_EQ(events, (std::vector<std::string>{"a sent", "elsewhere sent"}));
		EXPECT_EQ(reads_.waitingCount(), 2u);
		events.clear();
		outcome(0, c.outcome);
		EXPECT_EQ(events, c.events);
		EXPECT_EQ(reads_.waitingCount(), 0u);
		EXPECT_EQ(reads_.backoff().timedOutBefore(kAskedDevice), c.onTrialAfter);
		reads.clear();
		out.clear();
		EXPECT_EQ(liveSent, 0);
	}
}

// The caller of the trial read went: a read that waited goes in its place.
TEST_F(DeviceReadsTest, AWithdrawnTrialReadLetsTheNextOneGo)
{
	restedAfterATimeOut();
	read("a");
	read("b");
	read("c");
	reads[1].handle = nullptr;  // b, waiting, is withdrawn
	reads[0].handle = nullptr;  // a, the trial, is withdrawn
	EXPECT_EQ(events, (std::vector<std::string>{"a sent", "c sent"}));
	EXPECT_EQ(liveSent, 1) << "a's request withdrawn";
	EXPECT_EQ(reads_.waitingCount(), 0u);
	answer(1);
	EXPECT_EQ(events.back(), "c answered 1");
	EXPECT_FALSE(reads_.backoff().timedOutBefore(kAskedDevice));
}

}  // namespace
