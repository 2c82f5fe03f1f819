/*
 * Walks a source tree for its include lines and judges them against a table of which layer may
 * include which. readIncludes turns each line it keeps into an Include record; upwardIncludes,
 * kernelModuleFaults and folderCycles then work on those records alone, without touching the disk,
 * so they also accept records made by hand. The layer rules rest on layerOf, which maps a path to
 * its longest key in the table. filesOutsideLayers walks the tree by itself, because a file
 * without includes leaves no record.
 */
#include "tests/layout/include_graph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

namespace layout {

namespace {

// Without a slash, find gives npos and the whole path comes back: "base" stays "base".
std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

std::string folderOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file an include names: root-relative when it has a folder or angle
// brackets, else beside the includer.
std::string includedPath(const Include& include)
{
	if (include.angled || include.included.find('/') != std::string::npos)
		return include.included;
	return folderOf(include.file) + "/" + include.included;
}

// Where a test, a benchmark or a fuzz target lives: above every layer.
const std::set<std::string> kAboveEverything = {"tests", "bench", "fuzz"};

bool isSource(const std::filesystem::path& path)
{
	std::string extension = path.extension().string();
	return extension == ".h" || extension == ".c" || extension == ".cpp";
}

bool isKernelModule(const std::string& file) { return topFolder(file) == "kernel"; }

void readFile(const std::filesystem::path& root, const std::filesystem::path& path, std::vector<Include>& out)
{
	std::ifstream in(path);
	std::string text;
	// Paths are compared by their forward slashes throughout, hence generic_string.
	std::string file = std::filesystem::relative(path, root).generic_string();
	for (int line = 1; std::getline(in, text); line++) {
		std::optional<Include> include = parseInclude(file, line, text);
		// Outside kernel/ an angled include is dropped here; a kernel module's is kept so that
		// kernelModuleFaults can refuse a line such as <vector>.
		if (include && (!include->angled || isKernelModule(file)))
			out.push_back(*include);
	}
}

// The top folders the table's layers lie in.
std::set<std::string> topFolders(const LayerTable& layers)
{
	// The set folds "platform/wire" and "platform/webhost" into one "platform", so readIncludes
	// walks that folder once.
	std::set<std::string> tops;
	for (const auto& [layer, allowed] : layers)
		tops.insert(topFolder(layer));
	return tops;
}

// Tarjan's strongly connected components over the folder graph.
class Components {
public:
	// The whole search runs in the constructor, after which groups is complete. The edges are held
	// by reference and must outlive the object.
	explicit Components(const std::map<std::string, std::set<std::string>>& edges) : edges_(edges)
	{
		for (const auto& [folder, targets] : edges)
			if (!index_.count(folder))
				visit(folder);
	}
	std::vector<std::vector<std::string>> groups;

private:
	void visit(const std::string& folder)
	{
		// index_ is the order of first visit; low_ is the smallest index found reachable among
		// folders still on the stack. With a -> b -> a, a gets 0 and b gets 1; b then sees a on
		// the stack and drops to 0, so only a closes the group and pops both.
		index_[folder] = low_[folder] = next_++;
		stack_.push_back(folder);
		onStack_.insert(folder);
		// A folder that is only included has no entry in edges, so find is used and a miss means
		// no targets.
		auto found = edges_.find(folder);
		if (found != edges_.end()) {
			for (const std::string& target : found->second) {
				if (!index_.count(target)) {
					visit(target);
					low_[folder] = std::min(low_[folder], low_[target]);
				} else if (onStack_.count(target)) {
					// Only a folder still on the stack counts. One already popped belongs to a
					// finished group, and its lower index would keep this folder from closing its
					// own.
					low_[folder] = std::min(low_[folder], index_[target]);
				}
			}
		}
		// A folder that reaches an earlier one stays on the stack, for that group's first folder
		// to pop.
		if (low_[folder] != index_[folder])
			return;
		std::vector<std::string> group;
		std::string member;
		do {
			member = stack_.back();
			stack_.pop_back();
			onStack_.erase(member);
			group.push_back(member);
		} while (member != folder);
		if (group.size() > 1) {
			std::sort(group.begin(), group.end());
			groups.push_back(group);
		}
	}

