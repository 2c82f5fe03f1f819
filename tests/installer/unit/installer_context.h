// The process's one installer context, emptied for each test, in a platform
// root of the test's own.
#pragma once

#include "installer/installer.h"

#include "tests/support/test_root.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace installer {

class InstallerContextTest : public ::testing::Test {
protected:
	InstallerContextTest() : context(Installer::instance())
	{
		std::filesystem::create_directories(root("/flash/var/pdb"));
		std::filesystem::create_directories(root("/ram"));
		context.installed.clear();
		context.messages.clear();
		context.progressLine.clear();
		context.quiet = false;
		context.architecture = "i386";
	}
	~InstallerContextTest() override { context.installed.clear(); }

	InstalledPackage& add(const std::string& name, PackageVersion version = 0x01006600)
	{
		auto p = std::make_unique<InstalledPackage>();
		p->name = name;
		p->version = version;
		context.installed.push_back(std::move(p));
		return *context.installed.back();
	}

	wardex::test::TestRoot root;
	Installer& context;
};

}  // namespace installer
