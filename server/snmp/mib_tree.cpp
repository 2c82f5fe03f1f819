// Loading the SNMP library's MIB tree into objects.
#include "server/snmp/mib_tree.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <set>
#include <tuple>

#include "base/schema/rule_types.h"
#include "platform/courier/lstream.h"
#include "server/log/source_log.h"
#include "server/snmp/mib_file_reader.h"

namespace {

constexpr size_t kDescriptionLimit = 10000;

// What the library says while reading the files (a module it cannot find, a
// line it cannot parse) goes to the server's log as lines of its own, not to
// standard error in the library's own form.
int forwardLibraryLine(int, int, void* line, void*)
{
	const auto* entry = static_cast<const snmp_log_message*>(line);
	if (!entry || !entry->msg)
		return 1;
	std::string_view text = zt::withoutLineEnd(entry->msg);
	if (!text.empty())
		zt::logLine(entry->priority <= LOG_WARNING ? zt::LogLevel::Warning : zt::LogLevel::Info, {},
			"Mib Nodes: " + std::string(text));
	return 1;
}

void logLibraryLinesHere()
{
	static const bool registered = [] {
		snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, forwardLibraryLine, nullptr);
		snmp_enable_calllog();
		return true;
	}();
	(void)registered;
}

// Blanks and tabs that start a continuation line are indentation, not text.
std::string foldDescription(const char* text)
{
	std::string out;
	bool lineStart = false;
	for (const char* p = text; *p; ++p) {
		if (lineStart && (*p == ' ' || *p == '\t'))
			continue;
		lineStart = *p == '\n' || *p == '\r';
		out += *p;
	}
	if (out.size() > kDescriptionLimit)
		out.resize(kDescriptionLimit);
	return out;
}

// What the children of a node get: their name prefix and dense parent.
struct DenseStep {
	std::string prefix;
	uint32_t parent;
};

// Names the node in the dense tree, which skips chains of single-child
// nodes: such a node leaves the dense tree and hands its name on as its
// child's prefix (iso.org.dod.internet...).
DenseStep denseStep(MibNode& node, const std::string& prefix, uint32_t denseParent)
{
	node.denseName = prefix.empty() ? node.name : prefix + "." + node.name;
	node.denseParentID = denseParent;
	if (node.childrenIDs.size() >= 2)
		return {"", node.id};
	if (node.childrenIDs.size() == 1) {
		DenseStep step{node.denseName, denseParent};
		node.denseName.clear();
		node.denseParentID = BADID;
		return step;
	}
	return {"", denseParent};
}

ParsedMibNode copyNode(const tree& p, uint32_t parent)
{
	ParsedMibNode node;
	node.parent = parent;
	node.name = p.label ? p.label : "";
	node.oid = uint32_t(p.subid);
	node.type = uint32_t(p.type);
	node.access = uint32_t(p.access);
	node.status = uint32_t(p.status);
	if (p.hint)
		node.hint = p.hint;
	if (p.units)
		node.unit = p.units;
	for (enum_list* e = p.enums; e; e = e->next) {
		node.enumIDs.push_back(uint32_t(e->value));
		node.enumStrings.push_back(e->label ? e->label : "");
	}
	for (range_list* r = p.ranges; r; r = r->next) {
		node.ranges.push_back(uint32_t(r->low));
		node.ranges.push_back(uint32_t(r->high));
	}
	if (p.description)
		node.description = foldDescription(p.description);
	if (p.defaultValue)
		node.defaultValue = p.defaultValue;
	node.modules.assign(p.module_list, p.module_list + std::max(p.number_modules, 0));
	for (index_list* i = p.indexes; i; i = i->next)
		node.indexes.emplace_back(i->ilabel ? i->ilabel : "", i->isimplied != 0);
	if (p.augments)
		node.augments = p.augments;
	for (varbind_list* v = p.varbinds; v; v = v->next)
		node.varbinds.push_back(v->vblabel ? v->vblabel : "");
	return node;
}

// The library's tree, parents before children, without recursion: a chain
// may be as deep as the load has nodes.
std::vector<ParsedMibNode> copyTree(tree* first)
{
	std::vector<ParsedMibNode> out;
	struct Chain {
		tree* next;  // the next sibling to copy
		uint32_t parent;
	};
	std::vector<Chain> stack{{first, BADID}};
	while (!stack.empty()) {
		tree* p = stack.back().next;
		if (!p) {
			stack.pop_back();
			continue;
		}
		stack.back().next = p->next_peer;
		out.push_back(copyNode(*p, stack.back().parent));
		stack.push_back({p->child_list, uint32_t(out.size() - 1)});
	}
	return out;
}

std::vector<MibImport> importsOf(const std::string& path)
{
	std::unique_ptr<MibFile> file = mfopen(path);
	if (!file)
		return {};
	return readMibImports(std::string(file->bytes.data(), file->size));
}

