// The schema of what the clients draw and the server keeps for them: network
// maps and their elements, links and link types, panels and their elements,
// charts and their lines, data sources and discovery settings. Only fields and
// defaults live here; the maps' rules and the run-time work are elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/registry.h"

// The font records that new objects copy. A font field holds one 60-byte
// Windows LOGFONT record (little-endian, 8-bit face name) that the server
// stores and passes on without reading it. The records live for the whole
// run; the fonts of maps and their elements share them (SharedBytes), as
// nearly every element of a map has the same font.
enum class DefaultFont {
	SansMono9,  // 9, weight 400, "Bitstream Vera Sans Mono": link labels
	Sans11,     // 11, weight 400, "Bitstream Vera Sans": map items and most other texts
	Sans9,      // 9, weight 400, "Bitstream Vera Sans": charts
};
const SharedBytes& defaultFont(DefaultFont which);
constexpr size_t kFontRecordSize = 60;

// One node of a panel's layout tree: a split divides its area between
// firstID and secondID, a leaf shows the object objID.
class PanelElement : public BaseObject {
public:
	WDX_OBJECT_TYPE(PanelElement)

	uint32_t panelID = BADID;
	bool split = false;
	uint32_t splitType = 0;
	uint32_t splitShare = 50000;  // 50000 in a new element: an even split
	uint32_t firstID = BADID;
	uint32_t secondID = BADID;
	uint32_t objID = BADID;
	Bytes objMeta;  // view settings that only clients read
};

// A window layout made of panel elements; not ordered.
class Panel : public ObjectList {
public:
	Panel();
	WDX_OBJECT_TYPE(Panel)

	uint32_t topElementID = BADID;
	std::string admin;
	bool locked = false;
	bool titleBars = true;
};

// A connection between two devices, drawn on a map by one of its elements.
class Link : public BaseObject {
public:
	WDX_OBJECT_TYPE(Link)

	uint32_t masteringType = 0;  // MasteringTypeEnum: where its traffic is read
	uint32_t masterDevice = BADID;
	uint32_t masterInterface = BADID;
	uint64_t speed = 0;  // nominal speed
	uint32_t netMapID = BADID;
	uint32_t netMapElementID = BADID;
	uint32_t typeID = BADID;  // its "Link Type"
	bool history = true;      // keep chart values of its traffic
	uint32_t txDataSourceID = BADID;
	uint32_t rxDataSourceID = BADID;
};

// The drawing style of links of a type; an ordered list.
class LinkType : public OrderedObject {
public:
	WDX_OBJECT_TYPE(LinkType)

	uint32_t style = 0;
	uint32_t thickness = 2;
	uint32_t snmpType = 0;   // SNMP interface type
	uint64_t snmpSpeed = 0;  // SNMP interface speed
};

// One item (a device, network, submap or static picture) or line (a link or
// dependency) of a network map.
class NetworkMapElement : public BaseObject {
public:
	NetworkMapElement();
	WDX_OBJECT_TYPE(NetworkMapElement)

	// The members lie by size, not in the order of the type's field table
	// (map_types.cpp), so that no padding falls between them.
	// status: the label text as last expanded, its own and rewritten every
	// round: most fit within the std::string itself
	std::string label;
	SharedBytes itemFont;  // font record, DefaultFont::Sans11 in a new element
	uint32_t mapID = BADID;
	uint32_t type = 0;      // ElementTypeEnum: item, link, dependency
	uint32_t itemType = 0;  // ItemTypeEnum: device, network, submap, static
	uint32_t itemID = BADID;
	uint32_t itemX = 0;
	uint32_t itemY = 0;
	uint32_t labelRefreshInterval = 0;

	uint32_t itemUpColor = 0;  // colours are 0xBBGGRR
	uint32_t itemDownPartialColor = 0;
	uint32_t itemDownCompleteColor = 0;
	uint32_t itemUnknownColor = 0;
	uint32_t itemAckedColor = 0;
	uint32_t itemShape = 0;  // ShapeEnum
	uint32_t itemImage = BADID;
	uint32_t itemImageScale = 100;  // per cent

