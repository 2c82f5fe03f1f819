// Registration of the configuration, history, file, tool, note, version and
// log-entry types: each type's own fields in its table order, with the ids of
// its block (History Action 3, Server Configuration 4, Log Entry 18, Note 21,
// File 27, Version 28, Tool 30).
#include "base/schema/config_types.h"

#include "base/convert/factories.h"
#include "base/enum/enums.h"
#include "base/schema/field_shorthands.h"
#include "base/schema/file_content.h"
#include "base/schema/map_types.h"
#include "base/schema/registration.h"
#include "platform/courier/clock.h"

namespace {

using schema_fields::STATUS;
constexpr uint32_t INTERNAL = PROP_FLAG_INTERNAL;
constexpr uint32_t CONFIG = PROP_FLAG_CONFIG;

using schema_fields::selection;
// The adapter gives access to a list's uint32_t elements and the colour convertor handles each
// one. The function is called separately for chartLineColors and customColors.
IConvertor* colourList() { return newListConvertor(newU32ListAdapter(), newColorConvertor()); }

}  // namespace

// Fills in the texts and fonts a fresh object starts with; the factory in
// registerServerConfiguration runs it for each object it makes. The bracketed parts are stored as
// written, since nothing here expands them, and \r\n parts the lines.
ServerConfiguration::ServerConfiguration()
{
	mapDeviceLabel = "[Device.Name]\r\n[device_performance()][Device.ServicesDown]";
	// Adjacent literals join into one string with nothing put between them. From [services_info()]
	// to Notes: no line break is written, so any break there has to come with the expanded texts.
	mapDeviceTooltip = "Device [Device.Name] ([Device.Type])\r\nIP: [Device.AddressesCommaList]\r\n"
					   "MAC: [Device.MacAddressesCommaList]\r\n[services_info()][snmp_name()][snmp_description()]"
					   "[snmp_uptime()][snmp_contact()][snmp_location()][tal_info()]Notes:\r\n[Device.NotesColumn]";
	mapNetworkLabel = "[Network.SubnetsColumn]";
	mapNetworkTooltip = "Network [Network.Name]\r\nSubnets: [Network.SubnetsCommaList]\r\nNotes:\r\n"
						"[Network.NotesColumn]";
	mapSubmapLabel = "[NetMap.Name]\r\n[NetMap.DevicesCount] / [NetMap.DevicesPartiallyDownCount] / "
					 "[NetMap.DevicesDownCount]";
	mapSubmapTooltip =
		"Network Map [NetMap.Name]\r\nUp: [NetMap.DevicesUp]\r\n"
		"Partially down: [NetMap.DevicesPartiallyDown]\r\nDown: [NetMap.DevicesDown]\r\n"
		"Acked: [NetMap.DevicesAcked]\r\nUnknown: [NetMap.DevicesUnknown]\r\nNotes:\r\n[NetMap.NotesColumn]";
	mapLinkLabel = "[snmp_wireless_link_info()]Rx: [Interface.InBitRate][snmp_wireless_link_rx_rate()]\r\n"
				   "Tx: [Interface.OutBitRate][snmp_wireless_link_tx_rate()]";
	mapLinkTooltip = "Interface [Interface.Name]\r\nType: [Interface.Type]\r\nMtu: [Interface.Mtu]\r\n"
					 "Speed: [Interface.Speed]\r\nMAC: [Interface.PhysAddress]\r\n"
					 "Status: [Interface.AdminStatus] (operational: [Interface.OperStatus])";
	// str() copies the shared record's bytes into one std::string, which is then assigned to the
	// five fields that start with this font. Links and the chart take other records below.
	const Bytes sans11 = defaultFont(DefaultFont::Sans11).str();
	mapDeviceFont = sans11;
	mapNetworkFont = sans11;
	mapSubmapFont = sans11;
	mapStaticFont = sans11;
	reportFont = sans11;
	mapLinkFont = defaultFont(DefaultFont::SansMono9).str();
	chartFont = defaultFont(DefaultFont::Sans9).str();
}

// Stamps the object with the local monotonic clock when the load covered status fields. MASK_READ
// is 7, and 7 & 2 is 2, so the stamp is taken; MASK_STORE is 0x80000005, which lacks that bit, so
// a load with it leaves monotonicMs alone.
void ServerConfiguration::loaded(uint32_t mask)
{
	// The cast keeps the low 32 bits, so the stamp wraps round after 4294967296 ms, about 49.7
	// days. Intervals have to be taken by uint32_t subtraction, which stays right across one wrap.
	if (mask & PROP_FLAG_STATUS)
		monotonicMs = uint32_t(zt::clock().monotonicMs());
}

