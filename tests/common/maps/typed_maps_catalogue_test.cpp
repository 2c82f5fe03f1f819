// Each map class as the server builds it: its name, order, flags, notification
// mask and command policies, and which client operations its hooks accept,
// refuse with a rule of their own, or refuse as not implemented (yet).
#include "typed_maps_fixture.h"

namespace typedmaps {
namespace {

struct Shape {
	uint32_t number;
	const char* name;
	bool ordered;
	uint32_t notifyMask;
	bool logsChanges;
	bool hasNotes;
	bool isPersistent;
};

TEST_F(TypedMapsTest, NamesOrderFlagsAndNotificationMasks)
{
	constexpr uint32_t D = 0x20007, R = 7;
	const Shape shapes[] = {
		{kServerConfigurations, "Server Configurations", false, D, true, false, true},
		{kTools, "Tools", false, R, true, true, true},
		{kFiles, "Files", false, R, false, true, false},
		{kVersions, "Versions", false, R, true, true, true},
		{kNotes, "Notes", false, R, true, false, true},
		{kNetMaps, "Network Maps", false, D, false, true, true},
		{kDiscoverInfos, "Discover Infos", false, R, true, true, true},
		{kProbes, "Probes", false, R, true, true, true},
		{kDeviceTypes, "Device Types", true, R, true, true, true},
		{kDevices, "Devices", false, D, true, true, true},
		{kNetworks, "Networks", false, R, true, true, true},
		{kServices, "Services", false, D, true, true, true},
		{kRemoteActions, "Remote Actions", false, R, true, true, true},
		{kNotifications, "Notifications", false, R, true, true, true},
		{kLinks, "Links", false, R, true, true, true},
		{kAddressLists, "Address Lists", false, R, true, true, true},
		{kLinkTypes, "Link Types", true, R, true, true, true},
		{kDataSources, "Data Sources", false, D, true, true, true},
		{kCharts, "Charts", false, R, true, true, true},
		{kDeviceGroups, "Device Groups", false, R, true, true, true},
		{kMibNodes, "Mib Nodes", false, R, true, true, true},
		{kMibModules, "Mib Modules", false, R, true, true, true},
		{kFunctions, "Functions", false, R, true, true, true},
		{kSnmpProfiles, "Snmp Profiles", false, R, true, true, true},
		{kAgents, "Agents", false, R, true, true, true},
		{kSyslogRules, "Syslog Rules", true, R, true, true, true},
		{kSnmpTrapRules, "Snmp Trap Rules", true, R, true, true, true},
		{kChartLines, "Chart Lines", true, R, true, true, true},
		{kAddressListEntrys, "Address List Entrys", false, R, true, true, true},
	};
	ASSERT_EQ(std::size(shapes), all().size());
	for (const Shape& s : shapes) {
		SCOPED_TRACE(s.name);
		AMsgMap& m = map(s.number);
		EXPECT_EQ(m.name, s.name);
		EXPECT_EQ(m.ordered, s.ordered);
		EXPECT_EQ(m.notifyMask, s.notifyMask);
		EXPECT_EQ(m.logsChanges(), s.logsChanges);
		EXPECT_EQ(m.hasNotes(), s.hasNotes);
		EXPECT_EQ(m.isPersistent(), s.isPersistent);
		ref<BaseObject> object(m.newObject());
		EXPECT_EQ(object->getInterface()->name(), m.type);
	}
}

TEST_F(TypedMapsTest, CommandPolicies)
{
	struct Case {
		uint32_t number;
		uint32_t command;
		uint32_t bits;  // required permission bits
	};
	const Case cases[] = {
		{kDevices, 1, 128},
		{kDevices, 2, 128},
		{kDevices, 3, 128},
		{kDevices, 4, 128},
		{kDevices, 5, 128},
		{kDevices, 8, 128},
		{kDevices, 9, 128},
		{kDevices, 10, 128},
		{kNetMaps, 32, 128},
		{kNetMaps, 33, 128},
		{kNotifications, 1, 128},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(map(c.number).name + " command " + std::to_string(c.command));
		EXPECT_EQ(map(c.number).getPolicies().table().at(c.command), c.bits);
	}
	// Only those: the other maps leave every command to the platform's default.
	for (AMsgMap* m : all()) {
		size_t expected = m->id == kDevices ? 8 : m->id == kNetMaps ? 2 : m->id == kNotifications ? 1 : 0;
		EXPECT_EQ(m->getPolicies().table().size(), expected) << m->name;
	}
}

// What a client operation gets from a map's hook.
enum class Outcome { Accept, NotImplemented, NoteForBadId };

struct HookCase {
	uint32_t number;
	Outcome add, set, remove;
};

// The hooks of a fresh object of each map (default fields, named "a"): the
// accepting overrides, the rules that a default object meets, and the
// refusing defaults where the rules come with the engine, discovery or the
// server core.
const Outcome A = Outcome::Accept, N = Outcome::NotImplemented;
const HookCase kHookCases[] = {
	{kServerConfigurations, N, N, N},
	{kTools, N, A, A},
	{kFiles, N, A, N},
	{kVersions, N, N, N},
	{kNotes, Outcome::NoteForBadId, A, A},
	{kNetMaps, A, N, N},
	{kDiscoverInfos, N, N, A},
	{kProbes, N, N, N},
	{kDeviceTypes, A, A, N},
	{kDevices, N, N, N},
	{kNetworks, A, A, N},
	{kServices, N, N, A},
	{kRemoteActions, N, N, N},
	{kNotifications, A, A, N},
	{kLinks, N, N, N},
	{kAddressLists, A, N, N},
	{kLinkTypes, A, A, A},
	{kDataSources, N, N, A},
	{kCharts, A, A, N},
	{kDeviceGroups, A, A, A},
	{kMibNodes, N, A, N},
	{kMibModules, N, N, N},
	{kFunctions, N, N, N},
	{kSnmpProfiles, A, A, A},
	{kAgents, N, N, N},
	{kSyslogRules, A, A, A},
	{kSnmpTrapRules, A, A, A},
	{kChartLines, A, A, A},
	{kAddressListEntrys, A, N, N},
};

TEST_F(TypedMapsTest, ClientAddsByMap)
{
	ASSERT_EQ(std::size(kHookCases), all().size());
	for (const HookCase& c : kHookCases) {
		AMsgMap& m = map(c.number);
		SCOPED_TRACE(m.name);
		message reply = addTo(m, named("a"));
		switch (c.add) {
		case Outcome::Accept:
			EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
			// Address list entries leave again at once (they go to the router).
			EXPECT_EQ(m.size(), c.number == kAddressListEntrys ? 0u : 1u);
			break;
		case Outcome::NotImplemented: {
			std::string text = zt::getErrorText(reply);
			EXPECT_EQ(text.rfind(objectError(&m, "doAdd " + m.type + "-"), 0), 0u) << text;
			EXPECT_NE(text.find("-a("), std::string::npos) << text;
			EXPECT_TRUE(text.ends_with(") not implemented")) << text;
			EXPECT_EQ(m.size(), 0u);
			break;
		}
		case Outcome::NoteForBadId:
			EXPECT_EQ(zt::getErrorText(reply), "note for badid");
			EXPECT_EQ(m.size(), 0u);
			break;
		}
	}
}

TEST_F(TypedMapsTest, ClientSetsAndRemovesByMap)
{
	for (const HookCase& c : kHookCases) {
		AMsgMap& m = map(c.number);
		SCOPED_TRACE(m.name);
		uint32_t id = put(m, "a");
		BaseObject* object = m.find(id);

		// The refusal names the changed object, not the saved copy.
		object->name = "renamed";
		std::string changed = object->describe();
		object->name = "a";
		message reply = setIn(m, id, named("renamed"));
		if (c.set == Outcome::Accept) {
			EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
			EXPECT_EQ(object->name, "renamed");
		} else {
			EXPECT_EQ(zt::getErrorText(reply), objectError(&m, "doSet " + changed + " not implemented"));
			EXPECT_EQ(object->name, "a");
		}

		std::string described = object->describe();
		reply = removeFrom(m, id);
		if (c.remove == Outcome::Accept) {
			EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
			EXPECT_EQ(m.find(id), nullptr);
		} else {
			EXPECT_EQ(zt::getErrorText(reply), objectError(&m, "doRemove " + described + " not implemented"));
			EXPECT_EQ(m.find(id), object);
		}
	}
}

TEST_F(TypedMapsTest, OrderedMapsAcceptEveryMoveUnorderedRefuseIt)
{
	for (AMsgMap* m : all()) {
		SCOPED_TRACE(m->name);
		uint32_t a = put(*m, "a");
		put(*m, "b");
		message reply = moveIn(*m, a, BADID);
		if (m->ordered) {
			EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
			EXPECT_EQ(names(*m), (std::vector<std::string>{"b", "a"}));
		} else {
			EXPECT_EQ(zt::getErrorText(reply), objectError(m, "cannot move in unordered list"));
		}
	}
}

TEST_F(TypedMapsTest, NoMapOfTheseHasObjectCommandsYet)
{
	for (AMsgMap* m : all()) {
		SCOPED_TRACE(m->name);
		uint32_t id = put(*m, "a");
		message request;
		request.insert(zt::OBJ_ID, id);
		request.insert(zt::SYS_COMMAND, 7u);
		// Through the handler's dispatch, so that the maps' own handleCmd and
		// cmdUnknown (Notifications, Devices) are on the way.
		message reply = m->handleCmd(request);
		EXPECT_EQ(zt::getErrorText(reply),
			objectError(m, "doCmd " + m->find(id)->describe() + " cmd:7 not implemented"));
	}
}

}  // namespace
}  // namespace typedmaps
