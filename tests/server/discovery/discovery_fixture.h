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
#include "server/discovery/discovery_group.h"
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

// SNMP tables answered at once from rows the test made, by table and
// network-order address; an address without rows reads as an empty table.
class FakeTables : public DiscoveryTables {
public:
	struct Read {
		DiscoveryTable table;
		uint32_t address;
		uint32_t profile;
		bool fresh;
	};
	ref<RefObject> read(DiscoveryTable table, uint32_t, uint32_t address, uint32_t profile, bool fresh,
		Done done) override
	{
		reads.push_back({table, address, profile, fresh});
		done(address, rows[{table, address}]);
		return {};
	}
	template <class Row>
	Row& add(DiscoveryTable table, uint32_t address)
	{
		ref<Row> row(new Row);
		rows[{table, address}].push_back(row);
		return *row;
	}
	SnmpIp& ip(uint32_t node, const char* address, const char* mask, uint32_t ifIndex = 1)
	{
		SnmpIp& row = add<SnmpIp>(DiscoveryTable::Ip, node);
		row.address = inet_addr(address);
		row.netmask = inet_addr(mask);
		row.ifIndex = ifIndex;
		return row;
	}
	std::map<std::pair<DiscoveryTable, uint32_t>, std::vector<ref<SnmpObject>>> rows;
	std::vector<Read> reads;
};

// The kinds of request a run sends, told by destination and command.
enum class Asked { Echo, Name, Snmp, Netbios, Management, Other };

inline Asked kindOf(const zt::message& m)
{
	auto to = m.get<std::vector<uint32_t>>(zt::SYS_TO);
	uint32_t command = m.get<uint32_t>(zt::SYS_COMMAND, BADID);
	if (to == std::vector<uint32_t>{22})
		return Asked::Echo;
	if (to == std::vector<uint32_t>{14} && command == 4)
		return Asked::Name;
	if (to == std::vector<uint32_t>{34})
		return Asked::Snmp;
	if (to == std::vector<uint32_t>{104} && command == 3)
		return Asked::Netbios;
	if (to == std::vector<uint32_t>{104} && command == 1 && m.get<uint32_t>(probebus::kAgentPort) == 8291)
		return Asked::Management;
	return Asked::Other;
}

// The network-order address a request is about.
inline uint32_t targetOf(const zt::message& m)
{
	switch (kindOf(m)) {
	case Asked::Echo:
		return m.get<zt::Be32>(probebus::kPingTarget).value;
	case Asked::Name:
		return m.get<zt::Be32>(4).value;
	case Asked::Snmp:
		return m.get<zt::Be32>(101).value;
	default:
		return m.get<zt::Be32>(probebus::kAgentAddress).value;
	}
}

inline zt::message snmpName(const std::string& name)
{
	zt::message varbind;
	varbind.insert(5, name);
	zt::message reply;
	reply.insert_vector(104, std::vector<zt::message>{varbind});
	return reply;
}

class DiscoveryTest : public MonitorTest {
protected:
	DiscoveryTest()
	{
		auto lists = std::make_unique<FakeBlackLists>();
		blackLists = lists.get();
		infos()->setBlackLists(std::move(lists));
		auto fakeTables = std::make_unique<FakeTables>();
		tables = fakeTables.get();
		infos()->setTables(std::move(fakeTables));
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
	// The discoveries that are running now (ended single-time ones stay to show how they ended).
	std::vector<DiscoverInfoWork*> scanningRuns()
	{
		std::vector<DiscoverInfoWork*> out;
		for (DiscoverInfoWork* run : runs())
			if (run->scanning)
				out.push_back(run);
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
	using MonitorTest::added;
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
	// Answers every open request of kind about address (network order; 0: any)
	// for which pick says yes; the answers may send new requests. How many were answered.
	size_t answer(Asked kind, uint32_t address, const zt::message& reply,
		std::function<bool(const zt::message&)> pick = nullptr)
	{
		size_t answered = 0;
		for (size_t i = 0; i < hooks.requests.size(); i++) {
			HeldRequest r = hooks.requests[i];
			if (*r.cancelled || kindOf(r.msg) != kind || (address && targetOf(r.msg) != address) ||
				(pick && !pick(r.msg)))
				continue;
			*hooks.requests[i].cancelled = true;
			r.callback(reply);
			answered++;
		}
		return answered;
	}
	// Kinds of the open requests about address.
	std::set<Asked> openAbout(uint32_t address)
	{
		std::set<Asked> out;
		for (const HeldRequest& r : hooks.requests)
			if (!*r.cancelled && kindOf(r.msg) != Asked::Echo && kindOf(r.msg) != Asked::Other &&
				targetOf(r.msg) == address)
				out.insert(kindOf(r.msg));
		return out;
	}
	// Fails every open request: probes, names, SNMP, everything.
	void failAll(Asked kind) { answer(kind, 0, zt::failedMsg("no answer")); }
	void seconds(uint64_t s) { clock.advance(s * 1000); }
	// Devices named name.
	DeviceWork* deviceNamed(const std::string& name) { return named<DeviceWork>(kDevices, name); }
	uint32_t now() const { return uint32_t(zt::wallSeconds()); }

	FakeBlackLists* blackLists = nullptr;
	FakeTables* tables = nullptr;
	uint32_t localMap = BADID;
	size_t seen = 0;
};

}  // namespace discoverytest