	const std::map<std::string, std::set<std::string>>& edges_;
	std::map<std::string, int> index_, low_;
	std::vector<std::string> stack_;
	std::set<std::string> onStack_;
	int next_ = 0;
};

}  // namespace

const LayerTable& treeLayers()
{
	static const LayerTable kLayers = [] {
		const std::set<std::string> libraries = {"platform/bedrock", "platform/kitbag", "platform/courier",
			"platform/cipherkit", "platform/kernel", "platform/kernel/include", "platform/wire"};
		// What webhost's plug-ins build against (the servlet_api library).
		const std::set<std::string> servletInterface = {"platform/webhost/context.h", "platform/webhost/headers.h",
			"platform/webhost/ip_addr6.h", "platform/webhost/request.h", "platform/webhost/response.h",
			"platform/webhost/servlet.h", "platform/webhost/tdout.h", "platform/webhost/web_watcher.h",
			"platform/webhost/bound_report.h"};
		// below is taken by value, so each call returns a new union and leaves libraries
		// unchanged.
		auto on = [](std::set<std::string> below, std::initializer_list<std::set<std::string>> more) {
			for (const auto& group : more)
				below.insert(group.begin(), group.end());
			return below;
		};
		LayerTable table;
		// The libraries may all include each other as far as layers go; a circle among their
		// folders is left to folderCycles.
		for (const std::string& library : libraries)
			table[library] = libraries;
		// This replaces the entry the loop above has just made, so it must come after it.
		table["platform/kernel/include"] = {"platform/kernel/include"};
		// Each interface header is a layer of its own, longer than "platform/webhost". kidcontrol
		// may thus include servlet.h, while mount_table.h falls to "platform/webhost", which its
		// set lacks.
		for (const std::string& header : servletInterface)
			table[header] = on(libraries, {servletInterface});
		table["platform/courierd"] = on(libraries, {{"platform/courierd"}});
		table["platform/talmord"] = on(libraries, {{"platform/talmord"}});
		table["platform/webhost"] = on(libraries, {servletInterface, {"platform/webhost"}});
		table["probeagent"] = on(libraries, {{"probeagent"}});
		table["base"] = on(libraries, {{"base"}});
		table["archive"] = on(libraries, {{"archive"}});
		table["common"] = on(libraries, {{"base", "common"}});
		table["server"] = on(libraries, {{"base", "archive", "common", "server"}});
		table["installer"] = on(libraries, {{"archive", "installer"}});
		table["kidcontrol"] = on(libraries, {servletInterface, {"kidcontrol"}});
		table["tools"] = on(libraries, {{"base", "tools"}});
		table["webtoolkit"] = on(libraries, {servletInterface, {"webtoolkit"}});
		table["examples"] = on(libraries, {servletInterface, {"webtoolkit", "examples"}});
		table["kernel"] = {"kernel", "platform/kernel/include"};
		return table;
	}();
	return kLayers;
}

// "platform/kernel/include/linux/module.h" stops at "platform/kernel/include" before
// "platform/kernel" is tried. folderOf returns an empty string once no slash is left, which ends
// the loop.
std::string layerOf(const std::string& path, const LayerTable& layers)
{
	// The longest layer first: a path's own header, then its folders upward.
	for (std::string prefix = path; !prefix.empty(); prefix = folderOf(prefix))
		if (layers.count(prefix))
			return prefix;
	return std::string();
}

std::optional<Include> parseInclude(const std::string& file, int line, const std::string& text)
{
	// The match is anchored to the start of the line, so an include behind // is not taken. Group
	// 1 holds a quoted name, group 2 an angled one.
	static const std::regex kIncludeLine(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re");
	std::smatch match;
	if (!std::regex_search(text, match, kIncludeLine))
		return std::nullopt;
	bool angled = !match[1].matched;
	return Include{file, line, angled ? match[2].str() : match[1].str(), angled};
}

std::vector<Include> readIncludes(const std::filesystem::path& root, const LayerTable& layers)
{
	std::vector<Include> out;
	for (const std::string& top : topFolders(layers)) {
		std::filesystem::path folder = root / top;
		if (!std::filesystem::is_directory(folder))
			continue;
		std::vector<std::filesystem::path> files;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
			if (entry.is_regular_file() && isSource(entry.path()))
				files.push_back(entry.path());
		// Directory iteration has no fixed order; sorting keeps the reports the same from run to
		// run, as tests that compare the listing need.
		std::sort(files.begin(), files.end());
		for (const auto& file : files)
			readFile(root, file, out);
	}
	return out;
}

std::vector<Include> upwardIncludes(const std::vector<Include>& includes, const LayerTable& layers)
{
	// Tests, benchmarks and fuzz targets may reach into every layer, but no layer reaches into them.
	std::vector<Include> out;
	for (const Include& include : includes) {
		auto from = layers.find(layerOf(include.file, layers));
		std::string target = includedPath(include);
		std::string to = layerOf(target, layers);
		// These folders have no layer, so layerOf finds nothing. Using the top folder's name as
		// the layer gives a value that no set in treeLayers holds, and the include is reported.
		if (to.empty() && kAboveEverything.count(topFolder(target)))
			to = topFolder(target);
		if (from != layers.end() && !to.empty() && !from->second.count(to))
			out.push_back(include);
	}
	return out;
}

std::vector<Include> kernelModuleFaults(const std::vector<Include>& includes,
	const std::set<std::string>& kernelHeaderFolders)
{
	auto isCHeader = [](const std::string& name) { return std::filesystem::path(name).extension() == ".h"; };
	std::vector<Include> out;
	for (const Include& include : includes) {
		if (!isKernelModule(include.file))
			continue;
		// <linux/module.h> passes when "linux" is among the folders. <stdio.h> has no slash, so
		// its top folder is "stdio.h" itself and it is refused.
		bool fine = isCHeader(include.included) &&
			(include.angled ? kernelHeaderFolders.count(topFolder(include.included)) != 0
							: include.included.find('/') == std::string::npos);
		if (!fine)
			out.push_back(include);
	}
	return out;
}

std::set<std::string> kernelHeaderFolders(const std::filesystem::path& root)
{
	std::set<std::string> folders;
	std::filesystem::path include = root / "platform" / "kernel" / "include";
	// If the folder is missing the set stays empty, and kernelModuleFaults then refuses every
	// angled include.
	if (std::filesystem::is_directory(include))
		for (const auto& entry : std::filesystem::directory_iterator(include))
			if (entry.is_directory())
				folders.insert(entry.path().filename().string());
	return folders;
}

std::vector<std::vector<std::string>> folderCycles(const std::vector<Include>& includes, const LayerTable& layers)
{
	std::map<std::string, std::set<std::string>> edges;
	for (const Include& include : includes) {
		if (include.angled)
			continue;
		std::string target = includedPath(include);
		if (layerOf(target, layers).empty())
			continue;
		// The graph's nodes are the files' own folders, not layers, so server/a and server/b can
		// form a cycle inside the one layer "server".
		std::string from = folderOf(include.file), to = folderOf(target);
		if (from != to)
			edges[from].insert(to);
	}
	return Components(edges).groups;
}

std::vector<std::string> filesOutsideLayers(const std::filesystem::path& root, const LayerTable& layers)
{
	std::vector<std::string> out;
	for (const auto& top : std::filesystem::directory_iterator(root)) {
		std::string name = top.path().filename().string();
		// Any name that starts with "build" is skipped, "build-debug" as well as "build". Files
		// lying directly in root are not looked at.
		if (!top.is_directory() || name.rfind("build", 0) == 0 || name[0] == '.' || kAboveEverything.count(name))
			continue;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(top.path())) {
			std::string file = std::filesystem::relative(entry.path(), root).generic_string();
			if (entry.is_regular_file() && isSource(entry.path()) && layerOf(file, layers).empty())
				out.push_back(file);
		}
	}
	std::sort(out.begin(), out.end());
	return out;
}

std::string describe(const Include& include)
{
	return include.file + ":" + std::to_string(include.line) + " includes " + include.included;
}

}  // namespace layout
