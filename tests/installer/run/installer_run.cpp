/*
 * Gives each test a device tree of its own, runs the installer binary on it through the shell and
 * reads back what landed there. SetUp has to create root_ first, since path() and rootPath()
 * dereference it. A package reaches the program either on standard input, where install() feeds it
 * from a file at the top of the root, or through offer(), which leaves it in a repository
 * directory for a later run(). The input file stays in the tree, so filesOutside() disregards it.
 */
#include "tests/installer/run/installer_run.h"

#include "tests/support/log_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace wardex::test {

void InstallerRun::SetUp()
{
	// The skip returns with root_ still null, so a derived SetUp has to check IsSkipped() before
	// it touches a path.
	if (!buildHasDevelopmentKeys())
		GTEST_SKIP() << "this build checks against keys of its own";
	root_ = std::make_unique<TestRoot>();
	fs::create_directories(path("/flash/var/pdb"));
	fs::create_directories(path("/ram"));
}

void InstallerRun::put(const std::string& devicePath, const std::string& content) const
{
	ASSERT_TRUE(root_->writeFile(devicePath, content)) << devicePath;
}

bool InstallerRun::exists(const std::string& devicePath) const
{
	// Looks at a link itself: one to /flash/bootimage counts as present even where its target does
	// not resolve on the host. An error counts as absent.
	std::error_code ec;
	return fs::exists(fs::symlink_status(path(devicePath), ec));
}

std::string InstallerRun::read(const std::string& devicePath) const { return fileText(path(devicePath)); }

unsigned InstallerRun::mode(const std::string& devicePath) const
{
	struct stat st {};
	return ::stat(path(devicePath).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ShellResult InstallerRun::run(const std::string& args, const std::string& env) const
{
	return shellCommand(env + " " + INSTALLER_BIN + " " + args + " </dev/null");
}

ShellResult InstallerRun::install(const std::string& package, const std::string& args, const std::string& env) const
{
	std::string file = rootPath() + "/incoming.pkg";
	// The unnamed stream closes at the end of this statement, so the bytes are in the file before
	// the shell opens it.
	std::ofstream(file, std::ios::binary) << package;
	return shellCommand(env + " " + INSTALLER_BIN + " " + args + " - <" + file);
}

void InstallerRun::offer(const std::string& fileName, const std::string& package, const std::string& dir) const
{
	put(dir + fileName, package);
}

std::vector<std::string> InstallerRun::temporaryFiles() const
{
	std::vector<std::string> found;
	for (const auto& entry : fs::recursive_directory_iterator(rootPath()))
		if (entry.path().filename().string().rfind("tmp", 0) == 0)
			found.push_back(entry.path().string());
	return found;
}

std::vector<std::string> InstallerRun::filesOutside(const std::vector<std::string>& inside) const
{
	std::vector<std::string> found;
	for (const auto& entry : fs::recursive_directory_iterator(rootPath())) {
		std::string device = entry.path().string().substr(rootPath().size());
		bool kept = device == "/incoming.pkg" || device.rfind("/log", 0) == 0;
		// The second test keeps the parents of a prefix: with "/flash/var/pdb/image" inside,
		// "/flash/var" is kept because the prefix begins with "/flash/var/".
		for (const std::string& prefix : inside)
			kept = kept || device.rfind(prefix, 0) == 0 || prefix.rfind(device + "/", 0) == 0;
		if (!kept)
			found.push_back(device);
	}
	return found;
}

TestPackage InstallerRun::samplePackage(const std::string& name, uint32_t version)
{
	TestPackage p;
	p.name = name;
	p.version = version;
	p.buildTime = 1700000000;  // Nov/14/2023 22:13:20
	p.files = {
		{"bin/" + name, "#!/bin/sh\necho " + name + "\n", 0100755},
		{"etc/" + name + ".conf", "answer=42\n", 0100640},
		{"var/" + name, "", 0040755},
		{"doc/skipped", "never written", 0100644, true},
	};
	return p;
}

TestPackage InstallerRun::programPackage(const std::string& name, uint32_t version)
{
	TestPackage p = samplePackage(name, version);
	p.files = {{"bin/" + name, programText(name, version), 0100755}};
	return p;
}

}  // namespace wardex::test
