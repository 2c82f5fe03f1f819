// The default link types.
#include "server/rules/link_type_rules.h"

#include <cstdint>

#include "server/rules/default_objects.h"

namespace {

struct DefaultLinkType {
	const char* name;
	uint32_t style;  // LineStyleEnum
	uint32_t thickness;
	uint32_t snmpType;   // interface type of the SNMP interfaces table; BADID matches none
	uint64_t snmpSpeed;  // bit/s; 0: any
};

const DefaultLinkType kDefaultLinkTypes[] = {
	{"10g ethernet", 0, 8, 6, 10000000000ull},
	{"gigabit ethernet", 0, 6, 6, 1000000000ull},
	{"fast ethernet", 0, 4, 6, 100000000ull},
	{"ethernet", 0, 2, 6, 0},
	{"vlan", 1, 4, 135, 0},
	{"point to point", 2, 4, 23, 0},
	{"wireless", 3, 4, 71, 0},
	{"some link", 0, 4, BADID, 0},
};

}  // namespace

void SrvLinkTypes::init()
{
	if (size())
		return;
	addDefaults<LinkType>(*this, kDefaultLinkTypes, [](const DefaultLinkType& d, LinkType& type) {
		type.style = d.style;
		type.thickness = d.thickness;
		type.snmpType = d.snmpType;
		type.snmpSpeed = d.snmpSpeed;
	});
}
