// What a MIB file may ask of the server before the SNMP library reads it.
// The library parses recursively and links siblings in sorted lists, so a
// hostile file (an OID chain 100,000 levels deep, 200,000 siblings, a
// megabyte name) would crash it or keep it busy for minutes. A linear scan
// of our own measures each file first; a file past a bound is refused with
// a log line naming it and the bound, and the load goes on without it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MibBounds {
	uint64_t fileBytes = 2 * 1024 * 1024;  // one module file
	uint32_t identifierChars = 128;        // the library cuts longer names anyway
	uint32_t depth = 128;                  // levels below the root: an OID has 128 components at most
	uint32_t nodes = 50000;                // node definitions of one load, all files together
};

// The bounds of the server's loads.
const MibBounds& mibBounds();

// One parent link a file defines: child is defined under parent, levels
// below it ({ parent a(1) 2 } puts child 2 levels down).
struct MibParentLink {
	std::string child;
	std::string parent;
	uint32_t levels = 1;
};

// What a linear scan of one file's text finds: the reason it is refused
// (empty: within the bounds of one file), its node definitions and links.
struct MibTextScan {
	std::string refusal;
	uint32_t nodes = 0;
	std::vector<MibParentLink> links;
};
MibTextScan scanMibText(std::string_view text, const MibBounds& bounds);

// The first name the links put deeper than depth levels (a name nothing
// defines is a root, one level down) or on a cycle of parents, and why;
// empty when there is none.
std::string mibDepthFault(const std::vector<MibParentLink>& links, uint32_t depth);

// The files of one load measured together, in load order: the paths that
// may be read; each refused file gets a log line "refused <path>: <reason>"
// after prefix. Depth and cycles are measured over the links of all files
// taken so far, as the library links names across modules; a file that
// would make a node too deep, close a cycle or bring the load past its node
// bound is refused.
std::vector<std::string> mibFilesWithinBounds(const std::vector<std::string>& paths, const MibBounds& bounds,
	const std::string& prefix);
