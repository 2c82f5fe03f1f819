// Registration of the device, group, type, network, service, probe and agent
// types: each type's own fields in its table order, with the ids of its block
// (Agent 5, Device 8, Device Group 9, Device Type 10, Network 11, Service 12,
// Probe 14).
#include "base/schema/device_types.h"

#include "base/convert/factories.h"
#include "base/enum/enums.h"
#include "base/schema/field_shorthands.h"
#include "base/schema/registration.h"
#include "platform/courier/clock.h"

namespace {

using schema_fields::STATUS;

using schema_fields::selection;

}  // namespace

// mapElement is not in the field table that registerNetwork builds, so it is copied by hand here.
// Another member outside that table would need its own line as well.
void Network::copyFrom(const BaseObject& other)
{
	BaseObject::copyFrom(other);
	// The pointer form of the cast yields null instead of throwing, so a source that is not a
	// Network leaves this object's mapElement as it was.
	if (auto* o = dynamic_cast<const Network*>(&other))
		mapElement = o->mapElement;
}

// The record is built on the first call and then lives until the program ends, so the returned
// reference stays valid. Being local to the function, it is ready even when an Agent or Device is
// constructed during static initialisation, since their member defaults call this.
const SharedText& defaultLoginUser()
{
	static const SharedText user("admin");
	return user;
}

// The initialiser here takes the place of the header's default of 0. The time is cut to 32 bits,
// the width of the other time members.
Service::Service() : timeSinceChanged(uint32_t(zt::wallSeconds())) {}

// Writes nothing but the two durations, so it can be called again with a later now. The
// subtractions are unsigned: an end time before its start does not go negative but wraps, as 5 - 7
// gives 4294967294.
void Service::updateDurations(uint32_t now)
{
	// Down (2) and acked (3): the service has been down since it last changed;
	// up (1) and unstable (4): up since then; unknown (0): neither is known.
	switch (status) {
	case 2:
	case 3:
		upDuration = now - timePrevUp;
		downDuration = timeSinceChanged - timePrevDown;
		break;
	case 1:
	case 4:
		upDuration = timeSinceChanged - timePrevUp;
		downDuration = now - timePrevDown;
		break;
	// Besides 0, this branch takes any status number above 4. In a new service status and both
	// timePrev members are 0, so both durations come out equal to now.
	default:
		upDuration = now - timePrevUp;
		downDuration = now - timePrevDown;
		break;
	}
}

// The mask is ignored because the durations are not fields: no load brings them, and they depend
// on the clock, so each load works them out again whatever it carried. Constructing a view from a
// Service does not run this; it copies the durations as they stand.
void ServiceView::loaded(uint32_t mask)
{
	(void)mask;
	updateDurations(uint32_t(zt::wallSeconds()));
}

// The registration functions here share one pattern. The lambda makes a default object, the parent
// is looked up with reg.at and so must be registered first, and each add call ties a name to a
// member and an id. An id is 0x100000 plus 1000 times the type's number plus the field's number in
// its block: for Agent, 0x100000 + 5000 + 0 = 0x101388.
void registerAgent(ObjectBase& reg)
{
	using T = Agent;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root), typeNumberOf(TypeIndex::Agent),
		"Agent", TypeIndex::Agent);
	t->addRaw("uniqueID", &T::uniqueID, 0x101388);
	t->addObjectId("parentID", &T::parentID, 0x101389);
	t->addNumber("origID", &T::origID, 0x10138A);
	t->addBool("enabled", &T::enabled, 0x10138B);
	t->addAddress("address", &T::address, 0x10138C);
	// Number 11 of the block, although registered between numbers 4 and 6.
	t->addNumber("paneloPort", &T::paneloPort, 0x101393);
	// This is number 6, 0x10138E; number 5, 0x10138D, has no field in this table. Ids are written
	// out and not counted, so a gap does not shift the ones after it.
	t->addString("user", &T::user, 0x10138E);
	// The add call returns a pointer to the new field's description, and the mark is set through
	// it.
	t->addString("pwd", &T::pwd, 0x10138F)->secret = true;
	t->addBool("secure", &T::secure, 0x101390);
}

