// The MIB tree of the SNMP library as Mib Node and Mib Module objects: the
// library parses the given files into a plain copy of its tree and module
// list (parseMibFiles, fit for a thread of its own), then MibTreeBuilder
// turns that copy into objects a slice at a time, resolves the names the
// nodes refer to (indexes, augments, notification objects) to node ids and
// gives each node its dense name.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/maps/rule_maps.h"
#include "server/snmp/mib_bounds.h"

// The files of one load: the standard modules that were found, in load
// order, then the user's MIB files. The library looks up modules by name
// (imports) only in mibDirectory and keeps its indexes under stateDirectory,
// so nothing of the machine's own SNMP setup is read.
struct MibFileSet {
	std::vector<std::string> standardPaths;
	std::vector<std::string> userPaths;
	std::string mibDirectory;
	std::string stateDirectory;
	MibBounds bounds;
	std::string logPrefix;  // of the lines that refuse a file
};

// One node of the library's tree, copied.
struct ParsedMibNode {
	uint32_t parent = BADID;  // index of the parent in ParsedMibTree::nodes; BADID at the top
	std::string name;
	uint32_t oid = 0;
	uint32_t type = 0, access = 0, status = 0;  // the library's codes
	std::string hint, unit, description, defaultValue;
	std::vector<uint32_t> enumIDs;
	std::vector<std::string> enumStrings;
	std::vector<uint32_t> ranges;  // low, high, ...
	std::vector<int> modules;      // the library's module numbers
	// The names the node refers to, resolved once every node is an object.
	std::vector<std::pair<std::string, bool>> indexes;  // name, implied
	std::string augments;
	std::vector<std::string> varbinds;
};

// One module of the library: its imports as {module number (-1 when not
// loaded), descriptor, name of the module it comes from}.
struct ParsedMibModule {
	std::string name;
	struct Import {
		int module = -1;
		std::string label;
		std::string from;
	};
	std::vector<Import> imports;
};

struct ParsedMibTree {
	std::vector<ParsedMibNode> nodes;      // parents before children, siblings in the library's order
	std::vector<ParsedMibModule> modules;  // by the library's module number
};

// The library reads only the files it is given. It reads its settings from
// the environment, which other threads read too: call this on the main
// thread, before a parse.
void keepMibLibraryToOurFiles();

// Parses the files within their bounds (mibFilesWithinBounds) with the SNMP
// library. The library keeps its tree in globals: one parse at a time.
ParsedMibTree parseMibFiles(const MibFileSet& files);

// Builds a parsed tree into nodes and modules of its own, beside what the
// maps hold already: every node as an object, then the resolve pass, then
// the modules. Each step does about budget units of work (a node made or
// resolved, a module).
class MibTreeBuilder {
public:
	MibTreeBuilder(MibNodes& nodes, MibModules& modules, ParsedMibTree parsed);
	// True once everything is built.
	bool step(size_t budget);
	// The ids of the top nodes.
	const std::vector<uint32_t>& topNodes() const { return tops_; }

private:
	void makeNode(uint32_t index);
	void resolveNext();
	uint32_t moduleId(int number);
	uint32_t findInScope(uint32_t index, const std::string& name) const;

	MibNodes& nodes_;
	MibModules& modules_;
	ParsedMibTree parsed_;
	std::vector<uint32_t> ids_;                    // object id of each parsed node
	std::vector<uint32_t> madeModules_;            // object id of each parsed module, once made
	std::vector<uint32_t> depths_;                 // of each parsed node, 0 at the top
	std::vector<std::vector<uint32_t>> children_;  // of each parsed node, in order
	std::unordered_multimap<std::string, uint32_t> byName_;
	std::vector<uint32_t> tops_;
	std::vector<uint32_t> touched_;  // parents whose children grew in this step
	size_t made_ = 0;
	bool resolveStarted_ = false;
	struct Pending {
		uint32_t index;
		std::string prefix;
		uint32_t denseParent;
	};
	std::vector<Pending> resolving_;  // the resolve pass's stack, next on top
	size_t modulesDone_ = 0;
	mutable size_t scopeWork_ = 0;  // candidates looked at by the last resolve
};

// Parse and build in one go.
std::vector<uint32_t> loadMibTree(MibNodes& nodes, MibModules& modules, const MibFileSet& files);

// The resolve pass's dense names over a subtree (for tests that build nodes by hand).
void resolveMibNode(MibNodes& nodes, uint32_t id, const std::string& prefix, uint32_t denseParent);