std::vector<ParsedMibModule> copyModules()
{
	std::vector<ParsedMibModule> out;
	for (int number = 0; module* mod = find_module(number); ++number) {
		ParsedMibModule& copy = out.emplace_back();
		copy.name = mod->name ? mod->name : "";
		std::vector<MibImport> named = mod->file ? importsOf(mod->file) : std::vector<MibImport>{};
		for (int i = 0; i < mod->no_imports; ++i) {
			const module_import& imp = mod->imports[i];
			ParsedMibModule::Import& item = copy.imports.emplace_back();
			item.module = imp.modid;
			item.label = imp.label ? imp.label : "";
			item.from = "?";
			for (const MibImport& n : named)
				if (n.label == item.label)
					item.from = n.module;
		}
	}
	return out;
}

}  // namespace

void keepMibLibraryToOurFiles()
{
	// No module list from the environment, no machine MIB folders, no
	// indexes in the user's or the machine's SNMP folders.
	setenv("MIBS", "", 1);
	unsetenv("MIBFILES");
}

ParsedMibTree parseMibFiles(const MibFileSet& files)
{
	// The library's tree is one for the process: a parse that a stopped map
	// left running ends before the next begins.
	static std::mutex library;
	std::lock_guard<std::mutex> lock(library);
	// Measured together: a user's file continues the standard modules' tree.
	std::vector<std::string> all = files.standardPaths;
	all.insert(all.end(), files.userPaths.begin(), files.userPaths.end());
	std::vector<std::string> taken = mibFilesWithinBounds(all, files.bounds, files.logPrefix);
	logLibraryLinesHere();
	netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, files.stateDirectory.c_str());
	netsnmp_set_mib_directory(files.mibDirectory.c_str());
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_SAVE_MIB_DESCRS, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_PARSE_LABEL, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_COMMENT_TERM, 1);
	netsnmp_init_mib();
	const std::set<std::string> standard(files.standardPaths.begin(), files.standardPaths.end());
	for (const std::string& path : taken) {
		if (standard.count(path))
			read_mib(path.c_str());
		else
			add_mibfile(path.c_str(), nullptr);
	}
	ParsedMibTree parsed;
	parsed.nodes = copyTree(read_all_mibs());
	parsed.modules = copyModules();
	unload_all_mibs();
	shutdown_mib();
	return parsed;
}

MibTreeBuilder::MibTreeBuilder(MibNodes& nodes, MibModules& modules, ParsedMibTree parsed)
	: nodes_(nodes), modules_(modules), parsed_(std::move(parsed))
{
	ids_.assign(parsed_.nodes.size(), BADID);
	depths_.assign(parsed_.nodes.size(), 0);
	children_.resize(parsed_.nodes.size());
	madeModules_.assign(parsed_.modules.size(), BADID);
}

bool MibTreeBuilder::step(size_t budget)
{
	size_t work = 0;
	for (; made_ < parsed_.nodes.size() && work < budget; work++)
		makeNode(uint32_t(made_++));
	// A parent hears of its new children once per step, not once per child:
	// a node with thousands of children would be reported thousands of times.
	for (uint32_t id : touched_)
		if (BaseObject* parent = nodes_.find(id))
			nodes_.objectChanged(parent, true);
	touched_.clear();
	if (made_ < parsed_.nodes.size())
		return false;
	if (!resolveStarted_) {
		resolveStarted_ = true;
		for (size_t index = parsed_.nodes.size(); index-- > 0;)
			if (parsed_.nodes[index].parent == BADID)
				resolving_.push_back({uint32_t(index), "", BADID});
	}
	// A name many nodes share costs a look at each of them.
	for (; !resolving_.empty() && work < budget; work++) {
		scopeWork_ = 0;
		resolveNext();
		work += scopeWork_;
	}
	if (!resolving_.empty())
		return false;
	for (; modulesDone_ < parsed_.modules.size() && work < budget; work++)
		moduleId(int(modulesDone_++));
	return modulesDone_ == parsed_.modules.size();
}

void MibTreeBuilder::makeNode(uint32_t index)
{
	ParsedMibNode& p = parsed_.nodes[index];
	ref<MibNode> node(new MibNode);
	node->name = p.name;
	node->parentID = p.parent == BADID ? BADID : ids_[p.parent];
	node->oid = p.oid;
	node->type = p.type;
	node->access = p.access;
	node->status = p.status;
	node->hint = std::move(p.hint);
	node->unit = std::move(p.unit);
	node->enumIDs = std::move(p.enumIDs);
	node->enumStrings = std::move(p.enumStrings);
	node->ranges = std::move(p.ranges);
	node->description = std::move(p.description);
	node->defaultValue = std::move(p.defaultValue);
	for (int number : p.modules)
		node->moduleIDs.push_back(moduleId(number));
	nodes_.add(node.get());
	ids_[index] = node->id;
	byName_.emplace(p.name, index);
	if (p.parent != BADID)
		children_[p.parent].push_back(index);
	if (p.parent == BADID) {
		tops_.push_back(node->id);
		return;
	}
	depths_[index] = depths_[p.parent] + 1;
	if (auto* parent = static_cast<MibNode*>(nodes_.find(node->parentID))) {
		parent->childrenIDs.push_back(node->id);
		if (touched_.empty() || touched_.back() != parent->id)
			touched_.push_back(parent->id);
	}
}

