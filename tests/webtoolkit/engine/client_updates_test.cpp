/*
 * Queues client input for a component in the update manager and checks what reaches the
 * component's processInput once process() runs. Nothing is delivered while queueing; the log then
 * shows the order, the properties first and the single remaining action after them.
 */
#include "webtoolkit/engine/client_updates.h"

#include "webtoolkit/core/label.h"

#include <gtest/gtest.h>

#include <vector>

namespace ovk {
namespace {

// Records the input it is given, in order.
class InputLog : public Label {
public:
	explicit InputLog(std::vector<std::string>& log) : log_(log) {}
	void processInput(int index, OVKObject* value) override
	{
		log_.push_back(std::to_string(index) + "=" + (value ? value->toString() : "null"));
	}

private:
	// Held by reference, so the vector must outlive the component; the tests declare it first for
	// that reason.
	std::vector<std::string>& log_;
};

TEST(ClientUpdates, PropertiesFirstValueWinsAndTheLastActionRunsAfterThem)
{
	Reference<Application> application = new Application();
	std::vector<std::string> log;
	Reference<InputLog> a = new InputLog(log);
	Reference<ClientUpdateManager> input = new ClientUpdateManager(*application);
	input->setComponentAction(a.get(), 68, new OVKString("first action"));
	input->setComponentProperty(a.get(), 213, new OVKString("one"));
	input->setComponentProperty(a.get(), 213, new OVKString("two"));
	input->setComponentProperty(a.get(), 170, new OVKString("s"));
	// Takes the place of action 68, which therefore never shows in the log, and its null value is
	// still delivered.
	input->setComponentAction(a.get(), 69, nullptr);
	EXPECT_TRUE(input->hasComponentInput(a.get(), 213));
	EXPECT_EQ(input->getComponentInput(a.get(), 213)->toString(), "one");
	input->process();
	// Property 170 comes before 213 although it was queued later, and 213 keeps "one", the first
	// of its two values.
	EXPECT_EQ(log, (std::vector<std::string>{"170=s", "213=one", "69=null"}));
	input->purge();
	log.clear();
	input->process();
	EXPECT_TRUE(log.empty());
}

TEST(ClientUpdates, HiddenComponentsTakeNoInput)
{
	Reference<Application> application = new Application();
	std::vector<std::string> log;
	Reference<InputLog> hidden = new InputLog(log);
	// Hidden before anything is queued, so both the property and the action are held back.
	hidden->setVisible(false);
	Reference<ClientUpdateManager> input = new ClientUpdateManager(*application);
	input->setComponentProperty(hidden.get(), 213, new OVKString("x"));
	input->setComponentAction(hidden.get(), 69, nullptr);
	input->process();
	EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace ovk
