#include "tests/layout/include_graph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

namespace layout {

namespace {

std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

std::string folderOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file an include names: root-relative when it has a folder, else beside the includer.
std::string includedPath(const Include& include)
{
	if (include.included.find('/') != std::string::npos)
		return include.included;
	return folderOf(include.file) + "/" + include.included;
}

bool isSource(const std::filesystem::path& path)
{
	std::string extension = path.extension().string();
	return extension == ".h" || extension == ".c" || extension == ".cpp";
}

void readFile(const std::filesystem::path& root, const std::filesystem::path& path, std::vector<Include>& out)
{
	static const std::regex kIncludeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
	std::ifstream in(path);
	std::string text;
	std::string file = std::filesystem::relative(path, root).generic_string();
	for (int line = 1; std::getline(in, text); line++) {
		std::smatch match;
		if (std::regex_search(text, match, kIncludeLine))
			out.push_back({file, line, match[1].str()});
	}
}

// Tarjan's strongly connected components over the folder graph.
class Components {
public:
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
		index_[folder] = low_[folder] = next_++;
		stack_.push_back(folder);
		onStack_.insert(folder);
		auto found = edges_.find(folder);
		if (found != edges_.end()) {
			for (const std::string& target : found->second) {
				if (!index_.count(target)) {
					visit(target);
					low_[folder] = std::min(low_[folder], low_[target]);
				} else if (onStack_.count(target)) {
					low_[folder] = std::min(low_[folder], index_[target]);
				}
			}
		}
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
	static const LayerTable kLayers = {
		{"platform", {"platform"}},
		{"base", {"platform", "base"}},
		{"archive", {"platform", "archive"}},
		{"common", {"platform", "base", "common"}},
		{"server", {"platform", "base", "archive", "common", "server"}},
		{"probeagent", {"platform", "probeagent"}},
		{"installer", {"platform", "archive", "installer"}},
		{"kidcontrol", {"platform", "kidcontrol"}},
		{"tools", {"platform", "base", "tools"}},
		{"webtoolkit", {"platform", "webtoolkit"}},
	};
	return kLayers;
}

std::vector<Include> readIncludes(const std::filesystem::path& root, const LayerTable& layers)
{
	std::vector<Include> out;
	for (const auto& [top, allowed] : layers) {
		std::filesystem::path folder = root / top;
		if (!std::filesystem::is_directory(folder))
			continue;
		std::vector<std::filesystem::path> files;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
			if (entry.is_regular_file() && isSource(entry.path()))
				files.push_back(entry.path());
		std::sort(files.begin(), files.end());
		for (const auto& file : files)
			readFile(root, file, out);
	}
	return out;
}

std::vector<Include> upwardIncludes(const std::vector<Include>& includes, const LayerTable& layers)
{
	// They may reach into every library, but no library reaches into them.
	static const std::set<std::string> kAboveEverything = {"tests", "bench", "fuzz"};
	std::vector<Include> out;
	for (const Include& include : includes) {
		auto from = layers.find(topFolder(include.file));
		std::string to = topFolder(includedPath(include));
		bool known = layers.count(to) || kAboveEverything.count(to);
		if (from != layers.end() && known && !from->second.count(to))
			out.push_back(include);
	}
	return out;
}

std::vector<std::vector<std::string>> folderCycles(const std::vector<Include>& includes, const LayerTable& layers)
{
	std::map<std::string, std::set<std::string>> edges;
	for (const Include& include : includes) {
		std::string target = includedPath(include);
		if (!layers.count(topFolder(target)))
			continue;
		std::string from = folderOf(include.file), to = folderOf(target);
		if (from != to)
			edges[from].insert(to);
	}
	return Components(edges).groups;
}

std::string describe(const Include& include)
{
	return include.file + ":" + std::to_string(include.line) + " includes " + include.included;
}

}  // namespace layout
