// Service discovery on a device: the probes tried, the services made from
// the probes found, the type picked from them, the services its type
// ignores removed, and a second request while a run is on.
#include "tests/server/monitor/monitor_fixture.h"

namespace monitortest {
namespace {

// Runs discovery on a device with just two probes in play and checks which services and type the
// device ends up with. The constructor adds both probes, puts every other probe on the
// configuration's skip list and empties the device types, so a test sees only the types it adds
// itself. Types must be added before discover(), which sends the command, answers the held
// requests in order and leaves the outcome on the device.
class DiscoveryTest : public MonitorTest {
protected:
	DiscoveryTest()
	{
		// Only two probes take part: every other probe is skipped.
		ping = addProbe("probe a");
		ftp = addProbe("probe b");
		ServerConfiguration* c = config();
		c->discoverSkipProbes.clear();
		AMsgMap* probes = map(kProbes);
		// This also skips the echo probe that the base fixture has added, so both ids must be
		// known before the walk.
		for (BaseObject* o = probes->next(nullptr); o; o = probes->next(o))
			if (o->id != ping && o->id != ftp)
				c->discoverSkipProbes.push_back(o->id);
		clearTypes();
	}
	void clearTypes()
	{
		AMsgMap* types = map(kDeviceTypes);
		// Collected first, because next(o) needs o to be still in the map; removing during the
		// walk would break it.
		std::vector<ref<BaseObject>> all;
		for (BaseObject* o = types->next(nullptr); o; o = types->next(o))
			all.emplace_back(o);
		for (ref<BaseObject>& t : all)
			types->removeObj(t.get());
	}
	uint32_t addType(const std::string& name, std::vector<uint32_t> required, std::vector<uint32_t> allowed,
		std::vector<uint32_t> ignored = {})
	{
		DeviceType t;
		t.name = name;
		t.requiredServices = std::move(required);
		t.allowedServices = std::move(allowed);
		t.ignoredServices = std::move(ignored);
		return added(kDeviceTypes, t);
	}
	// Discovery on a device; probes answer in order: true found.
	void discover(uint32_t device, std::vector<bool> found)
	{
		ASSERT_FALSE(zt::isError(command(kDevices, device, 1)));
		ASSERT_EQ(hooks.open(), found.size());
		std::vector<HeldRequest> now;
		// Taken out first, so a request sent by a callback cannot change the list being walked.
		// found[i] belongs to the i-th held request, so no cancelled one may be left over.
		now.swap(hooks.requests);
		for (size_t i = 0; i < now.size(); i++)
			now[i].callback(found[i] ? echoAnswered() : echoTimedOut());
	}
	std::vector<uint32_t> probesOf(uint32_t device)
	{
		std::vector<uint32_t> ids;
		for (auto& s : this->device(device)->services)
			ids.push_back(s->probeID);
		return ids;
	}

	uint32_t ping = BADID, ftp = BADID;
};

TEST_F(DiscoveryTest, FoundProbesBecomeServicesAndPickTheFirstFittingType)
{
	uint32_t a = addType("A", {ping}, {ping, ftp});
	addType("B", {ping}, {ping});
	// With only ping found both types fit, and A wins as the first added. With ftp alone neither
	// fits, since both require ping, and the type stays BADID.
	struct Case {
		std::vector<bool> found;
		std::vector<uint32_t> services;
		uint32_t type;
	} cases[] = {
		{{true, true}, {ping, ftp}, a},
		{{true, false}, {ping}, a},
		{{false, true}, {ftp}, BADID},
	};
	for (const Case& c : cases) {
		uint32_t dev = addDevice("dev " + std::to_string(c.found[0]) + std::to_string(c.found[1]));
		discover(dev, c.found);
		EXPECT_EQ(probesOf(dev), c.services);
		EXPECT_EQ(device(dev)->typeID, c.type);
		for (auto& s : device(dev)->services)
			EXPECT_EQ(s->status, SERVICE_UP);
	}
}

TEST_F(DiscoveryTest, ServicesTheTypeIgnoresAreRemovedAtTheEnd)
{
	// ftp is allowed, so the type can fit when both probes answer, and ignored, so its service
	// goes afterwards.
	addType("quiet", {ping}, {ping, ftp}, {ftp});
	uint32_t dev = addDevice("dev1");
	discover(dev, {true, true});
	EXPECT_EQ(probesOf(dev), std::vector<uint32_t>{ping});
}

TEST_F(DiscoveryTest, ProbesInUseAreNotTriedAndASecondRequestStartsNoSecondRun)
{
	uint32_t dev = addDevice("dev1");
	addService(dev, ping);
	// Drops what the new service has sent itself, so open() counts discovery requests only.
	hooks.requests.clear();
	ASSERT_FALSE(zt::isError(command(kDevices, dev, 1)));
	EXPECT_EQ(hooks.open(), 1u) << "only the probe not in use";
	ASSERT_FALSE(zt::isError(command(kDevices, dev, 1)));
	EXPECT_EQ(hooks.open(), 1u);
	EXPECT_TRUE(device(dev)->discovering());
	hooks.answerAll(echoAnswered());
	EXPECT_FALSE(device(dev)->discovering());
}

TEST_F(DiscoveryTest, CompletionCallbacksRunOnceAtTheEnd)
{
	uint32_t dev = addDevice("dev1");
	std::vector<uint32_t> done;
	auto first = device(dev)->probeNewServices([&](uint32_t id) { done.push_back(id); }, config()->discoverSkipProbes,
		false, false);
	// The empty skip list would let in more than two probes; the count staying at 2 shows that
	// this call joins the first run.
	auto second = device(dev)->probeNewServices([&](uint32_t id) { done.push_back(id); }, {}, false, false);
	EXPECT_EQ(hooks.open(), 2u);
	hooks.answerAll(echoTimedOut());
	EXPECT_EQ(done, (std::vector<uint32_t>{dev, dev}));
	EXPECT_TRUE(device(dev)->services.empty());
}

}  // namespace
}  // namespace monitortest
