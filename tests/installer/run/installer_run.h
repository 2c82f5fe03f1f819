// The built installer run in a platform root of the test's own (ZT_ROOT), or
// chrooted into it under `unshare -r`; helpers to place packages and look at
// what the run left on the device's flash.
#pragma once

#include "tests/installer/package_maker/test_package.h"
#include "tests/support/shell_command.h"
#include "tests/support/test_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wardex::test {

// A final release's version: v(1, 2, 1) is 1.2.1.
inline constexpr uint32_t v(uint8_t major, uint8_t minor, uint8_t number = 0)
{
	return uint32_t(major) << 24 | uint32_t(minor) << 16 | 'f' << 8 | number;
}

class InstallerRun : public ::testing::Test {
protected:
	void SetUp() override;

	std::string path(const std::string& devicePath) const { return (*root_)(devicePath); }
	const std::string& rootPath() const { return root_->path(); }
	void put(const std::string& devicePath, const std::string& content) const;
	bool exists(const std::string& devicePath) const;
	std::string read(const std::string& devicePath) const;
	unsigned mode(const std::string& devicePath) const;  // permission bits

	// `installer ARGS` with ENV before it ("arch=mipsbe ...").
	ShellResult run(const std::string& args, const std::string& env = "") const;
	// The package on standard input: `installer ARGS -`.
	ShellResult install(const std::string& package, const std::string& args = "", const std::string& env = "") const;
	// Places a package file in a repository directory.
	void offer(const std::string& fileName, const std::string& package,
		const std::string& dir = "/flash/rw/pckg/") const;

	// Files named tmp* anywhere below the root.
	std::vector<std::string> temporaryFiles() const;
	// Every path below the root that is not below one of `inside` (device paths).
	std::vector<std::string> filesOutside(const std::vector<std::string>& inside) const;

	// A package with a program, a config file, a directory entry and a skipped entry.
	static TestPackage samplePackage(const std::string& name = "foo", uint32_t version = 0x01026601);
	// A package of one program, /flash/bin/NAME, holding programText.
	static TestPackage programPackage(const std::string& name, uint32_t version = v(1, 0));
	static std::string programText(const std::string& name, uint32_t version)
	{
		return name + " " + std::to_string(version);
	}

	std::unique_ptr<TestRoot> root_;
};

}  // namespace wardex::test
