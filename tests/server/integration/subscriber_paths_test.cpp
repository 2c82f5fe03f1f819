// A read-only client that subscribes to one map under path after made-up
// path of its own connection, against a running wardex over the real broker:
// past the bound of paths per connection it is refused with the bound in the
// reason, root's keep-alive is answered throughout (while root renames an
// object of the map too, and after the subscriber has left), and each change
// reaches the subscriber's connection once, however many paths it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/courier/subscribers.h"
#include "tests/server/integration/subscribe_windows.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kSubscribes = 100000;
constexpr uint32_t kWindow = 1000;  // requests sent before their replies are read
const BusPeer::Path kLinkTypes{103, 34};

class SubscriberPathsTest : public RunningWardexFixture {
protected:
	void SetUp() override
	{
		RunningWardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		root = connectClient();
		ASSERT_TRUE(root);
		std::optional<zt::message> all = root->call(kLinkTypes, zt::CMD_GETALL);
		ASSERT_TRUE(all && !all->get<std::vector<zt::message>>(zt::OBJ_ITEMS).empty());
		linkType = all->get<std::vector<zt::message>>(zt::OBJ_ITEMS).front().get<uint32_t>(zt::OBJ_ID);
	}

	// Root renames the Link Type; false when that was not answered in time.
	bool rename(const std::string& name)
	{
		zt::message set;
		set.insert(zt::OBJ_ID, linkType);
		set.insert(zt::OBJ_NAME, name);
		std::optional<zt::message> reply = root->call(kLinkTypes, zt::CMD_SETOBJ, set, 10s);
		return reply && !zt::isError(*reply);
	}
	// Root's keep-alive to the map, answered while the load runs (a generous
	// bound for a busy machine).
	bool rootAnswered()
	{
		std::optional<zt::message> reply = root->call(kLinkTypes, zt::CMD_KEEPALIVE, {}, 10s);
		return reply && !zt::isError(*reply);
	}

	std::unique_ptr<BusPeer> root;
	uint32_t linkType = zt::BADID;
};

// The name a notification gives the Link Type, "" when it names none.
std::string renamedTo(const zt::message& m)
{
	if (m.get<uint32_t>(zt::SYS_COMMAND) != zt::CMD_NOTIFY)
		return "";
	for (const zt::message& item : m.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
		if (item.has(zt::OBJ_NAME))
			return item.get<std::string>(zt::OBJ_NAME);
	return "";
}

TEST_F(SubscriberPathsTest, ManyPathsOfOneConnectionAreRefusedPastTheBoundAndRootIsServedThroughout)
{
	std::unique_ptr<BusPeer> reader = connectClient(zt::PERM_READ);
	ASSERT_TRUE(reader);
	SubscribeTally tally = subscribeInWindows(
		*reader, kSubscribes, kWindow,
		[](uint32_t path) {
			zt::message subscribe;
			subscribe.insert_vector(zt::SYS_TO, kLinkTypes);
			subscribe.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{path});
			return subscribe;
		},
		[&](uint32_t window) {
			return rootAnswered() &&
				(window % 10 != 0 || rename("renamed while subscribing " + std::to_string(window)));
		});
	ASSERT_FALSE(HasFailure());
	EXPECT_EQ(tally.accepted, zt::kMaxSubscriberPathsPerConnection);
	EXPECT_EQ(tally.refused, kSubscribes - zt::kMaxSubscriberPathsPerConnection);
	EXPECT_NE(tally.refusal.find("(" + std::to_string(zt::kMaxSubscriberPathsPerConnection) + ")"), std::string::npos)
		<< tally.refusal;

	// Each rename reaches the connection once, whatever its paths: the copies
	// of one change would all come before the next change's.
	std::map<std::string, int> copies;
	for (int change = 0; change < 5; change++) {
		const std::string name = "renamed " + std::to_string(change);
		ASSERT_TRUE(rename(name));
		for (;;) {
			std::optional<zt::message> m = reader->receive(30s);
			ASSERT_TRUE(m) << "no notification of " << name << ": " << reader->error();
			std::string to = renamedTo(*m);
			if (to.rfind("renamed ", 0) == 0 && to.find("while") == std::string::npos)
				copies[to]++;
			if (to == name)
				break;
		}
	}
	ASSERT_TRUE(rename("the last"));
	for (std::optional<zt::message> m; (m = reader->receive(30s)) && renamedTo(*m) != "the last";)
		if (std::string to = renamedTo(*m); copies.count(to))
			copies[to]++;
	for (const auto& [name, count] : copies)
		EXPECT_EQ(count, 1) << name;
	EXPECT_EQ(copies.size(), 5u);

	// The subscriber leaves: its paths go with it, and root is served on.
	reader.reset();
	EXPECT_TRUE(rootAnswered());
	EXPECT_TRUE(rename("after the subscriber left"));
	EXPECT_TRUE(rootAnswered());
}

}  // namespace
}  // namespace wardex::test