// monotonicMs is not among the fields registered below, so it is copied here by hand, after the
// base has done its part.
void ServerConfiguration::copyFrom(const BaseObject& other)
{
	BaseObject::copyFrom(other);
	// The cast gives null when other is of another type; monotonicMs then keeps the value it had.
	if (auto* o = dynamic_cast<const ServerConfiguration*>(&other))
		monotonicMs = o->monotonicMs;
}

void registerHistoryAction(ObjectBase& reg)
{
	using T = HistoryAction;
	// at() gives null for a type not yet registered, so BaseObject has to be in the registry
	// before this runs. The factory returns an object with a count of 0, which the first ref
	// around it raises to 1.
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::BaseObject),
		typeNumberOf(TypeIndex::HistoryAction), "History Action", TypeIndex::HistoryAction);
	// Ids are written out, not counted: 0x100000, plus 1000 times the block number, plus the
	// field's number in the block. Here that is 3 x 1000 + 0 = 3000, or 0xBB8; time is 3001, or
	// 0xBB9.
	t->addNumber("status", &T::status, 0x100BB8);
	t->addNumber("time", &T::time, 0x100BB9);
}

// Fields are entered in the order of these calls, while each id is fixed by its literal. A field
// added or dropped therefore does not shift another's id, and the numbers may have gaps.
void registerServerConfiguration(ObjectBase& reg)
{
	using T = ServerConfiguration;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::ServerConfiguration), "Server Configuration", TypeIndex::ServerConfiguration);
	t->addRaw("uniqueID", &T::uniqueID, 0x100FA0);
	t->addNumber("version", &T::version, 0x100FA1);
	t->addBool("firstConnection", &T::firstConnection, 0x100FA2);
	t->addAddressList("localAddrs", &T::localAddrs, 0x100FA3, PROP_IP_LIST, nullptr, STATUS);
	t->addObjectId("snmpProfileID", &T::snmpProfileID, 0x100FA9);
	t->addObjectId("agentID", &T::agentID, 0x100FAA);
	t->addBool("probeEnabled", &T::probeEnabled, 0x100FAB);
	t->addNumber("probeInterval", &T::probeInterval, 0x100FAC);
	t->addNumber("probeTimeout", &T::probeTimeout, 0x100FAD);
	t->addNumber("probeDownCount", &T::probeDownCount, 0x100FAE);
	t->addNumberList("notifyIDs", &T::notifyIDs, 0x100FAF);
	t->addBool("syslogEnabled", &T::syslogEnabled, 0x100FB2);
	t->addNumber("syslogPort", &T::syslogPort, 0x100FB3);
	t->addBool("snmpTrapEnabled", &T::snmpTrapEnabled, 0x100FB4);
	t->addNumber("snmpTrapPort", &T::snmpTrapPort, 0x100FB5);
	// PROP_COLOR is stored as a uint32_t like a plain number, but read as 0xBBGGRR: pure red is
	// 0x0000FF and pure blue 0xFF0000.
	t->addNumber("mapBackgroundColor", &T::mapBackgroundColor, 0x100FB6, PROP_COLOR);
	t->addBool("mapAntialiasedGeometry", &T::mapAntialiasedGeometry, 0x100FB9);
	t->addBool("mapGradients", &T::mapGradients, 0x100FBA);
	t->addNumber("mapLabelRefreshInterval", &T::mapLabelRefreshInterval, 0x100FBB);
	t->addNumber("mapUpColor", &T::mapUpColor, 0x100FBC, PROP_COLOR);
	t->addNumber("mapDownPartialColor", &T::mapDownPartialColor, 0x100FBD, PROP_COLOR);
	t->addNumber("mapDownCompleteColor", &T::mapDownCompleteColor, 0x100FBE, PROP_COLOR);
	t->addNumber("mapUnknownColor", &T::mapUnknownColor, 0x100FBF, PROP_COLOR);
	t->addNumber("mapAckedColor", &T::mapAckedColor, 0x100FC0, PROP_COLOR);
	t->addNumber("mapNetworkColor", &T::mapNetworkColor, 0x100FC1, PROP_COLOR);
	t->addNumber("mapSubmapColor", &T::mapSubmapColor, 0x100FC2, PROP_COLOR);
	t->addNumber("mapSubmapUpColor", &T::mapSubmapUpColor, 0x100FC3, PROP_COLOR);
	t->addNumber("mapSubmapDownPartialColor", &T::mapSubmapDownPartialColor, 0x100FC4, PROP_COLOR);
	t->addNumber("mapSubmapDownCompleteColor", &T::mapSubmapDownCompleteColor, 0x100FC5, PROP_COLOR);
	t->addNumber("mapSubmapAckedColor", &T::mapSubmapAckedColor, 0x100FC6, PROP_COLOR);
	t->addNumber("mapStaticColor", &T::mapStaticColor, 0x100FC7, PROP_COLOR);
	t->addNumber("mapLinkColor", &T::mapLinkColor, 0x100FC8, PROP_COLOR);
	t->addNumber("mapLinkLabelColor", &T::mapLinkLabelColor, 0x100FC9, PROP_COLOR);
	t->addNumber("mapLinkFullColor", &T::mapLinkFullColor, 0x100FCA, PROP_COLOR);
	t->addBool("mapDeviceVisible", &T::mapDeviceVisible, 0x100FCC);
	t->addString("mapDeviceLabel", &T::mapDeviceLabel, 0x100FCD);
	t->addString("mapDeviceTooltip", &T::mapDeviceTooltip, 0x100FCE);
	t->addNumber("mapDeviceShape", &T::mapDeviceShape, 0x100FCF);
	t->addRaw("mapDeviceFont", &T::mapDeviceFont, 0x100FD0);
	t->addBool("mapNetworkVisible", &T::mapNetworkVisible, 0x100FD1);
	t->addString("mapNetworkLabel", &T::mapNetworkLabel, 0x100FD2);
	t->addString("mapNetworkTooltip", &T::mapNetworkTooltip, 0x100FD3);
	t->addNumber("mapNetworkShape", &T::mapNetworkShape, 0x100FD4);
	t->addRaw("mapNetworkFont", &T::mapNetworkFont, 0x100FD5);
	t->addBool("mapSubmapVisible", &T::mapSubmapVisible, 0x100FD6);
	t->addString("mapSubmapLabel", &T::mapSubmapLabel, 0x100FD7);
	t->addString("mapSubmapTooltip", &T::mapSubmapTooltip, 0x100FD8);
	t->addNumber("mapSubmapShape", &T::mapSubmapShape, 0x100FD9);
	t->addRaw("mapSubmapFont", &T::mapSubmapFont, 0x100FDA);
	t->addBool("mapStaticVisible", &T::mapStaticVisible, 0x100FDB);
	t->addNumber("mapStaticShape", &T::mapStaticShape, 0x100FDC);
	t->addRaw("mapStaticFont", &T::mapStaticFont, 0x100FDD);
	t->addBool("mapLinkVisible", &T::mapLinkVisible, 0x100FDE);
	t->addString("mapLinkLabel", &T::mapLinkLabel, 0x100FDF);
	t->addString("mapLinkTooltip", &T::mapLinkTooltip, 0x100FE0);
	t->addRaw("mapLinkFont", &T::mapLinkFont, 0x100FE1);
	t->addNumber("mapLinkThickness", &T::mapLinkThickness, 0x100FE2);
	t->addBool("mapDepVisible", &T::mapDepVisible, 0x100FE3);
	t->addNumber("mapDepColor", &T::mapDepColor, 0x100FE4, PROP_COLOR);
	t->addNumber("mapDepThickness", &T::mapDepThickness, 0x100FE5);
	// Optional arguments go by place: type code, convertor, flags. PROP_U32 is written out so that
	// the selection can follow it; the shape fields above pass neither.
	t->addNumber("mapDepStyle", &T::mapDepStyle, 0x100FE6, PROP_U32, selection(EnumId::DepStyleEnum));
	t->addNumber("chartValueKeepTimeRaw", &T::chartValueKeepTimeRaw, 0x100FE7);
	t->addNumber("chartValueKeepTime10min", &T::chartValueKeepTime10min, 0x100FE8);
	t->addNumber("chartValueKeepTime2hour", &T::chartValueKeepTime2hour, 0x100FE9);
	t->addNumber("chartValueKeepTime1day", &T::chartValueKeepTime1day, 0x100FEA);
	t->addNumber("chartBackgroundColor", &T::chartBackgroundColor, 0x100FEB, PROP_COLOR);
	t->addNumber("chartGridColor", &T::chartGridColor, 0x100FEC, PROP_COLOR);
	t->addNumber("chartTextColor", &T::chartTextColor, 0x100FED, PROP_COLOR);
	t->addRaw("chartFont", &T::chartFont, 0x100FEE);
	// No type code stands for a list of colours, so the elements are kept as a plain uint32_t list
	// and the convertor alone treats each as a colour.
	t->addNumberList("chartLineColors", &T::chartLineColors, 0x100FEF, PROP_U32_LIST, colourList());
	t->addRaw("reportFont", &T::reportFont, 0x100FF0);
	// 0xFF1 is 4081, number 81 of the block.
	t->addNumberList("customColors", &T::customColors, 0x100FF1, PROP_U32_LIST, colourList());
	// Number 120 of the block, although registered between numbers 49 and 51.
	t->addString("discoverBlackList", &T::discoverBlackList, 0x101018);
	// 0xFF3 is 4083, number 83; number 82 is given to no field here. From this one the numbers run
	// without a gap to discoverWholeColumn, number 104.
	t->addNumber("discoverNamePreference", &T::discoverNamePreference, 0x100FF3, PROP_U32,
		selection(EnumId::NamePreferenceEnum));
	t->addNumber("discoverMode", &T::discoverMode, 0x100FF4, PROP_U32, selection(EnumId::DiscoverModeEnum));
	t->addBool("discoverIdentification", &T::discoverIdentification, 0x100FF5);
	t->addBool("discoverNetworks", &T::discoverNetworks, 0x100FF6);
	t->addBool("discoverLinks", &T::discoverLinks, 0x100FF7);
	t->addBool("discoverLayer2", &T::discoverLayer2, 0x100FF8);
	t->addBool("discoverPpp", &T::discoverPpp, 0x100FF9);
	t->addBool("discoverGraphServices", &T::discoverGraphServices, 0x100FFA);
	t->addBool("discoverGraphLinks", &T::discoverGraphLinks, 0x100FFB);
	t->addBool("discoverServiceLess", &T::discoverServiceLess, 0x100FFC);
	t->addNumber("discoverHops", &T::discoverHops, 0x100FFD);
	t->addNumber("discoverHopNetworkSizeLimit", &T::discoverHopNetworkSizeLimit, 0x100FFE);
	t->addNumber("discoverSimultaneous", &T::discoverSimultaneous, 0x100FFF);
	t->addNumber("discoverInterval", &T::discoverInterval, 0x101000);
	t->addNumberList("discoverSkipProbes", &T::discoverSkipProbes, 0x101001);
	t->addNumberList("discoverSkipTypes", &T::discoverSkipTypes, 0x101002);
	t->addNumber("discoverItemWidth", &T::discoverItemWidth, 0x101003);
	t->addNumber("discoverItemHeight", &T::discoverItemHeight, 0x101004);
	t->addNumber("discoverBigRow", &T::discoverBigRow, 0x101005);
	t->addNumber("discoverBigColumn", &T::discoverBigColumn, 0x101006);
	t->addNumber("discoverWholeRow", &T::discoverWholeRow, 0x101007);
	t->addNumber("discoverWholeColumn", &T::discoverWholeColumn, 0x101008);
	t->addNumber("talConnInterval", &T::talConnInterval, 0x10100A);
	t->addNumber("talConnIntervalAuthFailed", &T::talConnIntervalAuthFailed, 0x10100B);
	t->addNumber("undoQueueSize", &T::undoQueueSize, 0x10100C);
	t->addBool("confirmRemove", &T::confirmRemove, 0x10100D);
	t->addBool("resolveMACAddressManufacturer", &T::resolveMACAddressManufacturer, 0x10100E);
	t->addNumber("macMappingRefreshInterval", &T::macMappingRefreshInterval, 0x10100F);
	t->addNumber("contentsPaneBehavior", &T::contentsPaneBehavior, 0x101010, PROP_U32,
		selection(EnumId::PaneBehaviorEnum));
	t->addNumber64("statsTx", &T::statsTx, 0x101011, PROP_U64, newBitrateConvertor(), STATUS);
	t->addNumber64("statsRx", &T::statsRx, 0x101012, PROP_U64, newBitrateConvertor(), STATUS);
	// The nullptr holds the convertor's place so that STATUS lands in the flags.
	t->addNumber("currentSeconds", &T::currentSeconds, 0x101013, PROP_U32, nullptr, STATUS);
	t->addNumber("currentMSeconds", &T::currentMSeconds, 0x101014, PROP_U32, nullptr, STATUS);
	// Stored and shown, never taken from clients.
	t->addNumberList("timeZoneHistory", &T::timeZoneHistory, 0x101015, PROP_U32_LIST, nullptr, INTERNAL | STATUS);
	// INTERNAL alone is 0x80000000: it shares a bit with MASK_STORE, 0x80000005, but none with
	// MASK_READ, 7, so the value is kept in the database and left out of client reads. The field
	// above adds STATUS, whose bit is in MASK_READ, and so is read as well; neither field meets
	// MASK_CLIENT, 5.
	t->addNumber("lastChartMaintenanceTime", &T::lastChartMaintenanceTime, 0x101017, PROP_U32, nullptr, INTERNAL);
}

