// The tables of the schema's enumerations. The texts are what clients show
// and what exports and templates write: they are data, never reword them.
#include "base/enum/enums.h"

#include "base/enum/array_enum.h"
#include "base/object/check.h"

namespace {

// Name arrays: the value of each text is its index; "" leaves a gap.
const char* const serviceStatusNames[] = {"unknown", "up", "down", "acked", "unstable", nullptr};
// Numbered apart from the service states above: "down" is 3 here but 2 there, and "acked" is 4
// against 3, so a status number means nothing without its own table.
const char* const deviceStatusNames[] = {"unknown", "up", "partially down", "down", "acked", nullptr};
// New names go just before the nullptr: one inserted earlier would shift each later value, and
// numbers already stored would read as other types. "ps" is 13.
const char* const fileTypeNames[] = {"unknown", "image", "sound", "certificate", "backup", "log", "package",
	"compressed", "executable", "mib", "pdf", "directory", "font", "ps", nullptr};
// Index 0 is a real choice here. A selection convertor over this list unsets a field to 0, which
// then reads "ping" and still counts as set.
const char* const toolTypeNames[] = {"ping", "traceroute", "panelo", "snmpwalk", "execute", "terminal", "remote",
	"torch", "bandwidth test", "scan", "spectral scan", nullptr};
const char* const remoteActionTypeNames[] = {"popup", "flash", "beep", "sound", "execute", "speak", nullptr};
const char* const logicTypeNames[] = {"and", "or", "not", nullptr};
// Starts with a gap: the comparisons are numbered from 1.
const char* const compareMethodNames[] = {"", "==", "!=", "<", "<=", ">", ">=", "match regexp", "not match regexp",
	nullptr};
const char* const snmpSecurityNames[] = {"none", "authorize", "private", nullptr};
const char* const authMethodNames[] = {"md5", "sha1", nullptr};
const char* const cryptMethodNames[] = {"des", "aes", nullptr};
const char* const ruleActionNames[] = {"accept", "passthrough", "drop", nullptr};
// With "none" at index 0, a field that a selection convertor has unset reads as "none".
const char* const nameLookupNames[] = {"none", "address to name", "name to address", nullptr};
const char* const macLookupNames[] = {"none", "ip to mac", "mac to ip", nullptr};
const char* const elementTypeNames[] = {"item", "link", "dependency", nullptr};
const char* const itemTypeNames[] = {"device", "network", "submap", "static", nullptr};
const char* const shapeNames[] = {"rectangle", "diamond", "oval", "cloud", "hexagon", "hexagon2", "triangle",
	"triangle2", nullptr};
const char* const masteringTypeNames[] = {"simple", "snmp", "talmor", nullptr};
// The index equals the point width, so a selection convertor takes "2 pt" by name and also a bare
// "2", which matches no name and is then looked up as a number.
const char* const lineStyleNames[] = {"none", "1 pt", "2 pt", "3 pt", nullptr};
const char* const discoverModeNames[] = {"fast (scan by ping)", "reliable (scan each service)", nullptr};
// Each quoted string is one entry, commas included: "DNS, IP" is value 2 as a whole, and a
// selection convertor matches it only when the full text is equal.
const char* const namePreferenceNames[] = {"DNS, SNMP, NETBIOS, IP", "SNMP, NETBIOS, DNS, IP", "DNS, IP", "SNMP, IP",
	"NETBIOS, IP", "IP", nullptr};
const char* const depStyleNames[] = {"straight", "curved", nullptr};
const char* const paneBehaviorNames[] = {"single click open", "double click open", "double click insert top", nullptr};

// MapEntry tables: explicit values, for sparse ones (ASN.1 tags) and for
// values that no index can give (0xffffffff).
const MapEntry snmpOidTypeEntries[] = {
	{2, "integer"},
	{4, "octet string"},
	{6, "object id"},
	{64, "ip address"},
	{65, "counter"},
	{66, "gauge"},
	{67, "timeticks"},
	{68, "opaque"},
	{70, "counter64"},
	{71, "unsigned integer"},
	{0, nullptr},
};
// "none" is written first but walks last: the list is in value order.
const MapEntry snmpVersionEntries[] = {
	{0xffffffff, "none"},
	{0, "1"},
	{1, "2c"},
	{3, "3"},
	{0, nullptr},
};
// The null name ends the table, not the 0 beside it, which is why a row with id 0 can stand first.
const MapEntry dataSourceTypeEntries[] = {
	{0, "builtin"},
	{1, "snmp oid"},
	{2, "function"},
	{0, nullptr},
};
// Holds the tags of snmpOidTypeEntries with the same texts, plus 1, 3, 5, 16, 17 and 69.
// snmpTypeName searches this table, so 65 gives "counter" and 7, which has no row, gives
// "unknown". An id may appear only once, as ArrayEnum::fromEntries asserts on a repeat.
const MapEntry snmpTypeEntries[] = {
	{1, "boolean"},
	{2, "integer"},
	{3, "bit string"},
	{4, "octet string"},
	{5, "null"},
	{6, "object id"},
	{16, "sequence"},
	{17, "set"},
	{64, "ip address"},
	{65, "counter"},
	{66, "gauge"},
	{67, "timeticks"},
	{68, "opaque"},
	{69, "nsap"},
	{70, "counter64"},
	{71, "unsigned integer"},
	{0, nullptr},
};

// Exactly one of names and entries is set.
struct EnumTable {
	EnumId id;
	// Tested first by enumeration(); null sends the lookup to entries. The array's address is also
	// the key of the registry's cache slot, so two ids sharing an array would share one list
	// object.
	const char* const* names;
	const MapEntry* entries;
};

// Rows are found by id, so their order is free, but a new EnumId needs a row here or enumeration()
// ends in its assertion.
const EnumTable enumTables[] = {
	{EnumId::ServiceStatusEnum, serviceStatusNames, nullptr},
	{EnumId::DeviceStatusEnum, deviceStatusNames, nullptr},
	{EnumId::FileTypeEnum, fileTypeNames, nullptr},
	{EnumId::ToolTypeEnum, toolTypeNames, nullptr},
	{EnumId::NameLookupEnum, nameLookupNames, nullptr},
	{EnumId::MacLookupEnum, macLookupNames, nullptr},
	{EnumId::ShapeEnum, shapeNames, nullptr},
	{EnumId::RuleActionEnum, ruleActionNames, nullptr},
	{EnumId::NamePreferenceEnum, namePreferenceNames, nullptr},
	{EnumId::DiscoverModeEnum, discoverModeNames, nullptr},
	{EnumId::RemoteActionTypeEnum, remoteActionTypeNames, nullptr},
	{EnumId::PaneBehaviorEnum, paneBehaviorNames, nullptr},
	{EnumId::MasteringTypeEnum, masteringTypeNames, nullptr},
	{EnumId::LogicTypeEnum, logicTypeNames, nullptr},
	{EnumId::LineStyleEnum, lineStyleNames, nullptr},
	{EnumId::ItemTypeEnum, itemTypeNames, nullptr},
	{EnumId::ElementTypeEnum, elementTypeNames, nullptr},
	{EnumId::DepStyleEnum, depStyleNames, nullptr},
	{EnumId::DataSourceTypeEnum, nullptr, dataSourceTypeEntries},
	{EnumId::CryptMethodEnum, cryptMethodNames, nullptr},
	{EnumId::CompareMethodEnum, compareMethodNames, nullptr},
	{EnumId::AuthMethodEnum, authMethodNames, nullptr},
	{EnumId::SnmpVersionEnum, nullptr, snmpVersionEntries},
	{EnumId::SnmpSecurityEnum, snmpSecurityNames, nullptr},
	{EnumId::SnmpOidTypeEnum, nullptr, snmpOidTypeEntries},
	{EnumId::SnmpTypeEnum, nullptr, snmpTypeEntries},
};

}  // namespace

// Scans for the id on each call, while the list itself is built only once per registry, which must
// be in force by then. The caller gets a plain pointer: the reference in the registry's slot is
// what keeps the list alive after the builder returns.
PlainObjectList* enumeration(EnumId id)
{
	for (const EnumTable& table : enumTables)
		if (table.id == id)
			return table.names ? ArrayEnum::fromNames(table.names) : ArrayEnum::fromEntries(table.entries);
	// Every EnumId has a row above.
	WDX_ASSERT(false);
	return nullptr;
}
