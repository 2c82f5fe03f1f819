// The #include lines of a source tree, and the two rules its folders keep:
// each top folder includes only from the folders below it, and no folder
// reaches back, through any chain of includes, to itself.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layout {

struct Include {
	std::string file;  // the including file, relative to the root
	int line = 0;
	std::string included;  // as written between the quotes
};

// What each top folder's files may include, its own folder among them. A top
// folder missing from the table is not read; an include that names none of
// the table's folders (a generated or a system header) is no edge.
using LayerTable = std::map<std::string, std::set<std::string>>;

// The tree's layers: platform under base under common under server; archive
// on the platform under server; the probe agent on the platform alone; the
// tools (ztc, schema_dump) on the platform and the object model. Tests,
// benchmarks and fuzz targets may reach anywhere.
const LayerTable& treeLayers();

// Every quoted #include of the .h, .c and .cpp files below the table's top folders.
std::vector<Include> readIncludes(const std::filesystem::path& root, const LayerTable& layers);

// The includes that reach a top folder their own may not include.
std::vector<Include> upwardIncludes(const std::vector<Include>& includes, const LayerTable& layers);

// The folders that include each other through some chain, each group sorted
// by name; every group holds two folders or more.
std::vector<std::vector<std::string>> folderCycles(const std::vector<Include>& includes, const LayerTable& layers);

// "file:line includes included", for failure messages.
std::string describe(const Include& include);

}  // namespace layout
