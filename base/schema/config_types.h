// The schema of the server's own records: configuration, undo steps, files,
// client tools, notes, package versions and event-log lines. Fields and
// defaults only: the maps' rules and the work on these objects are the server's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/registry.h"

// One undo or redo step of the root map, kept in an ordered list; lives only
// in memory.
class HistoryAction : public OrderedObject {
public:
	WDX_OBJECT_TYPE(HistoryAction)
	bool isStored() const override { return false; }

	uint32_t status = 0;
	uint32_t time = 0;
};

// The one object of the server's settings that are not on the settings
// record. Its constructor gives the server's defaults (the fonts are copies
// of the shared font records, so it is defined out of line).
class ServerConfiguration : public BaseObject {
public:
	WDX_OBJECT_TYPE(ServerConfiguration)
	ServerConfiguration();

	// A load that takes status fields also notes when currentSeconds and
	// currentMSeconds arrived (monotonicMs).
	void loaded(uint32_t mask) override;
	void copyFrom(const BaseObject& other) override;

	Bytes uniqueID;
	uint32_t version = 0;
	bool firstConnection = false;
	std::vector<uint32_t> localAddrs;  // status: the server's addresses, network order
	uint32_t snmpProfileID = BADID;    // defaults for devices, services and probes
	uint32_t agentID = 0;
	bool probeEnabled = true;
	uint32_t probeInterval = 30;  // seconds
	uint32_t probeTimeout = 10;   // seconds
	uint32_t probeDownCount = 5;
	std::vector<uint32_t> notifyIDs;
	bool syslogEnabled = true;
	uint32_t syslogPort = 514;
	bool snmpTrapEnabled = true;
	uint32_t snmpTrapPort = 162;
	// Colours are 0xBBGGRR; shapes are numbers of ShapeEnum; labels and
	// tooltips are text templates; fonts are 60-byte font records.
	uint32_t mapBackgroundColor = 0xFFFFFF;
	bool mapAntialiasedGeometry = false;
	bool mapGradients = true;
	uint32_t mapLabelRefreshInterval = 10;  // seconds
	uint32_t mapUpColor = 0x11D01B;
	uint32_t mapDownPartialColor = 0x0080FF;
	uint32_t mapDownCompleteColor = 0x0606FF;
	uint32_t mapUnknownColor = 0xD2D2D2;
	uint32_t mapAckedColor = 0xFF952B;
	uint32_t mapNetworkColor = 0x53FFFF;
	uint32_t mapSubmapColor = 0xD2D2D2;
	uint32_t mapSubmapUpColor = 0x11D01B;
	uint32_t mapSubmapDownPartialColor = 0x0080FF;
	uint32_t mapSubmapDownCompleteColor = 0x0606FF;
	uint32_t mapSubmapAckedColor = 0xFF952B;
	uint32_t mapStaticColor = 0xFFFFFF;
	uint32_t mapLinkColor = 0;
	uint32_t mapLinkLabelColor = 0xE0E0E0;
	uint32_t mapLinkFullColor = 0x0000FF;
	bool mapDeviceVisible = false;
	std::string mapDeviceLabel;
	std::string mapDeviceTooltip;
	uint32_t mapDeviceShape = 0;
	Bytes mapDeviceFont;
	bool mapNetworkVisible = false;
	std::string mapNetworkLabel;
	std::string mapNetworkTooltip;
	uint32_t mapNetworkShape = 3;
	Bytes mapNetworkFont;
	bool mapSubmapVisible = false;
	std::string mapSubmapLabel;
	std::string mapSubmapTooltip;
	uint32_t mapSubmapShape = 2;
	Bytes mapSubmapFont;
	bool mapStaticVisible = false;
	uint32_t mapStaticShape = 1;
	Bytes mapStaticFont;
	bool mapLinkVisible = false;
	std::string mapLinkLabel;
	std::string mapLinkTooltip;
	Bytes mapLinkFont;
	uint32_t mapLinkThickness = 4;
	bool mapDepVisible = false;
	uint32_t mapDepColor = 0;
	uint32_t mapDepThickness = 4;
	uint32_t mapDepStyle = 1;
	// How long chart values of each resolution stay in the database, seconds.
	uint32_t chartValueKeepTimeRaw = 7200;
	uint32_t chartValueKeepTime10min = 172800;
	uint32_t chartValueKeepTime2hour = 2592000;
	uint32_t chartValueKeepTime1day = 315360000;
	uint32_t chartBackgroundColor = 0xFFFFFF;
	uint32_t chartGridColor = 0xC0C0C0;
	uint32_t chartTextColor = 0;
	Bytes chartFont;
	std::vector<uint32_t> chartLineColors{0xFF0000, 0x0000FF, 0x00FF00, 0x00C0C0, 0xC0C000, 0xC000C0};
	Bytes reportFont;
	std::vector<uint32_t> customColors;
	std::string discoverBlackList;
	uint32_t discoverNamePreference = 0;
	uint32_t discoverMode = 0;
	bool discoverIdentification = true;
	bool discoverNetworks = true;
	bool discoverLinks = true;
	bool discoverLayer2 = true;
	bool discoverPpp = true;
	bool discoverGraphServices = true;
	bool discoverGraphLinks = true;
	bool discoverServiceLess = false;
	uint32_t discoverHops = 0;
	uint32_t discoverHopNetworkSizeLimit = 12;
	uint32_t discoverSimultaneous = 5;
	uint32_t discoverInterval = 3600;  // seconds
	std::vector<uint32_t> discoverSkipProbes;
	std::vector<uint32_t> discoverSkipTypes;
	uint32_t discoverItemWidth = 130;
	uint32_t discoverItemHeight = 60;
	uint32_t discoverBigRow = 5;
	uint32_t discoverBigColumn = 6;
	uint32_t discoverWholeRow = 10;
	uint32_t discoverWholeColumn = 8;
	uint32_t talConnInterval = 60;               // seconds before a failed router connection is retried
	uint32_t talConnIntervalAuthFailed = 86400;  // the same after a failed login
	uint32_t undoQueueSize = 20;                 // History Action objects kept
	bool confirmRemove = true;
	bool resolveMACAddressManufacturer = true;
	uint32_t macMappingRefreshInterval = 300;  // seconds
	uint32_t contentsPaneBehavior = 1;
	uint64_t statsTx = 0;          // status: bit/s sent
	uint64_t statsRx = 0;          // status: bit/s received
	uint32_t currentSeconds = 0;   // status: wall clock, seconds since 1970
	uint32_t currentMSeconds = 0;  // status: its milliseconds
	std::vector<uint32_t> timeZoneHistory;
	uint32_t lastChartMaintenanceTime = 0;  // seconds since 1970; internal