	// Lines: the elements joined, and for a link line the "Link" shown.
	uint32_t linkFrom = BADID;
	uint32_t linkTo = BADID;
	uint32_t linkID = BADID;
	uint32_t linkUsage = 0;  // status
	uint32_t linkWidth = 1;
	bool linkUseWidth = false;

	// Which of the item's own values above replace the map's.
	bool itemUseUpColor = false;
	bool itemUseDownPartialColor = false;
	bool itemUseDownCompleteColor = false;
	bool itemUseUnknownColor = false;
	bool itemUseAckedColor = false;
	bool itemUseLabel = false;
	bool itemUseShape = false;
	bool itemUseFont = false;
	bool itemUseImage = false;
	bool itemUseImageScale = false;
};

// A network map: a list of "Network Map Element" objects, not ordered, with
// its own appearance and probe settings over those of the configuration.
// Being enabled means being probed.
class NetworkMap : public ObjectList {
public:
	NetworkMap();
	WDX_OBJECT_TYPE(NetworkMap)
	bool isEnabled() const override { return probeEnabled; }
	void setEnabled(bool on) override { probeEnabled = on; }

	bool locked = false;
	uint32_t defaultZoom = 100;  // per cent
	uint32_t imageID = BADID;    // the "File" of the background picture
	uint32_t imageScale = 100;   // per cent
	bool imageTile = false;
	uint32_t labelRefreshInterval = 0;
	bool colorVisible = false;
	bool deviceVisible = false;
	bool networkVisible = false;
	bool submapVisible = false;
	bool staticVisible = false;
	bool linkVisible = false;

	// Each "use" flag says whether the map's own value of that name replaces
	// the configuration's default.
	bool useBackgroundColor = false;
	bool useUpColor = false;
	bool useDownPartialColor = false;
	bool useDownCompleteColor = false;
	bool useUnknownColor = false;
	bool useAckedColor = false;
	bool useNetworkColor = false;
	bool useSubmapColor = false;
	bool useSubmapUpColor = false;
	bool useSubmapDownPartialColor = false;
	bool useSubmapDownCompleteColor = false;
	bool useSubmapAckedColor = false;
	bool useStaticColor = false;
	bool useLinkColor = false;
	bool useLinkLabelColor = false;
	bool useLinkFullColor = false;
	bool useDeviceLabel = false;
	bool useDeviceShape = false;
	bool useDeviceFont = false;
	bool useNetworkLabel = false;
	bool useNetworkShape = false;
	bool useNetworkFont = false;
	bool useSubmapLabel = false;
	bool useSubmapShape = false;
	bool useSubmapFont = false;
	bool useStaticShape = false;
	bool useStaticFont = false;
	bool useLinkLabel = false;
	bool useLinkFont = false;
	bool useLinkThickness = false;

	uint32_t backgroundColor = 0;  // colours are 0xBBGGRR
	uint32_t upColor = 0;
	uint32_t downPartialColor = 0;
	uint32_t downCompleteColor = 0;
	uint32_t unknownColor = 0;
	uint32_t ackedColor = 0;
	uint32_t networkColor = 0;
	uint32_t submapColor = 0;
	uint32_t submapUpColor = 0;
	uint32_t submapDownPartialColor = 0;
	uint32_t submapDownCompleteColor = 0;
	uint32_t submapAckedColor = 0;
	uint32_t staticColor = 0;
	uint32_t linkColor = 0;
	uint32_t linkLabelColor = 0;
	uint32_t linkFullColor = 0;

	// Labels are text templates; shapes are ShapeEnum numbers; fonts are
	// font records (DefaultFont::Sans11 for items, SansMono9 for links).
	std::string deviceLabel;
	uint32_t deviceShape = 0;
	SharedBytes deviceFont;
	std::string networkLabel;
	uint32_t networkShape = 0;
	SharedBytes networkFont;
	std::string submapLabel;
	uint32_t submapShape = 0;
	SharedBytes submapFont;
	uint32_t staticShape = 0;
	SharedBytes staticFont;
	std::string linkLabel;
	SharedBytes linkFont;
	uint32_t linkThickness = 0;

