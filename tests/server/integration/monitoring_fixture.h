// MonitoringFixture: the running suite with the probe agent beside it and a
// running server, and the device, probe and service requests a client sends,
// built from schema objects so that the field keys are the schema's.
#pragma once

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "platform/courier/message_json.h"
#include "server/monitor/device_work.h"
#include "server/monitor/probe_kinds.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {

class MonitoringFixture : public WardexFixture {
protected:
	void SetUp() override
	{
		WardexFixture::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(startProbeAgent());
		ASSERT_EQ(setSettings(true, "data").status, 0);
		ASSERT_TRUE(waitState("running"));
	}

	// The counters once the outage history has taken at least rounds probe
	// results of each of services services; patience bounds the wait.
	zt::message afterRounds(uint64_t rounds, uint32_t services, std::chrono::seconds patience)
	{
		zt::message now;
		EXPECT_TRUE(eventually(
			[&] {
				now = counters();
				return now.get<uint64_t>(SETTINGS_COUNT_CHANGES_TAKEN) >= rounds * services;
			},
			patience, std::chrono::milliseconds(200)))
			<< zt::toJson(now);
		return now;
	}

	// The probe agent, beside talmord; on loopback only unless a test says otherwise.
	virtual Process* startProbeAgent() { return startProgram(PROBEAGENT_BIN, {}, 104); }