void registerLogEntry(ObjectBase& reg)
{
	using T = LogEntry;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::LogEntry), "Log Entry", TypeIndex::LogEntry);
	// PROP_DATE marks the uint32_t as seconds since 1970; History Action's time is registered
	// without it and takes the adder's default type. The id is 18 x 1000 = 18000, or 0x4650.
	t->addNumber("time", &T::time, 0x104650, PROP_DATE);
}

void registerNote(ObjectBase& reg)
{
	using T = Note;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root), typeNumberOf(TypeIndex::Note),
		"Note", TypeIndex::Note);
	t->addObjectId("objID", &T::objID, 0x105208);
	t->addNumber("timeAdded", &T::timeAdded, 0x105209, PROP_DATE);
}

// folder is handed on to the convertor of the data field, which holds it, so it must outlive reg.
// Common declares its folder member before the registry, and members are destroyed in reverse
// order.
void registerFile(ObjectBase& reg, const FilesFolder& folder)
{
	using T = File;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root), typeNumberOf(TypeIndex::File),
		"File", TypeIndex::File);
	// addString takes its flags right after the type code, with no convertor between them as
	// addNumber has. The id is number 1, 0x6979 being 27001; number 0 is not used here.
	t->addString("fullName", &T::fullName, 0x106979, PROP_STRING, STATUS);
	t->addObjectId("parentID", &T::parentID, 0x10697A);
	t->addNumber("type", &T::type, 0x10697B, PROP_U32, selection(EnumId::FileTypeEnum), STATUS);
	t->addNumber("size", &T::size, 0x10697C, PROP_U32, nullptr, STATUS);
	t->addNumber("creationTime", &T::creationTime, 0x10697D, PROP_DATE, nullptr, STATUS);
	t->addNumber("modificationTime", &T::modificationTime, 0x10697E, PROP_DATE, nullptr, STATUS);
	// No storage and no message value: the field exists for its convertor,
	// which is handed the File itself (offset 0) and writes the file's content.
	t->add("data", 0, 0, MsgKind::None, PROP_NONE, newFileDataConvertor(folder), CONFIG);
	// The numbers go from 6 to 8 here: 0x6980 is 27008. The data field just above has no id of its
	// own, and no field takes number 7.
	t->addString("packageName", &T::packageName, 0x106980, PROP_STRING, STATUS);
	t->addString("packageVersion", &T::packageVersion, 0x106981, PROP_STRING, STATUS);
	t->addString("packageArch", &T::packageArch, 0x106982, PROP_STRING, STATUS);
}

void registerVersion(ObjectBase& reg)
{
	using T = Version;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Version), "Version", TypeIndex::Version);
	t->addString("arch", &T::arch, 0x106D61);
}

void registerTool(ObjectBase& reg)
{
	using T = Tool;
	ObjectInterface* t = reg.registerType([] { return new T; }, reg.at(TypeIndex::Root), typeNumberOf(TypeIndex::Tool),
		"Tool", TypeIndex::Tool);
	// Block 30 starts at 30000, or 0x7530, and the four fields run from there without a gap to
	// 0x7533.
	t->addNumber("type", &T::type, 0x107530, PROP_U32, selection(EnumId::ToolTypeEnum));
	t->addBool("builtin", &T::builtin, 0x107531);
	t->addString("command", &T::command, 0x107532);
	t->addObjectId("deviceID", &T::deviceID, 0x107533);
}
