/*
 * Holds the expected shape of the type registry as one constant table and turns chosen rows into
 * the cases the schema tests check. A caller either reads the rows as they stand, through the span
 * or by type index, or asks for cases, in which the parent's name has become an index and the
 * block and storage columns have been reduced to the simpler values a case carries. All access
 * rests on a row's position being equal to its type index, and nothing here changes after
 * start-up.
 */
#include "tests/base/schema/type_table.h"

#include <string>

namespace wardex::test {

namespace {

// A row's position, its k and its TypeIndex must agree, so a row put in the middle moves every
// later one. The parent column must repeat the parent's name letter for letter, since it is looked
// up by text. The last count is the parent's total plus the row's own: Network Map adds 88 to
// Object List's 4 and has 92, Snmp Interface adds 32 to Snmp Object's 6 and has 38.
const RegisteredType kRegisteredTypes[] = {
	{0, "", kNoNumber, "", kNoIdBlock, 2, 2, Stored::NoMap},
	{1, "Base Object", kNoNumber, "(root)", kNoIdBlock, 1, 3, Stored::Yes},
	{2, "Object List", 1, "(root)", 2, 2, 4, Stored::Yes},
	{3, "History Action", 2, "Base Object", 3, 2, 5, Stored::No},
	{4, "Server Configuration", 3, "(root)", 4, 108, 110, Stored::Yes},
	{5, "Snmp Profile", 58, "(root)", 81, 10, 12, Stored::Yes},
	{6, "Agent", 60, "(root)", 5, 9, 11, Stored::Yes},
	{7, "Syslog Rule", 67, "Base Object", 6, 11, 14, Stored::Yes},
	{8, "Snmp Trap Rule", 68, "Base Object", 7, 10, 13, Stored::Yes},
	{9, "Device", 15, "(root)", 8, 42, 44, Stored::Yes},
	{10, "Device Group", 49, "(root)", 9, 1, 3, Stored::Yes},
	{11, "Device Type", 14, "Base Object", 10, 6, 9, Stored::Yes},
	{12, "Network", 16, "(root)", 11, 3, 5, Stored::Yes},
	{13, "Service", 17, "(root)", 12, 22, 24, Stored::Yes},
	{14, "Probe", 13, "(root)", 14, 34, 36, Stored::Yes},
	{15, "Notification", 24, "(root)", 16, 28, 30, Stored::Yes},
	{16, "Remote Action", 19, "(root)", 17, 11, 13, Stored::No},
	{17, "Log Entry", 73, "(root)", 18, 1, 3, Stored::No},
	{18, "Panel Element", 77, "(root)", 19, 8, 10, Stored::Yes},
	{19, "Panel", 59, "Object List", 20, 4, 8, Stored::Yes},
	{20, "Note", 9, "(root)", 21, 2, 4, Stored::Yes},
	{21, "Link", 31, "(root)", 22, 10, 12, Stored::Yes},
	{22, "Link Type", 34, "Base Object", 23, 4, 7, Stored::Yes},
	{23, "Network Map Element", 74, "(root)", 24, 33, 35, Stored::Yes},
	{24, "Network Map", 10, "Object List", 25, 88, 92, Stored::Yes},
	{25, "Discover Info", 11, "(root)", 26, 29, 31, Stored::Special},
	{26, "File", 5, "(root)", 27, 10, 12, Stored::Yes},
	{27, "Version", 6, "(root)", 28, 1, 3, Stored::No},
	{28, "Tool", 4, "(root)", 30, 4, 6, Stored::Yes},
	{29, "Snmp Object", kNoNumber, "(root)", 33, 4, 6, Stored::No},
	{30, "Snmp Interface", 27, "Snmp Object", 34, 32, 38, Stored::No},
	{31, "Snmp Ip", 28, "Snmp Object", 35, 5, 11, Stored::No},
	{32, "Snmp Route", 29, "Snmp Object", 36, 13, 19, Stored::No},
	{33, "Snmp Arp", 30, "Snmp Object", 37, 4, 10, Stored::No},
	{34, "Snmp Bridge Fdb Entry", 32, "Snmp Object", 38, 3, 9, Stored::No},
	{35, "Snmp Storage", 35, "Snmp Object", 39, 8, 14, Stored::No},
	{36, "Snmp Cpu", 36, "Snmp Object", 40, 2, 8, Stored::No},
	{37, "Snmp Wireless Station", 37, "Snmp Object", 41, 7, 13, Stored::No},
	{38, "Snmp Registration Table Entry", 38, "Snmp Object", 42, 9, 15, Stored::No},
	{39, "Snmp Queue", 39, "Snmp Object", 43, 9, 15, Stored::No},
	{40, "Snmp Dhcp Lease", 63, "Snmp Object", 44, 11, 17, Stored::No},
	{41, "Mib Node", 53, "(root)", 45, 19, 21, Stored::No},
	{42, "Mib Module", 54, "(root)", 46, 2, 4, Stored::No},
	{43, "Address List Entry", 76, "(root)", 47, 4, 6, Stored::Yes},
	{44, "Address List", 33, "Object List", kNoIdBlock, 0, 4, Stored::Yes},
	{45, "Data Source", 41, "(root)", 49, 12, 14, Stored::Yes},
	{46, "Chart Line", 75, "Base Object", 50, 7, 10, Stored::Yes},
	{47, "Chart", 42, "Object List", kNoIdBlock, 0, 4, Stored::Yes},
	{48, "Function", 57, "(root)", 52, 7, 9, Stored::Special},
	{49, "Mac Mapping", 62, "(root)", 54, 4, 6, Stored::No},
	{50, "Talmor Object", kNoNumber, "(root)", 55, 2, 4, Stored::NoMap},
	{51, "Talmor File", kNoNumber, "Talmor Object", kRouterKeys, 5, 9, Stored::NoMap},
	{52, "Talmor Package", kNoNumber, "Talmor Object", kRouterKeys, 7, 11, Stored::NoMap},
	{53, "Talmor Interface", kNoNumber, "Talmor Object", kRouterKeys, 22, 26, Stored::NoMap},
	{54, "Talmor Traffic", kNoNumber, "Talmor Object", kRouterKeys, 13, 17, Stored::NoMap},
	{55, "Talmor Ip", kNoNumber, "Talmor Object", kRouterKeys, 10, 14, Stored::NoMap},
	{56, "Talmor Resources", kNoNumber, "Talmor Object", kRouterKeys, 11, 15, Stored::NoMap},
	{57, "Talmor Torch", kNoNumber, "Talmor Object", kRouterKeys, 13, 17, Stored::NoMap},
	{58, "Talmor Neighbor", kNoNumber, "Talmor Object", kRouterKeys, 10, 14, Stored::NoMap},
	{59, "Talmor Wireless Registration", kNoNumber, "Talmor Object", kRouterKeys, 43, 47, Stored::NoMap},
	{60, "Talmor Simple Queue", kNoNumber, "Talmor Object", kRouterKeys, 31, 35, Stored::NoMap},
	{61, "Talmor Arp", kNoNumber, "Talmor Object", kRouterKeys, 6, 10, Stored::NoMap},
	{62, "Talmor Route", kNoNumber, "Talmor Object", kRouterKeys, 19, 23, Stored::NoMap},
	{63, "Talmor Dhcp Lease", kNoNumber, "Talmor Object", kRouterKeys, 13, 17, Stored::NoMap},
};

}  // namespace

std::span<const RegisteredType> registeredTypes() { return kRegisteredTypes; }

// Picks the row by position, without comparing k or checking the range, so the index must be one
// of the 64 listed here. The reference stays valid for the whole run, as the table is static.
const RegisteredType& registeredType(TypeIndex index) { return kRegisteredTypes[size_t(index)]; }

// Gives one case for each index, in the order asked for; a repeated index gives a repeated case
// and an empty list an empty vector.
std::vector<TypeCase> typeCases(std::initializer_list<TypeIndex> indexes)
{
	std::vector<TypeCase> cases;
	for (TypeIndex index : indexes) {
		const RegisteredType& row = registeredType(index);
		// Stays in force for parents written "(root)", a text that no row has as its name.
		TypeIndex parent = TypeIndex::Root;
		// Compares the characters, not the pointers. The search does not stop at a match, which is
		// harmless while names are unique.
		for (const RegisteredType& other : kRegisteredTypes)
			if (std::string(other.name) == row.parent)
				parent = TypeIndex(other.k);
		// Both negative markers become kNoBlock, so a case does not tell a router type from one
		// without a block.
		uint32_t block = row.block < 0 ? kNoBlock : uint32_t(row.block);
		// Only Stored::No counts as not stored; NoMap and Special pass as true. Network Map thus
		// yields parent 2, block 25, counts 88 and 92, and true.
		cases.push_back({index, row.name, row.number, parent, block, row.own, row.all, row.stored != Stored::No});
	}
	return cases;
}

}  // namespace wardex::test
