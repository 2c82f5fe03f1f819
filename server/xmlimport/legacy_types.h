// The three record types of older versions that the current schema no longer
// has: outages, round-robin data series and data sources. They are
// registered only while an XML export is imported, so the export's nodes can
// be read into them through the usual field list, and are then converted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/registry.h"

// Type numbers of the legacy records in an older export ("sys-type").
constexpr uint32_t kLegacyOutageType = 18;
constexpr uint32_t kLegacyRoundRobinType = 40;
constexpr uint32_t kLegacyDataSourceType = 41;

// A sample value that marks a missing sample in a legacy series.
constexpr uint64_t kLegacyMissingSample = 0xffffffff;

class LegacyOutage : public BaseObject {
public:
	const ObjectInterface* getInterface() const override;
	bool isStored() const override { return false; }

	uint32_t deviceID = BADID;
	uint32_t probeID = BADID;  // not carried over
	uint32_t serviceID = BADID;
	uint32_t status = 0;    // 0 resolved, 1 active
	uint32_t time = 0;      // seconds since 1970
	uint32_t duration = 0;  // seconds
};

class LegacyRoundRobinData : public BaseObject {
public:
	const ObjectInterface* getInterface() const override;
	bool isStored() const override { return false; }

	uint32_t size = 0;
	uint32_t interval = 0;  // seconds between samples
	uint32_t start = 0;     // seconds since 1970
	uint32_t offset = 0;    // index of the newest sample
	uint32_t coverage = 0;
	std::vector<uint64_t> data;  // kLegacyMissingSample: no sample
};

class LegacyDataSource : public BaseObject {
public:
	enum : uint32_t { kMultiply = 0, kDivide = 1 };                                 // scaleType
	enum : uint32_t { kGauge = 0, kDelta = 1 };                                     // dataType
	enum : uint32_t { kNoAverage = 0, kPerSecond, kPerMinute, kPerHour, kPerDay };  // average
	static constexpr uint32_t kScaleOne = 1000;                                     // scale: thousandths

	const ObjectInterface* getInterface() const override;
	bool isStored() const override { return false; }

	std::vector<uint32_t> dataIDs;  // its round-robin series
	uint32_t type = 1;              // 0 builtin, 1 snmp oid, 2 function
	uint32_t dataType = kGauge;
	uint32_t scaleType = kMultiply;
	uint32_t scale = kScaleOne;
	std::string unit;
	uint32_t average = kNoAverage;
	uint32_t snmpAddress = 0;  // IPv4, network order
	uint32_t snmpProfileID = BADID;
	std::vector<uint32_t> snmpOid;
	uint32_t snmpInterval = 30;  // seconds
	uint32_t functionDevice = BADID;
	std::string functionCode;
};

// Registers the three types in reg (parent: the nameless root, number
// 0xffffffff); a registry that has them already is left as it is.
void registerLegacyTypes(ObjectBase& reg);
