// The server's maps with discovery on a manual clock: every bus request of
// a run (echoes, names, SNMP, the probe agent) is held by fake hooks for
// the test to answer; the router's address lists are a fake.
#pragma once

#include <arpa/inet.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/convert/address_convertors.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "tests/server/monitor/monitor_fixture.h"

namespace discoverytest {

using namespace monitortest;

constexpr uint32_t kDiscoverInfos = 11;

inline uint32_t ip(const char* text) { return inet_addr(text); }

// Lists by id, each a set of network-order addresses; the watched list's id
// comes with its name.
class FakeBlackLists : public BlackListSource {
public:
	class Watch : public BlackListWatch {
	public:
		explicit Watch(uint32_t id) : id_(id) {}
		uint32_t listId() const override { return id_; }

	private:
		uint32_t id_;
	};
	std::unique_ptr<BlackListWatch> watch(const std::string& name, std::function<void()> changed) override
	{
		watched.push_back(name);
		onChange = std::move(changed);
		auto found = ids.find(name);
		return std::make_unique<Watch>(found == ids.end() ? BADID : found->second);
	}
	bool holds(uint32_t listId, uint32_t address) override
	{
		auto list = lists.find(listId);
		return list != lists.end() && list->second.count(address) > 0;
	}

	std::map<std::string, uint32_t> ids;
	std::map<uint32_t, std::set<uint32_t>> lists;
	std::vector<std::string> watched;
	std::function<void()> onChange;
};

class DiscoveryTest : public MonitorTest {
protected:
	DiscoveryTest()
	{
		auto lists = std::make_unique<FakeBlackLists>();
		blackLists = lists.get();
		infos()->setBlackLists(std::move(lists));
		localMap = named<NetworkMap>(kNetMaps, "Local")->id;
	}

	SrvDiscoverInfos* infos() { return static_cast<SrvDiscoverInfos*>(map(kDiscoverInfos)); }
	DiscoverInfoWork* run(uint32_t id) { return static_cast<DiscoverInfoWork*>(infos()->find(id)); }
	std::vector<DiscoverInfoWork*> runs()
	{
		std::vector<DiscoverInfoWork*> out;
		for (BaseObject* o = infos()->next(nullptr); o; o = infos()->next(o))
			out.push_back(static_cast<DiscoverInfoWork*>(o));
		return out;
	}
	// A discovery of first-last on the map Local, as a client adds it.
	DiscoverInfo discovery(const char* first, const char* last)
	{
		DiscoverInfo d;
		d.name = std::string(first) + "-" + last;
		d.netMapID = localMap;
		d.network = IpRange{ip(first), ip(last)};
		d.agentID = 0;
		return d;
	}
	zt::message addDiscovery(DiscoverInfo d)
	{
		zt::message fields;
		d.save(fields, MASK_CLIENT);
		return call(kDiscoverInfos, zt::CMD_ADDOBJ, fields);
	}
	uint32_t added(DiscoverInfo d)
	{
		zt::message reply = addDiscovery(std::move(d));
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID, BADID);
	}
	// Network Maps command on Local with the fields of d.
	zt::message mapCommand(uint32_t command, DiscoverInfo d = {})
	{
		zt::message fields;
		d.save(fields, MASK_CLIENT);
		fields.insert(zt::OBJ_ID, localMap);
		return call(kNetMaps, command, fields);
	}
	// Targets (dotted) of the echoes asked since the last look.
	std::vector<std::string> newEchoes()
	{
		std::vector<std::string> out;
		for (; seen < hooks.requests.size(); seen++) {
			const zt::message& m = hooks.requests[seen].msg;
			if (m.get<std::vector<uint32_t>>(zt::SYS_TO) == std::vector<uint32_t>{probebus::kPingService})
				out.push_back(ipToText(m.get<zt::Be32>(probebus::kPingTarget).value));
		}
		return out;
	}
	void seconds(uint64_t s) { clock.advance(s * 1000); }
	uint32_t now() const { return uint32_t(zt::wallSeconds()); }

	FakeBlackLists* blackLists = nullptr;
	uint32_t localMap = BADID;
	size_t seen = 0;
};

}  // namespace discoverytest