// The order of the calls is the table order, which follows neither the member layout in the header
// nor strictly the ids. Moving a member in the class is therefore independent of this list, but
// moving a call changes the table.
void registerDevice(ObjectBase& reg)
{
	using T = Device;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Device), "Device", TypeIndex::Device);
	t->addAddressList("addresses", &T::addresses, 0x101F40);
	t->addStringList("dnsNames", &T::dnsNames, 0x101F41);
	// The member stays a plain number; the selection convertor ties it to the values of the enum.
	// The kind PROP_U32 has to be spelled out because the convertor comes after it in the argument
	// list.
	t->addNumber("lookup", &T::lookup, 0x101F42, PROP_U32, selection(EnumId::NameLookupEnum));
	t->addNumber("lookupInterval", &T::lookupInterval, 0x101F43);
	// The bytes are one flat buffer, so the convertor is made of two parts: the adapter for the
	// list of records and the convertor for a single MAC. Two addresses take 12 bytes.
	t->addRaw("macs", &T::macs, 0x101F44, PROP_RAW, newListConvertor(newMacListAdapter(), newMacConvertor()));
	t->addNumber("macLookup", &T::macLookup, 0x101F45, PROP_U32, selection(EnumId::MacLookupEnum));
	t->addString("user", &T::user, 0x101F46);
	t->addString("pwd", &T::pwd, 0x101F47)->secret = true;
	// Status and secrecy are set separately: STATUS is an argument of the call, while secret is
	// marked on the result.
	t->addString("passwordCopy", &T::passwordCopy, 0x101F48, PROP_STRING, STATUS)->secret = true;
	t->addBool("secureMode", &T::secureMode, 0x101F49);
	t->addBool("talmor", &T::talmor, 0x101F4A);
	t->addBool("wardexServer", &T::wardexServer, 0x101F4B);
	t->addObjectId("typeID", &T::typeID, 0x101F4C);
	t->addObjectId("agentID", &T::agentID, 0x101F4D);
	t->addObjectId("snmpProfileID", &T::snmpProfileID, 0x101F4E);
	// The nullptr fills the convertor's place so that STATUS lands in the flags' place. The string
	// and bool calls have no such place and take STATUS right after the kind.
	t->addNumberList("netMapIDs", &T::netMapIDs, 0x101F4F, PROP_U32_LIST, nullptr, STATUS);
	t->addNumberList("netMapElementIDs", &T::netMapElementIDs, 0x101F50, PROP_U32_LIST, nullptr, STATUS);
	t->addBool("probeEnabled", &T::probeEnabled, 0x101F51);
	t->addNumber("probeInterval", &T::probeInterval, 0x101F52);
	t->addNumber("probeTimeout", &T::probeTimeout, 0x101F53);
	t->addNumber("probeDownCount", &T::probeDownCount, 0x101F54);
	t->addBool("notifyUse", &T::notifyUse, 0x101F55);
	t->addNumberList("notifyIDs", &T::notifyIDs, 0x101F56);
	t->addNumberList("parentIDs", &T::parentIDs, 0x101F57);
	t->addString("customField1", &T::customField1, 0x101F58);
	t->addString("customField2", &T::customField2, 0x101F59);
	t->addString("customField3", &T::customField3, 0x101F5A);
	t->addNumber("status", &T::status, 0x101F5B, PROP_U32, selection(EnumId::DeviceStatusEnum), STATUS);
	t->addNumber("servicesCount", &T::servicesCount, 0x101F5C, PROP_U32, nullptr, STATUS);
	t->addNumber("servicesUnknown", &T::servicesUnknown, 0x101F5D, PROP_U32, nullptr, STATUS);
	t->addNumber("servicesUp", &T::servicesUp, 0x101F5E, PROP_U32, nullptr, STATUS);
	t->addNumber("servicesUnstable", &T::servicesUnstable, 0x101F5F, PROP_U32, nullptr, STATUS);
	t->addNumber("servicesDown", &T::servicesDown, 0x101F60, PROP_U32, nullptr, STATUS);
	t->addNumber("servicesAcked", &T::servicesAcked, 0x101F61, PROP_U32, nullptr, STATUS);
	t->addBool("talConnected", &T::talConnected, 0x101F62, PROP_BOOL, STATUS);
	// Number 41 of the block, although registered between numbers 34 and 35.
	t->addBool("talAgent", &T::talAgent, 0x101F69, PROP_BOOL, STATUS);
	t->addString("talStatus", &T::talStatus, 0x101F63, PROP_STRING, STATUS);
	t->addString("talVersion", &T::talVersion, 0x101F64, PROP_STRING, STATUS);
	t->addString("talArch", &T::talArch, 0x101F65, PROP_STRING, STATUS);
	t->addString("talBoard", &T::talBoard, 0x101F66, PROP_STRING, STATUS);
	t->addString("talUpgradeStatus", &T::talUpgradeStatus, 0x101F67, PROP_STRING, STATUS);
	t->addString("talPackages", &T::talPackages, 0x101F68, PROP_STRING, STATUS);
}