	// Not a field: the monotonic clock (ms, wrapping at 2^32) when the last
	// load that took status fields ran, i.e. when currentSeconds arrived.
	uint32_t monotonicMs = 0;
};

// A line of the server's event log; the text is the object's name.
class LogEntry : public BaseObject {
public:
	WDX_OBJECT_TYPE(LogEntry)
	bool isStored() const override { return false; }

	uint32_t time = 0;  // seconds since 1970
};

// A text note (the name) attached to the object objID.
class Note : public BaseObject {
public:
	WDX_OBJECT_TYPE(Note)

	uint32_t objID = BADID;
	uint32_t timeAdded = 0;  // seconds since 1970
};

// A file or folder below the data directory's "files/" folder. The name is
// the entry's own name; the status fields come from the file system. The
// "data" field has no storage: setting its text writes the file.
class File : public BaseObject {
public:
	WDX_OBJECT_TYPE(File)

	static constexpr uint32_t kDirectory = 11;  // FileTypeEnum "directory"

	std::string fullName;           // path below "files/", '/' separated
	uint32_t parentID = BADID;      // the folder's File, BADID at the top
	uint32_t type = 0;              // FileTypeEnum
	uint32_t size = 0;              // bytes
	uint32_t creationTime = 0;      // seconds since 1970
	uint32_t modificationTime = 0;  // seconds since 1970
	std::string packageName;
	std::string packageVersion;
	std::string packageArch;
};

// A package version known to the server: the name is the version text.
// Rebuilt from the files at every start, so never stored.
class Version : public BaseObject {
public:
	WDX_OBJECT_TYPE(Version)
	bool isStored() const override { return false; }

	std::string arch;
};

// A command that clients offer to run against a device.
class Tool : public BaseObject {
public:
	WDX_OBJECT_TYPE(Tool)

	uint32_t type = BADID;  // ToolTypeEnum; a new tool's BADID is none of its values
	bool builtin = false;
	std::string command;
	uint32_t deviceID = BADID;
};
