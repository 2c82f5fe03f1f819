// A tmpfs that only this test process and the programs it starts see: a
// mount namespace of the process's own, entered before any thread starts,
// and a tmpfs mounted in it that goes with the test.
#pragma once

#include <string>

namespace wardex::test {

// Gives this process a mount namespace of its own, its mounts private; call
// it before any thread is started (a process with threads cannot). False,
// with why, where none can be made.
bool enterPrivateMountNamespace(std::string* why = nullptr);

// A tmpfs mounted at a folder until unmount or the object goes; detached, so
// that programs still holding files there do not keep the folder from going.
class PrivateTmpfs {
public:
	PrivateTmpfs() = default;
	~PrivateTmpfs();
	PrivateTmpfs(const PrivateTmpfs&) = delete;
	PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

	// Mounts a tmpfs with options ("size=96m") at the folder at; false, with
	// why, when it cannot.
	bool mount(const std::string& at, const std::string& options, std::string* why = nullptr);
	// Before the test's root is removed.
	void unmount();

private:
	std::string at_;  // "" while nothing is mounted
};

}  // namespace wardex::test