// Block 9 starts at 0x100000 + 9000 = 0x102328.
void registerDeviceGroup(ObjectBase& reg)
{
	using T = DeviceGroup;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::DeviceGroup), "Device Group", TypeIndex::DeviceGroup);
	t->addNumberList("deviceIDs", &T::deviceIDs, 0x102328);
}

// The parent is the entry at TypeIndex::BaseObject, where the other types registered here use
// Root. It goes with the class, which derives from OrderedObject while the others derive directly
// from BaseObject, so the two must change together.
void registerDeviceType(ObjectBase& reg)
{
	using T = DeviceType;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::BaseObject),
		typeNumberOf(TypeIndex::DeviceType), "Device Type", TypeIndex::DeviceType);
	t->addNumberList("requiredServices", &T::requiredServices, 0x102710);
	t->addNumberList("allowedServices", &T::allowedServices, 0x102711);
	t->addNumberList("ignoredServices", &T::ignoredServices, 0x102712);
	t->addObjectId("imageID", &T::imageID, 0x102713);
	t->addNumber("imageScale", &T::imageScale, 0x102714);
	t->addString("url", &T::url, 0x102715);
}

void registerNetwork(ObjectBase& reg)
{
	using T = Network;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Network), "Network", TypeIndex::Network);
	// The plain address list would treat each word as an address of its own. The range adapter and
	// network convertor are given because a subnet is two words, address and netmask: three
	// subnets make six elements.
	t->addAddressList("subnets", &T::subnets, 0x102AF8, PROP_IP_LIST,
		newListConvertor(newRangeListAdapter(), newNetworkConvertor()));
	t->addObjectId("netMapID", &T::netMapID, 0x102AF9);
	t->addObjectId("netMapElementID", &T::netMapElementID, 0x102AFA);
}

// upDuration and downDuration are left out on purpose of this table, as they are derived values
// that updateDurations fills.
void registerService(ObjectBase& reg)
{
	using T = Service;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Service), "Service", TypeIndex::Service);
	t->addBool("enabled", &T::enabled, 0x102EE0);
	t->addObjectId("deviceID", &T::deviceID, 0x102EE1);
	t->addObjectId("agentID", &T::agentID, 0x102EE2);
	t->addObjectId("probeID", &T::probeID, 0x102EE3);
	t->addNumber("probePort", &T::probePort, 0x102EE4);
	t->addNumber("probeInterval", &T::probeInterval, 0x102EE5);
	t->addNumber("probeTimeout", &T::probeTimeout, 0x102EE6);
	t->addNumber("probeDownCount", &T::probeDownCount, 0x102EE7);
	t->addBool("notifyUse", &T::notifyUse, 0x102EE8);
	t->addNumberList("notifyIDs", &T::notifyIDs, 0x102EE9);
	t->addBool("acked", &T::acked, 0x102EEA);
	t->addBool("history", &T::history, 0x102EEB);
	t->addObjectId("dataSourceID", &T::dataSourceID, 0x102EEC);
	// Unlike the status of a Device, this one is registered without STATUS, as are the value,
	// times and counter below. Adding the flag would class them with problemDescription, the one
	// status field of this type.
	t->addNumber("status", &T::status, 0x102EED, PROP_U32, selection(EnumId::ServiceStatusEnum));
	t->addNumber64("value", &T::value, 0x102EEE);
	// PROP_DATE sets this apart as a point in time. The four members that follow have the same C++
	// type but go through the interval convertor.
	t->addNumber("timeSinceChanged", &T::timeSinceChanged, 0x102EEF, PROP_DATE);
	t->addNumber("timeLastUp", &T::timeLastUp, 0x102EF0, PROP_U32, newIntervalConvertor());
	t->addNumber("timeLastDown", &T::timeLastDown, 0x102EF1, PROP_U32, newIntervalConvertor());
	t->addNumber("timePrevUp", &T::timePrevUp, 0x102EF2, PROP_U32, newIntervalConvertor());
	t->addNumber("timePrevDown", &T::timePrevDown, 0x102EF3, PROP_U32, newIntervalConvertor());
	t->addNumber("probesDown", &T::probesDown, 0x102EF4);
	t->addString("problemDescription", &T::problemDescription, 0x102EF5, PROP_STRING, STATUS);
}

