// The #include lines of a source tree, and the rules its folders keep: each
// layer includes only from the layers below it, no folder reaches back,
// through any chain of includes, to itself, and a kernel module includes
// nothing but the kernel's C headers and its own.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace layout {

struct Include {
	std::string file;  // the including file, relative to the root
	int line = 0;
	std::string included;  // as written between the quotes or the angle brackets
	bool angled = false;   // <...>: a header of the compiler's search path
};

// What each layer may include, itself among them. A layer is a top folder,
// a folder below one, or a single header; a path belongs to the longest
// layer it lies in. A top folder with no layer is not read; an include that
// lies in no layer (a generated or a system header) is no edge.
using LayerTable = std::map<std::string, std::set<std::string>>;

// The tree's layers. The platform's libraries (bedrock, kitbag, courier,
// cipherkit, the kernel stand-in) and the services' wire contracts
// (platform/wire) are under everything; the programs (courierd, talmord,
// webhost, the probe agent) sit on them, and nothing includes a program's
// own files but the program: its clients include its wire contract, and
// webhost's plug-ins its servlet interface. Above the platform: base under
// common under server, archive under server and installer, the tools on
// base, kidcontrol and the web toolkit on the servlet interface, the
// examples on the web toolkit. A kernel module reaches only the kernel's
// headers. Tests, benchmarks and fuzz targets may reach anywhere.
const LayerTable& treeLayers();

// The layer path lies in, or "" when none.
std::string layerOf(const std::string& path, const LayerTable& layers);

// The include on one line of file, if the line is one.
std::optional<Include> parseInclude(const std::string& file, int line, const std::string& text);

// Every quoted #include of the .h, .c and .cpp files below the table's top
// folders, and every include of the kernel modules (kernel/), whose system
// headers are the kernel's.
std::vector<Include> readIncludes(const std::filesystem::path& root, const LayerTable& layers);

// The includes that reach a layer their own may not include.
std::vector<Include> upwardIncludes(const std::vector<Include>& includes, const LayerTable& layers);

// The includes of kernel modules that are not a kernel C header (a header
// below one of kernelHeaderFolders, such as linux/ or asm/) or a C header
// beside the module's file: a C++ or host header, or another folder's file.
std::vector<Include> kernelModuleFaults(const std::vector<Include>& includes,
	const std::set<std::string>& kernelHeaderFolders);

// The folders of the kernel's headers in the tree's kernel stand-in.
std::set<std::string> kernelHeaderFolders(const std::filesystem::path& root);

// The folders that include each other through some chain, each group sorted
// by name; every group holds two folders or more.
std::vector<std::vector<std::string>> folderCycles(const std::vector<Include>& includes, const LayerTable& layers);

// The source files below root that lie in no layer, besides the tests',
// benchmarks' and fuzz targets' (and build folders).
std::vector<std::string> filesOutsideLayers(const std::filesystem::path& root, const LayerTable& layers);

// "file:line includes included", for failure messages.
std::string describe(const Include& include);

}  // namespace layout