// The node of that name nearest to the node: first in the node's own
// subtree, then in its parent's, and so on up to the top; within one subtree
// the first in depth-first order, which is the order of the parsed nodes.
uint32_t MibTreeBuilder::findInScope(uint32_t index, const std::string& name) const
{
	auto [first, last] = byName_.equal_range(name);
	if (first == last)
		return BADID;
	std::unordered_map<uint32_t, uint32_t> above;  // the node and its ancestors, by depth
	for (uint32_t at = index; at != BADID; at = parsed_.nodes[at].parent)
		above[at] = depths_[at];
	uint32_t best = BADID;
	uint32_t bestDepth = 0;
	for (auto it = first; it != last; ++it) {
		scopeWork_++;
		uint32_t at = it->second;
		while (at != BADID && !above.count(at))
			at = parsed_.nodes[at].parent;
		if (at == BADID)
			continue;
		uint32_t depth = above[at];
		if (best == BADID || depth > bestDepth || (depth == bestDepth && it->second < best)) {
			best = it->second;
			bestDepth = depth;
		}
	}
	return best == BADID ? BADID : ids_[best];
}

void MibTreeBuilder::resolveNext()
{
	Pending next = std::move(resolving_.back());
	resolving_.pop_back();
	auto* node = static_cast<MibNode*>(nodes_.find(ids_[next.index]));
	if (!node)
		return;
	const ParsedMibNode& names = parsed_.nodes[next.index];
	for (const auto& [name, implied] : names.indexes) {
		uint32_t found = findInScope(next.index, name);
		if (found == BADID)
			sayPlain(zt::LogLevel::Info, "missing idx " + node->name + ": " + name + " " + (implied ? "1" : "0"));
		else
			node->indexes.push_back(found);
	}
	if (!names.augments.empty()) {
		uint32_t found = findInScope(next.index, names.augments);
		if (found == BADID)
			sayPlain(zt::LogLevel::Info, "missing augment " + node->name + ": " + names.augments);
		else
			node->augments = found;
	}
	for (const std::string& name : names.varbinds) {
		uint32_t found = findInScope(next.index, name);
		if (found == BADID)
			sayPlain(zt::LogLevel::Info, "missing var " + node->name + ": " + name);
		else
			node->varbinds.push_back(found);
	}
	DenseStep step = denseStep(*node, next.prefix, next.denseParent);
	nodes_.objectChanged(node, true);
	const std::vector<uint32_t>& children = children_[next.index];
	for (auto child = children.rbegin(); child != children.rend(); ++child)
		resolving_.push_back({*child, step.prefix, step.parent});
}

// The Mib Module of a library module, made with its imports on first use; BADID for none.
uint32_t MibTreeBuilder::moduleId(int number)
{
	if (number < 0 || size_t(number) >= parsed_.modules.size() || parsed_.modules[number].name.empty())
		return BADID;
	// The modules of an earlier load may still be there, about to go.
	if (madeModules_[number] != BADID)
		return madeModules_[number];
	const ParsedMibModule& mod = parsed_.modules[number];
	ref<MibModule> made(new MibModule);
	made->name = mod.name;
	modules_.add(made.get());
	madeModules_[number] = made->id;
	for (const ParsedMibModule::Import& imp : mod.imports) {
		if (imp.module == -1) {
			if (!imp.label.empty()) {
				if (!made->missingImports.empty())
					made->missingImports += ", ";
				made->missingImports += imp.from + " (" + imp.label + ")";
			}
			continue;
		}
		uint32_t imported = moduleId(imp.module);
		if (imported != BADID &&
			std::find(made->importIDs.begin(), made->importIDs.end(), imported) == made->importIDs.end())
			made->importIDs.push_back(imported);
	}
	modules_.objectChanged(made.get(), true);
	return made->id;
}

std::vector<uint32_t> loadMibTree(MibNodes& nodes, MibModules& modules, const MibFileSet& files)
{
	keepMibLibraryToOurFiles();
	MibTreeBuilder builder(nodes, modules, parseMibFiles(files));
	while (!builder.step(SIZE_MAX)) {
	}
	return builder.topNodes();
}

void resolveMibNode(MibNodes& nodes, uint32_t id, const std::string& prefix, uint32_t denseParent)
{
	std::vector<std::tuple<uint32_t, std::string, uint32_t>> pending{{id, prefix, denseParent}};
	while (!pending.empty()) {
		auto [at, name, parent] = std::move(pending.back());
		pending.pop_back();
		auto* node = static_cast<MibNode*>(nodes.find(at));
		if (!node)
			continue;
		DenseStep step = denseStep(*node, name, parent);
		nodes.objectChanged(node, true);
		for (auto child = node->childrenIDs.rbegin(); child != node->childrenIDs.rend(); ++child)
			pending.emplace_back(*child, step.prefix, step.parent);
	}
}