	// The reply to an add of object to the map at path.
	ZtcResult add(const char* path, BaseObject& object)
	{
		zt::message fields;
		object.save(fields, MASK_CLIENT);
		return ztc({path, "--cmd", kAddCommand, zt::toJson(fields)});
	}
	// The new object's id; BADID (and a test failure) when refused.
	uint32_t added(const char* path, BaseObject& object)
	{
		ZtcResult r = add(path, object);
		EXPECT_EQ(r.status, 0) << r.out << r.err;
		return r.status == 0 ? r.reply.get<uint32_t>(zt::OBJ_ID) : BADID;
	}
	uint32_t addDevice(const std::string& name, const char* address)
	{
		Device d;
		d.name = name;
		d.addresses = {inet_addr(address)};
		return added(kDevices, d);
	}
	// A device named name at 127.0.0.1 whose SNMP (v2c, community) goes to
	// port through a profile of the same name, each request tried tries
	// times for tryTimeoutMs; its id.
	uint32_t snmpDevice(const std::string& name, uint16_t port, const char* community, uint32_t tryTimeoutMs,
		uint32_t tries = 1)
	{
		SnmpProfile profile;
		profile.name = name;
		profile.version = 1;  // v2c
		profile.port = port;
		profile.community = community;
		profile.tryCount = tries;
		profile.tryTimeout = tryTimeoutMs;
		Device d;
		d.name = name;
		d.addresses = {inet_addr("127.0.0.1")};
		d.snmpProfileID = added(kSnmpProfiles, profile);
		return added(kDevices, d);
	}
	// A TCP probe that only connects to port.
	uint32_t addConnectProbe(const char* name, uint16_t port)
	{
		Probe p;
		p.name = name;
		p.typeID = PROBE_TCP;
		p.tcpOnlyConnect = true;
		p.defaultPort = port;
		return added(kProbes, p);
	}
	// A service of probe on device with an interval of 5 s.
	uint32_t addService(uint32_t device, uint32_t probe, uint32_t downCount = 2, uint32_t port = 0)
	{
		Service s;
		s.deviceID = device;
		s.probeID = probe;
		s.probeInterval = 5;
		s.probeDownCount = downCount;
		s.probePort = port;
		return added(kServices, s);
	}
	// Every object of the map at path, as read by a client (fields of mask 7).
	std::vector<zt::message> all(const char* path) { return pagedItems(path, 7, 100); }
	// The id of the object of that name in the map at path; BADID when none.
	uint32_t idNamed(const char* path, const std::string& name)
	{
		for (const zt::message& item : all(path))
			if (item.get<std::string>(zt::OBJ_NAME) == name)
				return item.get<uint32_t>(zt::OBJ_ID);
		return BADID;
	}
	// The id of the probe of that name; BADID when none.
	uint32_t probeId(const std::string& name) { return idNamed(kProbes, name); }
	// The object as the server serves it.
	zt::message get(const char* path, uint32_t id)
	{
		zt::message m;
		m.insert(zt::OBJ_ID, id);
		return ztc({path, "--cmd", kGetCommand, zt::toJson(m)}).reply;
	}
	ZtcResult set(const char* path, uint32_t id, zt::message fields)
	{
		fields.insert(zt::OBJ_ID, id);
		return ztc({path, "--cmd", kSetCommand, zt::toJson(fields)});
	}
	ZtcResult command(const char* path, uint32_t id, uint32_t cmd)
	{
		zt::message m;
		m.insert(zt::OBJ_ID, id);
		return ztc({path, "--cmd", std::to_string(cmd), zt::toJson(m)});
	}
	// The message key of a field of a schema type.
	static uint32_t key(TypeIndex type, const char* field)
	{
		const ObjectProperty* p = typeInterface(type)->findProperty(field);
		EXPECT_NE(p, nullptr) << field;
		return p ? p->key : 0;
	}
	// The service's read fields, until pred holds; false after timeout.
	template <class Pred>
	bool waitService(uint32_t id, Pred pred, std::chrono::seconds timeout = std::chrono::seconds(15))
	{
		return eventually([&] { return pred(get(kServices, id)); }, timeout, std::chrono::milliseconds(200));
	}
	// The service once its first probe is judged (a failure when not within 20 s).
	zt::message judged(uint32_t service)
	{
		EXPECT_TRUE(waitService(
			service, [&](const zt::message& m) { return serviceStatus(m) != SERVICE_UNKNOWN; },
			std::chrono::seconds(20)))
			<< "service " << service;
		return get(kServices, service);
	}
	// An element drawing the device on the network map; its id.
	uint32_t drawDevice(uint32_t device, uint32_t map)
	{
		constexpr uint32_t kItemElement = 0, kDeviceItem = 0;  // ElementTypeEnum, ItemTypeEnum
		NetworkMapElement e;
		e.mapID = map;
		e.type = kItemElement;
		e.itemType = kDeviceItem;
		e.itemID = device;
		return added(kElements, e);
	}
	// The element's label as the map shows it.
	std::string elementLabel(uint32_t element)
	{
		return get(kElements, element).get<std::string>(key(TypeIndex::NetworkMapElement, "label"));
	}
	// Map labels worked out again every second rather than every minute.
	void refreshLabelsEachSecond()
	{
		ZtcResult refresh = ztc({kConfig, "--cmd", "0xfe000e",
			"{" + u32Field(key(TypeIndex::ServerConfiguration, "mapLabelRefreshInterval"), 1) + "}"});
		ASSERT_EQ(refresh.status, 0) << refresh.out;
	}
	// A device without an address drawn on map: its label's reads fail at
	// once, so it begins a round at every refresh of the map's labels, a
	// clock for checks that nothing else happens meanwhile; its element.
	uint32_t drawClock(uint32_t map)
	{
		Device clock;
		clock.name = "clock";
		return drawDevice(added(kDevices, clock), map);
	}
	// Waits until the server has begun rounds more label rounds than when
	// called. A check that nothing more happens over some rounds decides
	// then: a busy machine runs them late, where a fixed wait would see
	// fewer of them.
	void waitLabelRounds(uint64_t rounds)
	{
		const auto begun = [&] { return counters().get<uint64_t>(SETTINGS_COUNT_LABEL_ROUNDS); };
		const uint64_t before = begun();
		uint64_t now = before;
		EXPECT_TRUE(eventually([&] { return (now = begun()) >= before + rounds; }, std::chrono::seconds(120),
			std::chrono::milliseconds(200)))
			<< now - before << " label rounds of " << rounds << " begun";
	}
	// The MAC-mapping poll walks the SNMP tables of one device after another
	// (on their own clock, not in the expression reads' lane), the first
	// some seconds after the start, and would send requests of its own to
	// the relay once the crowd is drawn. A device without an address, added first, is the
	// one it walks then, asking nothing; the next comes a day's share later.
	void quietMacPoll()
	{
		constexpr uint32_t kDay = 86400;
		ZtcResult interval = ztc({kConfig, "--cmd", "0xfe000e",
			"{" + u32Field(key(TypeIndex::ServerConfiguration, "macMappingRefreshInterval"), kDay) + "}"});
		ASSERT_EQ(interval.status, 0) << interval.out;
		Device nowhere;
		nowhere.name = "nowhere";
		ASSERT_NE(added(kDevices, nowhere), BADID);
	}

	uint32_t serviceStatus(const zt::message& m) { return m.get<uint32_t>(key(TypeIndex::Service, "status")); }
	std::string problem(const zt::message& m)
	{
		return m.get<std::string>(key(TypeIndex::Service, "problemDescription"));
	}

	Common common;
};

}  // namespace wardex::test
