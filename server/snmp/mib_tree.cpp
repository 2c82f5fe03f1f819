// Loading the SNMP library's MIB tree into objects.
#include "server/snmp/mib_tree.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "base/schema/rule_types.h"
#include "platform/courier/lstream.h"
#include "server/snmp/mib_file_reader.h"

namespace {

constexpr size_t kDescriptionLimit = 10000;

// The names a node refers to, kept from the library's tree until resolved.
struct NodeNames {
	std::vector<std::pair<std::string, bool>> indexes;  // name, implied
	std::string augments;
	std::vector<std::string> varbinds;
};

void say(const std::string& text) { zt::logLine(zt::LogLevel::Info, {}, text); }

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

class TreeImport {
public:
	TreeImport(MibNodes& nodes, MibModules& modules) : nodes_(nodes), modules_(modules) {}

	std::vector<uint32_t> run(tree* first)
	{
		importChain(nullptr, first);
		for (uint32_t top : tops_)
			resolve(top, "", BADID);
		for (int modid = 0; find_module(modid); ++modid)
			moduleId(modid);
		return tops_;
	}

private:
	void importChain(MibNode* parent, tree* chain)
	{
		for (tree* p = chain; p; p = p->next_peer) {
			ref<MibNode> node(new MibNode);
			node->name = p->label ? p->label : "";
			node->parentID = parent ? parent->id : BADID;
			node->oid = uint32_t(p->subid);
			node->type = uint32_t(p->type);
			node->access = uint32_t(p->access);
			node->status = uint32_t(p->status);
			if (p->hint)
				node->hint = p->hint;
			if (p->units)
				node->unit = p->units;
			for (enum_list* e = p->enums; e; e = e->next) {
				node->enumIDs.push_back(uint32_t(e->value));
				node->enumStrings.push_back(e->label ? e->label : "");
			}
			for (range_list* r = p->ranges; r; r = r->next) {
				node->ranges.push_back(uint32_t(r->low));
				node->ranges.push_back(uint32_t(r->high));
			}
			if (p->description)
				node->description = foldDescription(p->description);
			if (p->defaultValue)
				node->defaultValue = p->defaultValue;
			for (int i = 0; i < p->number_modules; ++i)
				node->moduleIDs.push_back(moduleId(p->module_list[i]));
			nodes_.add(node.get());
			if (!parent) {
				tops_.push_back(node->id);
			} else {
				parent->childrenIDs.push_back(node->id);
				nodes_.objectChanged(parent, true);
			}
			NodeNames& names = names_[node->id];
			for (index_list* i = p->indexes; i; i = i->next)
				names.indexes.emplace_back(i->ilabel ? i->ilabel : "", i->isimplied != 0);
			if (p->augments)
				names.augments = p->augments;
			for (varbind_list* v = p->varbinds; v; v = v->next)
				names.varbinds.push_back(v->vblabel ? v->vblabel : "");
			importChain(node.get(), p->child_list);
		}
	}

	// The Mib Module of a library module, made with its imports on first use; BADID for none.
	uint32_t moduleId(int modid)
	{
		module* mod = find_module(modid);
		if (!mod || !mod->name)
			return BADID;
		if (BaseObject* known = modules_.findByName(mod->name))
			return known->id;
		ref<MibModule> made(new MibModule);
		made->name = mod->name;
		modules_.add(made.get());
		std::vector<MibImport> named = mod->file ? importsOf(mod->file) : std::vector<MibImport>{};
		for (int i = 0; i < mod->no_imports; ++i) {
			const module_import& imp = mod->imports[i];
			if (imp.modid == -1) {
				std::string label = imp.label ? imp.label : "";
				std::string from = "?";
				for (const MibImport& n : named)
					if (n.label == label)
						from = n.module;
				if (!label.empty()) {
					if (!made->missingImports.empty())
						made->missingImports += ", ";
					made->missingImports += from + " (" + label + ")";
				}
				continue;
			}
			uint32_t imported = moduleId(imp.modid);
			if (imported != BADID &&
				std::find(made->importIDs.begin(), made->importIDs.end(), imported) == made->importIDs.end())
				made->importIDs.push_back(imported);
		}
		modules_.objectChanged(made.get(), true);
		return made->id;
	}

	static std::vector<MibImport> importsOf(const std::string& path)
	{
		std::unique_ptr<MibFile> file = mfopen(path);
		if (!file)
			return {};
		return readMibImports(std::string(file->bytes.data(), file->size));
	}

	uint32_t findInScope(uint32_t id, const std::string& name)
	{
		while (id != BADID) {
			auto* node = static_cast<MibNode*>(nodes_.find(id));
			if (!node)
				return BADID;
			uint32_t found = nodes_.findInSubtree(id, name);
			if (found != BADID)
				return found;
			id = node->parentID;
		}
		return BADID;
	}

	void resolve(uint32_t id, const std::string& prefix, uint32_t denseParent)
	{
		auto* node = static_cast<MibNode*>(nodes_.find(id));
		if (!node)
			return;
		const NodeNames& names = names_[id];
		for (const auto& [name, implied] : names.indexes) {
			uint32_t found = findInScope(id, name);
			if (found == BADID)
				say("missing idx " + node->name + ": " + name + " " + (implied ? "1" : "0"));
			else
				node->indexes.push_back(found);
		}
		if (!names.augments.empty()) {
			uint32_t found = findInScope(id, names.augments);
			if (found == BADID)
				say("missing augment " + node->name + ": " + names.augments);
			else
				node->augments = found;
		}
		for (const std::string& name : names.varbinds) {
			uint32_t found = findInScope(id, name);
			if (found == BADID)
				say("missing var " + node->name + ": " + name);
			else
				node->varbinds.push_back(found);
		}
		DenseStep next = denseStep(*node, prefix, denseParent);
		nodes_.objectChanged(node, true);
		std::vector<uint32_t> children = node->childrenIDs;
		for (uint32_t child : children)
			resolve(child, next.prefix, next.parent);
	}

	MibNodes& nodes_;
	MibModules& modules_;
	std::vector<uint32_t> tops_;
	std::map<uint32_t, NodeNames> names_;
};

}  // namespace

void resolveMibNode(MibNodes& nodes, uint32_t id, const std::string& prefix, uint32_t denseParent)
{
	auto* node = static_cast<MibNode*>(nodes.find(id));
	if (!node)
		return;
	DenseStep next = denseStep(*node, prefix, denseParent);
	nodes.objectChanged(node, true);
	std::vector<uint32_t> children = node->childrenIDs;
	for (uint32_t child : children)
		resolveMibNode(nodes, child, next.prefix, next.parent);
}

std::vector<uint32_t> loadMibTree(MibNodes& nodes, MibModules& modules, const MibFileSet& files)
{
	// Only our own files: no module list from the environment, no machine
	// MIB folders, no indexes in the user's or the machine's SNMP folders.
	setenv("MIBS", "", 1);
	unsetenv("MIBFILES");
	logLibraryLinesHere();
	netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, files.stateDirectory.c_str());
	netsnmp_set_mib_directory(files.mibDirectory.c_str());
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_SAVE_MIB_DESCRS, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_PARSE_LABEL, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_COMMENT_TERM, 1);
	netsnmp_init_mib();
	for (const std::string& path : files.standardPaths)
		read_mib(path.c_str());
	for (const std::string& path : files.userPaths)
		add_mibfile(path.c_str(), nullptr);
	tree* head = read_all_mibs();
	std::vector<uint32_t> tops = TreeImport(nodes, modules).run(head);
	unload_all_mibs();
	shutdown_mib();
	return tops;
}