	uint32_t layoutDensity = 40;  // automatic layout settings
	uint32_t layoutQuality = 20;

	bool probeEnabled = true;
	uint32_t probeInterval = 0;
	uint32_t probeTimeout = 0;
	uint32_t probeDownCount = 0;
	bool notifyUse = false;
	std::vector<uint32_t> notifyIDs;
	bool reportScanning = true;

	// Status, computed by the server from the devices on the map.
	uint32_t status = 0;  // DeviceStatusEnum
	uint32_t devicesCount = 0;
	uint32_t devicesUnknown = 0;
	uint32_t devicesUp = 0;
	uint32_t devicesPartiallyDown = 0;
	uint32_t devicesDown = 0;
	uint32_t devicesAcked = 0;
};

// The settings and state of one discovery run. A single-time discovery runs
// once and is never stored.
class DiscoverInfo : public BaseObject {
public:
	WDX_OBJECT_TYPE(DiscoverInfo)
	bool isStored() const override { return !singleTime; }
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }

	std::vector<uint32_t> scanNetworks;  // address ranges, two addresses (network order) each
	uint32_t agentID = BADID;
	bool addToAuto = false;
	uint32_t hops = 0;
	uint32_t maxSimultaneous = 0;  // addresses scanned at once
	bool enabled = true;
	bool singleTime = false;
	uint32_t netMapID = BADID;
	IpRange network;              // one range to scan, network order
	uint32_t interval = 3600;     // seconds between runs
	std::string blackList;        // addresses excluded
	uint32_t namePreference = 0;  // NamePreferenceEnum
	uint32_t mode = 0;            // DiscoverModeEnum
	bool typeIdentification = true;
	std::vector<uint32_t> probeIDs;
	std::vector<uint32_t> typeIDs;
	bool addNetworks = false;
	bool addLinks = false;
	bool layer2 = false;
	bool ppp = false;
	bool graphServices = false;
	bool graphLinks = false;
	bool addServiceLess = false;

	// Status, kept by the running discovery.
	uint32_t nextScan = BADID;  // seconds since 1970; BADID when none is planned
	bool scanning = false;
	std::string scanString;
	uint32_t scanProgress = 0;
};

// A series of chart values: built in, read from an SNMP OID, or computed by a
// function every functionInterval seconds.
class DataSource : public BaseObject {
public:
	WDX_OBJECT_TYPE(DataSource)
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }

	bool enabled = true;
	uint32_t type = 2;  // DataSourceTypeEnum; 2: function
	SharedText unit;
	// How long values of each resolution are kept, seconds.
	uint32_t keepTimeRaw = 0;
	uint32_t keepTime10min = 0;
	uint32_t keepTime2hour = 0;
	uint32_t keepTime1day = 0;
	uint32_t functionDevice = BADID;
	SharedText functionCode;
	uint32_t functionInterval = 30;  // seconds
	uint32_t lastValueTime = 0;      // status: seconds since 1970
	std::string lastValue;           // status: the last value as text, rewritten by every value
};

// One line of a chart, drawing a data source; an ordered list.
class ChartLine : public OrderedObject {
public:
	WDX_OBJECT_TYPE(ChartLine)

	uint32_t chartID = BADID;
	uint32_t sourceID = BADID;  // the "Data Source" drawn
	uint32_t lineStyle = 1;     // LineStyleEnum; 1: "1 pt"
	uint32_t lineColor = 0;     // 0xBBGGRR
	uint32_t lineOpacity = 30;
	uint32_t fillColor = 0;  // 0xBBGGRR
	uint32_t fillOpacity = 30;
};

// A chart: a list of "Chart Line" objects in the order the user gave.
class Chart : public ObjectList {
public:
	Chart();
	WDX_OBJECT_TYPE(Chart)
};
