// The typed maps of the catalogue built together as the server
// builds them: each under its type number, on a looper that records what the
// maps send, and found by number through the map directory.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../amsgmap_fixtures.h"
#include "common/maps/address_list_maps.h"
#include "common/maps/chart_maps.h"
#include "common/maps/config_maps.h"
#include "common/maps/device_maps.h"
#include "common/maps/network_maps.h"
#include "common/maps/rule_maps.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "tests/support/map_numbers.h"
#include "tests/support/recording_looper.h"

namespace typedmaps {

using zt::message;

using wardex::test::RecordingLooper;

// The maps' type numbers, by which the tests address them.
using namespace mapnumbers;

// Request fields: a name, added to m.
inline message named(const std::string& name, message m = {})
{
	m.insert(zt::OBJ_NAME, name);
	return m;
}

// The client's fields (mask 5) of a new T filled by fill, without its id.
template <class T>
message fieldsOf(const std::function<void(T&)>& fill)
{
	ref<T> object(new T);
	fill(*object);
	message m;
	object->save(m, MASK_CLIENT);
	m.remove(zt::OBJ_ID);
	return m;
}

class TypedMapsTest : public maptest::MapTest, public MapDirectory {
protected:
	TypedMapsTest()
	{
		mapServices.directory = this;
		for (AMsgMap* map : all()) {
			map->setServices(mapServices);
			ref<BaseObject> probe(map->newObject());
			map->id = probe->getInterface()->number();
			byNumber[map->id] = map;
			looper.addHandler(map->id, map);
		}
	}

	AMsgMap* findMap(uint32_t number) override
	{
		auto it = byNumber.find(number);
		return it == byNumber.end() ? nullptr : it->second;
	}
	AMsgMap& map(uint32_t number)
	{
		AMsgMap* found = findMap(number);
		EXPECT_NE(found, nullptr) << number;
		return *found;
	}

	// Every map of the file, in the server's construction order.
	std::vector<AMsgMap*> all() const
	{
		return {configs.get(), snmpProfiles.get(), agents.get(), syslogRules.get(), trapRules.get(), tools.get(),
			files.get(), versions.get(), deviceGroups.get(), notes.get(), addressLists.get(), addressEntries.get(),
			netMaps.get(), discoverInfos.get(), probes.get(), deviceTypes.get(), devices.get(), networks.get(),
			links.get(), linkTypes.get(), services.get(), remoteActions.get(), notifications.get(), functions.get(),
			mibNodes.get(), mibModules.get(), dataSources.get(), charts.get(), chartLines.get()};
	}

	// The server's own add of a new object of the map named name; its id.
	uint32_t put(AMsgMap& target, const std::string& name)
	{
		ref<BaseObject> object(target.newObject());
		object->name = name;
		return target.add(object.get());
	}
	template <class T>
	T* put(AMsgMap& target, const std::string& name, const std::function<void(T&)>& fill)
	{
		ref<T> object(static_cast<T*>(target.newObject()));
		object->name = name;
		fill(*object);
		target.add(object.get());
		return object.get();
	}

	// Client requests, as they reach the command operations.
	message addTo(AMsgMap& target, const message& fields)
	{
		return target.cmdAddObj(maptest::request(zt::CMD_ADDOBJ, fields));
	}
	// A set of id carrying fields.
	message setIn(AMsgMap& target, uint32_t objectId, message fields)
	{
		fields.insert(zt::OBJ_ID, objectId);
		return target.cmdSetObj(maptest::request(zt::CMD_SETOBJ, fields), objectId);
	}
	message removeFrom(AMsgMap& target, uint32_t objectId)
	{
		message m;
		m.insert(zt::OBJ_ID, objectId);
		return target.cmdRemoveObj(maptest::request(zt::CMD_REMOVEOBJ, m), objectId);
	}
	message moveIn(AMsgMap& target, uint32_t objectId, uint32_t nextId)
	{
		message m;
		m.insert(zt::OBJ_ID, objectId);
		m.insert(zt::OBJ_NEXT_ID, nextId);
		return target.cmdMoveObj(maptest::request(zt::CMD_MOVEOBJ, m), objectId);
	}
	std::vector<std::string> names(const AMsgMap& target) const
	{
		std::vector<std::string> out;
		for (BaseObject* o = target.next(nullptr); o; o = target.next(o))
			out.push_back(o->name);
		return out;
	}

	RecordingLooper looper;  // outlives the maps registered on it
	std::map<uint32_t, AMsgMap*> byNumber;

	ref<ServerConfigurations> configs{new ServerConfigurations};
	ref<SnmpProfiles> snmpProfiles{new SnmpProfiles};
	ref<Agents> agents{new Agents};
	ref<SyslogRules> syslogRules{new SyslogRules};
	ref<SnmpTrapRules> trapRules{new SnmpTrapRules};
	ref<Tools> tools{new Tools};
	ref<Files> files{new Files};
	ref<Versions> versions{new Versions};
	ref<DeviceGroups> deviceGroups{new DeviceGroups};
	ref<Notes> notes{new Notes};
	ref<AddressLists> addressLists{new AddressLists};
	ref<AddressListEntrys> addressEntries{new AddressListEntrys};
	ref<NetMaps> netMaps{new NetMaps};
	ref<DiscoverInfos> discoverInfos{new DiscoverInfos};
	ref<Probes> probes{new Probes};
	ref<DeviceTypes> deviceTypes{new DeviceTypes};
	ref<Devices> devices{new Devices};
	ref<Networks> networks{new Networks};
	ref<Links> links{new Links};
	ref<LinkTypes> linkTypes{new LinkTypes};
	ref<Services> services{new Services};
	ref<RemoteActions> remoteActions{new RemoteActions};
	ref<Notifications> notifications{new Notifications};
	ref<Functions> functions{new Functions};
	ref<MibNodes> mibNodes{new MibNodes};
	ref<MibModules> mibModules{new MibModules};
	ref<DataSources> dataSources{new DataSources};
	ref<Charts> charts{new Charts};
	ref<ChartLines> chartLines{new ChartLines};
};

}  // namespace typedmaps
