// A device behind a parent, as a client sees it through courierd, talmord,
// probeagent and wardex: the parent going down makes the child's service
// unknown; a change of the child while it has parents is held until a
// parent answers a probe. The notifications are pop-ups, heard in order by a
// client subscribed to Remote Actions.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "server/monitor/device_work.h"
#include "server/notify/notification_kinds.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/ports.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kReprobe = 3;  // a device's command: probe each service now

// A TCP port on 127.0.0.1 that takes connections while open.
class Listener {
public:
	explicit Listener(uint16_t port) : port_(port) {}
	~Listener() { close(); }
	bool open()
	{
		fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		int on = 1;
		::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
		sockaddr_in at{};
		at.sin_family = AF_INET;
		at.sin_port = htons(port_);
		at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		return ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 64) == 0;
	}
	void close()
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = -1;
	}

private:
	uint16_t port_;
	int fd_ = -1;
};

class HeldNotificationsTest : public MonitoringFixture {
protected:
	void SetUp() override
	{
		MonitoringFixture::SetUp();
		if (HasFatalFailure())
			return;
		watcher = connectClient();
		ASSERT_TRUE(watcher);
		auto subscribed = watcher->call({103, 19}, zt::CMD_SUBSCRIBE);
		ASSERT_TRUE(subscribed && !subscribed->has(zt::SYS_ERROR));
		Notification popup;
		popup.name = "pop up";
		popup.typeID = NOTIFY_POPUP;
		popup.textTemplate = "[Device.Name] [Service.Status]";
		// Every change, from and to unknown too (status codes 0 to 4).
		popup.statusList.clear();
		for (uint32_t from = 0; from <= 4; from++)
			for (uint32_t to = 0; to <= 4; to++)
				if (from != to)
					popup.statusList.push_back(from << 16 | to);
		notification = added(kNotifications, popup);
	}

	// A device at 127.0.0.1 on the map "Local", behind parents.
	uint32_t addOnMap(const std::string& name, std::vector<uint32_t> parents)
	{
		Device d;
		d.name = name;
		d.addresses = {htonl(INADDR_LOOPBACK)};
		d.parentIDs = std::move(parents);
		uint32_t id = added(kDevices, d);
		NetworkMapElement element;
		element.mapID = idNamed(kNetMaps, "Local");
		element.itemID = id;
		added(kElements, element);
		return id;
	}
	// A connect-only TCP service on port with the pop-up, down at the first failure.
	uint32_t addTcpService(uint32_t device, uint16_t port, uint32_t interval)
	{
		Service s;
		s.deviceID = device;
		s.probeID = probeId("ssh");
		s.probePort = port;
		s.probeInterval = interval;
		s.probeDownCount = 1;
		s.notifyUse = true;
		s.notifyIDs = {notification};
		return added(kServices, s);
	}
	bool waitStatus(uint32_t service, uint32_t status)
	{
		return waitService(
			service, [&](const zt::message& m) { return serviceStatus(m) == status; }, 30s);
	}
	// The pop-up texts heard, in order, up to and with last (fewer when
	// nothing more came for 30 s).
	std::vector<std::string> popupsUntil(const std::string& last)
	{
		uint32_t textKey = key(TypeIndex::RemoteAction, "popupText");
		while (std::find(heard.begin(), heard.end(), last) == heard.end()) {
			auto notice = watcher->receive(30s);
			if (!notice)
				break;
			for (const zt::message& item : notice->get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				if (item.has(textKey))
					heard.push_back(item.get<std::string>(textKey));
		}
		std::vector<std::string> upToLast;
		upToLast.swap(heard);
		auto end = std::find(upToLast.begin(), upToLast.end(), last);
		if (end != upToLast.end())
			heard.assign(end + 1, upToLast.end());
		upToLast.erase(end == upToLast.end() ? end : end + 1, upToLast.end());
		return upToLast;
	}
	// A pop-up of the Notifications map's test command: a mark in the stream.
	void mark(const std::string& text)
	{
		Notification n;
		n.typeID = NOTIFY_POPUP;
		n.textTemplate = text;
		zt::message fields;
		n.save(fields, MASK_CLIENT);
		ASSERT_EQ(ztc({kNotifications, "--cmd", "1", zt::toJson(fields)}).status, 0);
	}

	std::unique_ptr<BusPeer> watcher;
	std::vector<std::string> heard;  // pop-ups received past the last one asked for
	uint32_t notification = BADID;
};

// Whether text was heard among popups (which end with the one waited for).
bool has(const std::vector<std::string>& popups, const std::string& text)
{
	return std::find(popups.begin(), popups.end(), text) != popups.end();
}

TEST_F(HeldNotificationsTest, AChildsChangeWaitsForItsParentToAnswer)
{
	uint16_t parentPort = reservedPort(), childPort = reservedPort();
	Listener parentSide(parentPort), childSide(childPort);
	ASSERT_TRUE(parentSide.open());
	ASSERT_TRUE(childSide.open());
	uint32_t parent = addOnMap("parent", {});
	uint32_t child = addOnMap("child", {parent});
	// After this first probe the parent is probed only when the test asks.
	uint32_t parentService = addTcpService(parent, parentPort, 3600);
	ASSERT_EQ(command(kDevices, parent, kReprobe).status, 0);
	ASSERT_TRUE(waitStatus(parentService, SERVICE_UP)) << wardex->report();
	EXPECT_EQ(popupsUntil("parent up"), std::vector<std::string>{"parent up"});

	// The child's first change waits for the parent's next answer.
	uint32_t childService = addTcpService(child, childPort, 1);
	ASSERT_TRUE(waitStatus(childService, SERVICE_UP));
	mark("child up seen");
	ASSERT_EQ(command(kDevices, parent, kReprobe).status, 0);
	std::vector<std::string> popups = popupsUntil("child up");
	EXPECT_TRUE(has(popups, "child up seen")) << ::testing::PrintToString(popups);

	// The parent down: the child is no longer probed and is unknown at
	// once, a change that is never held.
	parentSide.close();
	ASSERT_EQ(command(kDevices, parent, kReprobe).status, 0);
	ASSERT_TRUE(waitStatus(childService, SERVICE_UNKNOWN));
	mark("child unknown seen");
	popups = popupsUntil("child unknown seen");
	EXPECT_TRUE(has(popups, "parent down")) << ::testing::PrintToString(popups);
	EXPECT_TRUE(has(popups, "child unknown")) << ::testing::PrintToString(popups);

	// The parent back: the child is probed again and down at its first
	// failure, and that change too waits for the parent's next answer.
	childSide.close();
	ASSERT_TRUE(parentSide.open());
	ASSERT_EQ(command(kDevices, parent, kReprobe).status, 0);
	ASSERT_TRUE(waitStatus(childService, SERVICE_DOWN));
	mark("child down seen");
	ASSERT_EQ(command(kDevices, parent, kReprobe).status, 0);
	popups = popupsUntil("child down");
	EXPECT_TRUE(has(popups, "parent up")) << ::testing::PrintToString(popups);
	EXPECT_TRUE(has(popups, "child down seen")) << ::testing::PrintToString(popups);
}

}  // namespace
}  // namespace wardex::test
