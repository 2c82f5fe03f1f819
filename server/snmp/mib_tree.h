// The MIB tree of the SNMP library as Mib Node and Mib Module objects: the
// library parses the given files, the tree and module list become objects,
// then the names the nodes refer to (indexes, augments, notification
// objects) are resolved to node ids and each node gets its dense name.
#pragma once

#include <string>
#include <vector>

#include "common/maps/rule_maps.h"

// The files of one load: the standard modules that were found, in load
// order, then the user's MIB files. The library looks up modules by name
// (imports) only in mibDirectory and keeps its indexes under stateDirectory,
// so nothing of the machine's own SNMP setup is read.
struct MibFileSet {
	std::vector<std::string> standardPaths;
	std::vector<std::string> userPaths;
	std::string mibDirectory;
	std::string stateDirectory;
};

// Builds every node and module the files define into nodes and modules
// (which are expected empty); the ids of the top nodes.
std::vector<uint32_t> loadMibTree(MibNodes& nodes, MibModules& modules, const MibFileSet& files);

// The name part of a node's dense name and its dense parent for the
// children, and the resolve pass over a subtree (exposed for tests that
// build nodes by hand).
void resolveMibNode(MibNodes& nodes, uint32_t id, const std::string& prefix, uint32_t denseParent);
