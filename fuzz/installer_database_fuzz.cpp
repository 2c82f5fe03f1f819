// A package's database directory on flash as the installer loads it: any
// content of its text files gives a record without a crash, and uninstalling
// that record never reaches outside the flash.
#include "installer/file_transaction.h"
#include "installer/installed_package.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One folder for the whole run, set as the platform root.
const std::string& fuzzRoot()
{
	static const std::string root = [] {
		std::string dir = std::filesystem::temp_directory_path() / ("installer-db-fuzz." + std::to_string(::getpid()));
		std::filesystem::create_directories(dir + "/flash/var/pdb/pkg");
		::setenv("ZT_ROOT", dir.c_str(), 1);
		return dir;
	}();
	return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string dir = fuzzRoot() + "/flash/var/pdb/pkg/";
	static const char* const kFiles[] = {"version", "deps", "provides", "conflicts", "bundle", "files", "disabled"};
	// The input is cut into the files at 0xff bytes.
	std::string bytes(reinterpret_cast<const char*>(data), size);
	size_t start = 0;
	for (const char* file : kFiles) {
		size_t end = bytes.find('\xff', start);
		std::ofstream(dir + file, std::ios::binary | std::ios::trunc)
			<< bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
		start = end == std::string::npos ? bytes.size() : end + 1;
	}

	installer::InstalledPackage p;
	p.name = "pkg";
	p.load();
	for (const std::string& file : p.installedFiles)
		if (file.compare(0, 7, "/flash/") != 0)
			std::abort();
	installer::FileTransaction t;
	p.uninstall(t);
	for (const auto& [target, operation] : t.operations())
		if (target.compare(0, 7, "/flash/") != 0 || target.find("/../") != std::string::npos)
			std::abort();
	return 0;
}
