#include "tests/support/test_root.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace wardex::test {

namespace fs = std::filesystem;

namespace {

// A Unix socket path holds at most 107 bytes, and every root carries the
// broker's socket: long test names are cut and told apart by a hash.
constexpr size_t kMaxRootLength = 107 - sizeof("/run/courier.sock") + 1;

// A death test of the thread-safe style runs the test binary again from the
// start for the statement that must die; that child shares its parent's root
// (it neither wipes it nor leaves a root of its own behind when it dies).
bool inDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

pid_t ownerPid() { return inDeathTestChild() ? ::getppid() : ::getpid(); }

std::string rootFor(const std::string& name)
{
	std::string base = TEST_TMP_DIR;
	std::string leaf = name + "." + std::to_string(ownerPid());
	if (base.size() + 1 + leaf.size() > kMaxRootLength) {
		char hash[16];
		std::snprintf(hash, sizeof hash, "%08zx", std::hash<std::string>{}(name)&0xffffffffu);
		std::string tail = std::string(".") + hash + "." + std::to_string(ownerPid());
		// With a very deep build folder even the short form does not fit: use
		// the system's temporary folder instead.
		if (base.size() + 1 + 8 + tail.size() > kMaxRootLength)
			base = (fs::temp_directory_path() / "wardex-test-roots").string();
		size_t room = kMaxRootLength > base.size() + 1 + tail.size() ? kMaxRootLength - base.size() - 1 - tail.size()
																	 : 0;
		leaf = name.substr(0, room) + tail;
	}
	return base + "/" + leaf;
}

}  // namespace

std::string currentTestName()
{
	const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
	if (!info)
		return "";
	std::string name = std::string(info->test_suite_name()) + "." + info->name();
	for (char& c : name)
		if (c == '/')
			c = '_';
	return name;
}

TestRoot::TestRoot() : TestRoot(currentTestName().empty() ? std::string("no-test") : currentTestName()) {}

TestRoot::TestRoot(const std::string& name) : path_(rootFor(name))
{
	std::error_code ec;
	if (!inDeathTestChild())
		fs::remove_all(path_, ec);
	fs::create_directories(path_, ec);
	if (ec)
		ADD_FAILURE() << "cannot create the test root " << path_ << ": " << ec.message();
	if (const char* old = std::getenv("ZT_ROOT"))
		previousRoot_ = old;
	::setenv("ZT_ROOT", path_.c_str(), 1);
}

TestRoot::~TestRoot()
{
	if (previousRoot_)
		::setenv("ZT_ROOT", previousRoot_->c_str(), 1);
	else
		::unsetenv("ZT_ROOT");
	if (!::testing::Test::HasFailure() && !inDeathTestChild()) {
		std::error_code ec;
		fs::remove_all(path_, ec);
	}
}

bool TestRoot::writeFile(const std::string& routerPath, const std::string& content) const
{
	fs::path file = (*this)(routerPath);
	std::error_code ec;
	fs::create_directories(file.parent_path(), ec);
	std::ofstream out(file, std::ios::binary | std::ios::trunc);
	out << content;
	return bool(out.flush());
}

}  // namespace wardex::test
