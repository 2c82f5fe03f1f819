/*
 * Puts a write and an fsync that obey one shared fault in place of the file helpers' own,
 * forwarding to the saved real calls whatever the fault lets through.
 */
#include "tests/support/failing_writes.h"

#include <cerrno>

#include <algorithm>
#include <atomic>

namespace wardex::test {

namespace {

// A function pointer cannot carry state: the one fault in force lives here.
WriteFault fault;
std::atomic<size_t> written{0};
std::atomic<size_t> failed{0};
zt::FileCalls realFileCalls;

ssize_t faultyWrite(int fd, const void* bytes, size_t count)
{
	if (fault.writeError == 0)
		return realFileCalls.write(fd, bytes, count);
	size_t done = written.load();
	if (done >= fault.passBytes) {
		failed++;
		errno = fault.writeError;
		return -1;
	}
	// With passBytes 10 and two writes of 8, the second is cut to 2 and returns 2; the next write
	// fails with writeError.
	ssize_t n = realFileCalls.write(fd, bytes, std::min(count, fault.passBytes - done));
	if (n > 0)
		written += size_t(n);
	return n;
}

int faultySync(int fd)
{
	if (fault.syncError == 0)
		return realFileCalls.fsync(fd);
	failed++;
	errno = fault.syncError;
	return -1;
}

}  // namespace

FailingWrites::FailingWrites(const WriteFault& f)
{
	fault = f;
	written = 0;
	failed = 0;
	// Saved before the swap, because the faulty versions forward through it.
	realFileCalls = zt::fileCalls();
	previous_ = zt::replaceFileCalls({faultyWrite, faultySync});
}

FailingWrites::~FailingWrites() { zt::replaceFileCalls(previous_); }

size_t FailingWrites::failures() { return failed.load(); }

}  // namespace wardex::test
