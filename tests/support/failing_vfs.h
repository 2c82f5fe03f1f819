// An SQLite VFS of the test's own that wraps the default one and is the
// default for as long as it lives (one at a time): every connection opened
// meanwhile goes through it, and the test makes its writes or syncs fail on
// demand, as a full disk or a failing device would. The library must stay
// initialised meanwhile (keep a DB alive): a shut-down library brings back
// its own default when it starts again.
#pragma once

#include <cstddef>
#include <string>

struct sqlite3_vfs;

namespace wardex::test {

class FailingVfs {
public:
	// Which calls fail, and how.
	struct Fault {
		int writeCode = 0;        // result of a failing xWrite (SQLITE_FULL, SQLITE_IOERR_WRITE); 0: none fail
		bool tornWrites = false;  // a failing xWrite writes its first half before it fails
		int syncCode = 0;         // result of a failing xSync (SQLITE_IOERR_FSYNC); 0: none fail
		std::string fileSuffix;   // only files whose name ends so ("-wal"); "": every file
	};

	FailingVfs();
	~FailingVfs();  // the VFS that was the default is the default again
	FailingVfs(const FailingVfs&) = delete;
	FailingVfs& operator=(const FailingVfs&) = delete;

	// From now on, calls fail as fault says; a default Fault lets all pass.
	void set(const Fault& fault);
	void pass() { set({}); }
	// Calls that failed since the last set().
	size_t failures() const;
	// Whether new connections open through this VFS.
	bool isDefault() const;

	struct State;  // the shim's inside, shared with the files it opens

private:
	State* state_;
	sqlite3_vfs* previous_;
};

}  // namespace wardex::test
