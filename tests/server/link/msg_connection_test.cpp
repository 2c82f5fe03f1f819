// Deferred failure reports of a connection: delivered at the loop's next
// turn, the later of two texts only, each listener once, and listeners that
// come or go meanwhile.
#include "server/link/msg_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/runner.h"
#include "tests/server/link/fake_connection.h"

namespace {

using wardex::test::FakeConnection;

// Checks how a connection passes on failure texts queued with notifyListenersLater. A test
// registers listeners, queues a text, and calls nextTurn to let the runner deliver it; heard then
// shows who was called, in order. A registration lasts until its first report or until its handle
// is dropped, so tests keep the handles in locals. The fixture installs its own runner and puts
// the previous one back.
class MsgConnectionTest : public ::testing::Test {
protected:
	MsgConnectionTest() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~MsgConnectionTest() override { zt::setRunner(previous_); }

	MsgConnection::StatusListener listen(const std::string& name)
	{
		return connection->addStatusListener(
			[this, name](const std::string& text) { heard.push_back(name + ":" + text); });
	}
	void nextTurn() { runner.step(false); }

	zt::ManualClock clock;
	zt::ThinRunner runner;
	ref<FakeConnection> connection = new FakeConnection;
	std::vector<std::string> heard;

private:
	zt::ThinRunner* previous_;
};

TEST_F(MsgConnectionTest, EachListenerHearsTheLaterTextOnceAtTheNextTurn)
{
	MsgConnection::StatusListener a = listen("a"), b = listen("b");
	connection->notifyListenersLater("first");
	connection->notifyListenersLater("agent disconnected: reset");
	EXPECT_TRUE(heard.empty()) << "never from inside the call";
	nextTurn();
	EXPECT_EQ(heard, (std::vector<std::string>{"a:agent disconnected: reset", "b:agent disconnected: reset"}));

	connection->notifyListenersLater("again");
	nextTurn();
	// Both handles are still held, so it is the first report and not a lost handle that ended the
	// registrations.
	EXPECT_EQ(heard.size(), 2u) << "a report ends the registrations";
}

TEST_F(MsgConnectionTest, AListenerAddedDuringAReportWaitsForTheNext)
{
	// Declared outside the callback so that the registration made there outlives the report.
	MsgConnection::StatusListener late;
	MsgConnection::StatusListener a = connection->addStatusListener([&](const std::string& text) {
		heard.push_back("a:" + text);
		late = listen("late");
	});
	connection->notifyListenersLater("one");
	nextTurn();
	EXPECT_EQ(heard, (std::vector<std::string>{"a:one"}));
	connection->notifyListenersLater("two");
	nextTurn();
	EXPECT_EQ(heard, (std::vector<std::string>{"a:one", "late:two"}));
}

TEST_F(MsgConnectionTest, ListenersThatLetGoAreNotCalled)
{
	// Declared first so that a's callback can reach it, but registered after a, so the walk has
	// not come to b when a drops it.
	MsgConnection::StatusListener b;
	MsgConnection::StatusListener a = connection->addStatusListener([&](const std::string& text) {
		heard.push_back("a:" + text);
		b = nullptr;  // a later listener leaves during the walk
	});
	b = listen("b");
	MsgConnection::StatusListener c = listen("c");
	c = nullptr;
	EXPECT_FALSE(connection->addStatusListener({})) << "an empty callback registers nothing";
	connection->notifyListenersLater("down");
	nextTurn();
	EXPECT_EQ(heard, (std::vector<std::string>{"a:down"}));
}

TEST_F(MsgConnectionTest, AListenerMayDropTheConnection)
{
	ref<FakeConnection> held = connection;
	// held is now the test's only reference, so the first listener lets the connection go in the
	// middle of its own walk; b must still be called.
	connection = nullptr;
	MsgConnection::StatusListener a = held->addStatusListener([&](const std::string&) { held = nullptr; });
	MsgConnection::StatusListener b = held->addStatusListener([&](const std::string& text) { heard.push_back(text); });
	held->notifyListenersLater("gone");
	nextTurn();
	EXPECT_FALSE(held);
	EXPECT_EQ(heard, (std::vector<std::string>{"gone"}));
}

TEST_F(MsgConnectionTest, AReportPendingWhenTheConnectionGoesIsNeverDelivered)
{
	MsgConnection::StatusListener a = listen("a");
	connection->notifyListenersLater("lost");
	// The connection goes while its report is queued, so the turn below must find nothing left to
	// call.
	connection = nullptr;
	nextTurn();
	EXPECT_TRUE(heard.empty());
}

}  // namespace
