// A platform root of the test's own: a fresh folder under TEST_TMP_DIR named
// after the running test, set as ZT_ROOT in this process for as long as the
// TestRoot lives. Kept on disk when the test failed, removed when it passed.
#pragma once

#include <optional>
#include <string>

namespace wardex::test {

class TestRoot {
public:
	TestRoot();  // for the running test ("suite.test.pid")
	explicit TestRoot(const std::string& name);
	~TestRoot();  // restores ZT_ROOT
	TestRoot(const TestRoot&) = delete;
	TestRoot& operator=(const TestRoot&) = delete;

	const std::string& path() const { return path_; }
	// A router path below the root: "/etc/x" -> "<root>/etc/x".
	std::string operator()(const std::string& routerPath) const { return path_ + routerPath; }
	// The broker's socket in this root.
	std::string socketPath() const { return path_ + "/run/courier.sock"; }

	// Writes a file below the root (folders made as needed); false on failure.
	bool writeFile(const std::string& routerPath, const std::string& content) const;

private:
	std::string path_;
	std::optional<std::string> previousRoot_;  // ZT_ROOT before, nullopt when unset
};

// The name of the running test as "suite.test" ('/' made '_'), "" outside a test.
std::string currentTestName();

}  // namespace wardex::test
