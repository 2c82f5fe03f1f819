// Makes the file helpers' writes and syncs fail, as a full disk or a failing
// device would, for as long as a FailingWrites lives (one at a time). Only
// what goes through the helpers' seam is touched (writeAll, the atomic
// writes, backup archives); SQLite's files have FailingVfs.
#pragma once

#include <cstddef>

#include "platform/kitbag/write_seam.h"

namespace wardex::test {

struct WriteFault {
	int writeError = 0;    // errno of the failing writes; 0: writes pass
	size_t passBytes = 0;  // written before writes fail; the write that reaches it comes back short
	int syncError = 0;     // errno of every fsync; 0: syncs pass
};

class FailingWrites {
public:
	explicit FailingWrites(const WriteFault& fault);
	~FailingWrites();  // the real calls again
	FailingWrites(const FailingWrites&) = delete;
	FailingWrites& operator=(const FailingWrites&) = delete;

	// Calls that failed (writes and syncs) since the fault was set.
	static size_t failures();

private:
	zt::FileCalls previous_;
};

}  // namespace wardex::test
