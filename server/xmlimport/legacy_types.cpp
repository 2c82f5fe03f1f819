// Registration of the legacy record types of older XML exports.
#include "server/xmlimport/legacy_types.h"

#include "base/convert/factories.h"
#include "base/enum/array_enum.h"
#include "base/enum/enums.h"
#include "base/object/check.h"

namespace {

// Makes the legacy records readable by the general object machinery. registerLegacyTypes adds each
// type to a registry with a factory and a field list, and each getInterface finds its type again
// by name on every call. That lookup goes through ObjectBase::current(), so the registry that was
// filled must be the current one whenever a legacy object is asked for its interface. The name
// constants tie the two sides together.
constexpr const char* kOutageName = "Legacy Outage";
constexpr const char* kRoundRobinName = "Legacy Round Robin Data";
constexpr const char* kDataSourceName = "Legacy Data Source";

// A name's position is the number held in the field, so the order in these lists must match the
// values in the header: "hour" at position 3 is kPerHour. The null marks the end, as no length is
// passed along.
const char* const kOutageStatusNames[] = {"resolved", "active", nullptr};
const char* const kDataTypeNames[] = {"gauge (absolute value)", "delta (difference per period)", nullptr};
const char* const kScaleTypeNames[] = {"multiply", "divide", nullptr};
const char* const kAverageNames[] = {"none", "second", "minute", "hour", "day", nullptr};

const ObjectInterface* legacyInterface(const char* name)
{
	const ObjectInterface* iface = ObjectBase::current()->byName(name);
	WDX_ASSERT(iface != nullptr);  // used only while the import has registered them
	return iface;
}

IConvertor* selection(const char* const* names) { return newSelectionConvertor(enumFromNames(names)); }

// Legacy fields never travel in messages: no key, no message kind.
template <class Obj, class V>
void field(ObjectInterface* t, const char* name, V Obj::*member, uint32_t type, IConvertor* convertor = nullptr)
{
	// The compiler does not check type against V: a PROP_ constant that does not fit the member's
	// C++ type would go unnoticed here.
	t->add(name, t->offsetOf(member), 0, MsgKind::None, type, convertor, PROP_FLAG_CONFIG);
}

}  // namespace

const ObjectInterface* LegacyOutage::getInterface() const { return legacyInterface(kOutageName); }
const ObjectInterface* LegacyRoundRobinData::getInterface() const { return legacyInterface(kRoundRobinName); }
const ObjectInterface* LegacyDataSource::getInterface() const { return legacyInterface(kDataSourceName); }

void registerLegacyTypes(ObjectBase& reg)
{
	// One name answers for all three, since they are registered together below.
	if (reg.byName(kOutageName))
		return;
	const ObjectInterface* root = reg.at(TypeIndex::Root);

	using O = LegacyOutage;
	ObjectInterface* o = reg.registerType([] { return new O; }, root, NO_TYPE_NUMBER, kOutageName, std::nullopt);
	field(o, "deviceID", &O::deviceID, PROP_ID);
	field(o, "probeID", &O::probeID, PROP_ID);
	field(o, "serviceID", &O::serviceID, PROP_ID);
	field(o, "status", &O::status, PROP_U32, selection(kOutageStatusNames));
	field(o, "time", &O::time, PROP_DATE);
	field(o, "duration", &O::duration, PROP_U32, newIntervalConvertor());

	using R = LegacyRoundRobinData;
	ObjectInterface* r = reg.registerType([] { return new R; }, root, NO_TYPE_NUMBER, kRoundRobinName, std::nullopt);
	field(r, "size", &R::size, PROP_U32);
	field(r, "interval", &R::interval, PROP_U32, newIntervalConvertor());
	field(r, "start", &R::start, PROP_DATE);
	field(r, "offset", &R::offset, PROP_U32);
	field(r, "coverage", &R::coverage, PROP_U32);
	field(r, "data", &R::data, PROP_U64_LIST);

	using S = LegacyDataSource;
	ObjectInterface* s = reg.registerType([] { return new S; }, root, NO_TYPE_NUMBER, kDataSourceName, std::nullopt);
	field(s, "dataIDs", &S::dataIDs, PROP_U32_LIST);
	// Uses the current schema's enumeration instead of a list from above; convertLegacySource
	// likewise copies the number unchanged, except that an SNMP source becomes a function.
	field(s, "type", &S::type, PROP_U32, newSelectionConvertor(enumeration(EnumId::DataSourceTypeEnum)));
	field(s, "dataType", &S::dataType, PROP_U32, selection(kDataTypeNames));
	field(s, "scaleType", &S::scaleType, PROP_U32, selection(kScaleTypeNames));
	// Held in thousandths, so 2500 stands for 2.5.
	field(s, "scale", &S::scale, PROP_U32, newFixedPointConvertor(int32_t(S::kScaleOne)));
	field(s, "unit", &S::unit, PROP_STRING);
	field(s, "average", &S::average, PROP_U32, selection(kAverageNames));
	field(s, "snmpAddress", &S::snmpAddress, PROP_IP);
	field(s, "snmpProfileID", &S::snmpProfileID, PROP_ID);
	field(s, "snmpOid", &S::snmpOid, PROP_U32_LIST, newSnmpOidConvertor());
	field(s, "snmpInterval", &S::snmpInterval, PROP_U32);
	field(s, "functionDevice", &S::functionDevice, PROP_ID);
	field(s, "functionCode", &S::functionCode, PROP_STRING);
}
