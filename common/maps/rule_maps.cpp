// The Syslog Rules and MIB Nodes maps: the rules' compiled patterns and the
// search of the MIB tree.
#include "common/maps/rule_maps.h"

#include <set>

// A pattern that does not compile would match nothing, silently: the client
// hears why instead, and the map keeps what it had.
zt::message SyslogRules::compilePattern(SyslogRule* rule) const
{
	rule->updateCompiledRegexp();
	const Regex* compiled = rule->compiledRegexp();
	if (compiled && compiled->failed())
		return refuseText("regexp: " + compiled->errorText());
	return accept();
}

// A stored rule is kept whatever its pattern (one saved before a construct
// was refused matches nothing until it is mended).
zt::message SyslogRules::onLoad(SyslogRule* rule)
{
	rule->updateCompiledRegexp();
	return accept();
}

zt::message SyslogRules::onAdd(SyslogRule* rule, SyslogRule*) { return compilePattern(rule); }

zt::message SyslogRules::onSet(SyslogRule*, SyslogRule* rule, SyslogRule*) { return compilePattern(rule); }

namespace {

uint32_t searchSubtree(const MibNodes& nodes, uint32_t id, const std::string& name, std::set<uint32_t>& visited)
{
	const MibNode* node = nodes.find(id);
	// A node met twice (a damaged tree with a cycle) counts as no match.
	if (!node || !visited.insert(id).second)
		return BADID;
	if (node->name == name)
		return node->id;
	for (uint32_t child : node->childrenIDs) {
		uint32_t found = searchSubtree(nodes, child, name, visited);
		if (found != BADID)
			return found;
	}
	return BADID;
}

}  // namespace

uint32_t MibNodes::findInSubtree(uint32_t id, const std::string& name) const
{
	std::set<uint32_t> visited;
	return searchSubtree(*this, id, name, visited);
}