// One table serves every kind of probe, so an object carries the fields of all kinds whatever its
// typeID, and the unused ones keep their defaults unless set.
void registerProbe(ObjectBase& reg)
{
	using T = Probe;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root), typeNumberOf(TypeIndex::Probe),
		"Probe", TypeIndex::Probe);
	t->addObjectId("typeID", &T::typeID, 0x1036B0);
	t->addObjectId("agentID", &T::agentID, 0x1036B1);
	t->addNumber("defaultPort", &T::defaultPort, 0x1036B2);
	t->addNumber("icmpSize", &T::icmpSize, 0x1036B3);
	t->addNumber("icmpTtl", &T::icmpTtl, 0x1036B4);
	t->addNumber("icmpRetryCount", &T::icmpRetryCount, 0x1036B5);
	t->addNumber("icmpRetryInterval", &T::icmpRetryInterval, 0x1036B6);
	t->addNumber("randomProbability", &T::randomProbability, 0x1036B7);
	t->addBool("tcpOnlyConnect", &T::tcpOnlyConnect, 0x1036B8);
	t->addBool("tcpFirstReceive", &T::tcpFirstReceive, 0x1036B9);
	t->addString("tcpSend1", &T::tcpSend1, 0x1036BA);
	t->addString("tcpReceive1", &T::tcpReceive1, 0x1036BB);
	t->addString("tcpSend2", &T::tcpSend2, 0x1036BC);
	t->addString("tcpReceive2", &T::tcpReceive2, 0x1036BD);
	t->addString("tcpSend3", &T::tcpSend3, 0x1036BE);
	t->addString("tcpReceive3", &T::tcpReceive3, 0x1036BF);
	t->addString("dnsName", &T::dnsName, 0x1036C0);
	t->addAddressList("dnsAddresses", &T::dnsAddresses, 0x1036C1);
	// Number 19 of the block, although registered before number 18.
	t->addObjectId("snmpProfileID", &T::snmpProfileID, 0x1036C3);
	t->addBool("snmpAvailIfUp", &T::snmpAvailIfUp, 0x1036C2);
	t->addNumberList("snmpOid", &T::snmpOid, 0x1036C4, PROP_U32_LIST, newSnmpOidConvertor());
	t->addNumber("snmpOidType", &T::snmpOidType, 0x1036C5, PROP_U32, selection(EnumId::SnmpOidTypeEnum));
	t->addNumber("snmpCompareMethod", &T::snmpCompareMethod, 0x1036C6, PROP_U32, selection(EnumId::CompareMethodEnum));
	t->addNumber("snmpValueNumber", &T::snmpValueNumber, 0x1036C7);
	t->addAddress("snmpValueIP", &T::snmpValueIP, 0x1036C8);
	t->addNumber64("snmpValueBigNumber", &T::snmpValueBigNumber, 0x1036C9);
	t->addString("snmpValueString", &T::snmpValueString, 0x1036CA);
	t->addNumberList("snmpValueOid", &T::snmpValueOid, 0x1036CB, PROP_U32_LIST, newSnmpOidConvertor());
	t->addNumber("logicType", &T::logicType, 0x1036CC, PROP_U32, selection(EnumId::LogicTypeEnum));
	// A new probe's list is not empty: it holds a single BADID, so code that walks it has to
	// expect an entry that names no probe.
	t->addNumberList("logicProbeIDs", &T::logicProbeIDs, 0x1036CD);
	t->addString("functionAvailable", &T::functionAvailable, 0x1036CE);
	t->addString("functionError", &T::functionError, 0x1036CF);
	t->addString("functionValue", &T::functionValue, 0x1036D0);
	t->addString("functionUnit", &T::functionUnit, 0x1036D1);
}
