#include "tests/support/failing_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace wardex::test {

// The VFS and its fault, shared by every file it opened; the workers of a
// database call in from their own threads.
struct FailingVfs::State {
	sqlite3_vfs vfs{};
	sqlite3_io_methods methods{};
	sqlite3_vfs* real = nullptr;
	std::mutex mutex;
	Fault fault;  // guarded by mutex
	std::atomic<size_t> failures{0};

	// The fault's result for a call of that kind on the named file; SQLITE_OK
	// when it passes.
	int resultFor(const char* name, int Fault::*code, bool* torn = nullptr)
	{
		std::lock_guard<std::mutex> lock(mutex);
		int result = fault.*code;
		if (result == SQLITE_OK)
			return SQLITE_OK;
		std::string file = name ? name : "";
		const std::string& suffix = fault.fileSuffix;
		if (file.size() < suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
			return SQLITE_OK;
		if (torn)
			*torn = fault.tornWrites;
		failures++;
		return result;
	}
};

namespace {

// Our file: the real VFS's file follows it in the same allocation.
struct ShimFile {
	sqlite3_file base;
	FailingVfs::State* state;
	const char* name;  // SQLite keeps it valid until xClose
	sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return shim(f)->real(); }

int shimClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), p, n, at); }

int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
	bool torn = false;
	int result = shim(f)->state->resultFor(shim(f)->name, &FailingVfs::Fault::writeCode, &torn);
	if (result == SQLITE_OK)
		return real(f)->pMethods->xWrite(real(f), p, n, at);
	if (torn && n > 1)
		real(f)->pMethods->xWrite(real(f), p, n / 2, at);
	return result;
}

int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }

int shimSync(sqlite3_file* f, int flags)
{
	int result = shim(f)->state->resultFor(shim(f)->name, &FailingVfs::Fault::syncCode);
	return result == SQLITE_OK ? real(f)->pMethods->xSync(real(f), flags) : result;
}

int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int shimLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int shimCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int shimFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
	return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags)
{
	return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out)
{
	return real(f)->pMethods->xFetch(real(f), at, n, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); }

int shimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
	auto* state = static_cast<FailingVfs::State*>(vfs->pAppData);
	ShimFile* file = shim(f);
	file->base.pMethods = nullptr;
	file->state = state;
	file->name = name;
	int rc = state->real->xOpen(state->real, name, file->real(), flags, outFlags);
	if (rc == SQLITE_OK && file->real()->pMethods)
		file->base.pMethods = &state->methods;
	return rc;
}

int shimDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
	sqlite3_vfs* r = static_cast<FailingVfs::State*>(vfs->pAppData)->real;
	return r->xDelete(r, name, syncDir);
}

int shimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
	sqlite3_vfs* r = static_cast<FailingVfs::State*>(vfs->pAppData)->real;
	return r->xAccess(r, name, flags, out);
}

int shimFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out)
{
	sqlite3_vfs* r = static_cast<FailingVfs::State*>(vfs->pAppData)->real;
	return r->xFullPathname(r, name, n, out);
}

}  // namespace

FailingVfs::FailingVfs() : state_(new State), previous_(sqlite3_vfs_find(nullptr))
{
	sqlite3_vfs* real = previous_;
	state_->real = real;
	// Whatever the shim does not wrap (randomness, sleep, time, dynamic
	// loading, system calls) is the real VFS's own.
	state_->vfs = *real;
	state_->vfs.iVersion = std::min(real->iVersion, 3);
	state_->vfs.szOsFile = int(sizeof(ShimFile)) + real->szOsFile;
	state_->vfs.pNext = nullptr;
	state_->vfs.zName = "wardex-test-failing";
	state_->vfs.pAppData = state_;
	state_->vfs.xOpen = shimOpen;
	state_->vfs.xDelete = shimDelete;
	state_->vfs.xAccess = shimAccess;
	state_->vfs.xFullPathname = shimFullPathname;
	// Functions that get the VFS itself pass it on: SQLite's unix VFS reads
	// nothing of it but pAppData, which only xOpen and the above use.
	state_->methods = sqlite3_io_methods{3, shimClose, shimRead, shimWrite, shimTruncate, shimSync, shimFileSize,
		shimLock, shimUnlock, shimCheckReservedLock, shimFileControl, shimSectorSize, shimDeviceCharacteristics,
		shimShmMap, shimShmLock, shimShmBarrier, shimShmUnmap, shimFetch, shimUnfetch};
	sqlite3_vfs_register(&state_->vfs, 1);
}

FailingVfs::~FailingVfs()
{
	sqlite3_vfs_unregister(&state_->vfs);
	if (previous_)
		sqlite3_vfs_register(previous_, 1);
	// A connection opened meanwhile (a server enabled again inside the test)
	// may outlive this object and keeps calling into the shim's files: their
	// state stays, letting every call pass, until the process ends.
	pass();
	static std::mutex retiredMutex;
	static std::vector<std::unique_ptr<State>> retired;
	std::lock_guard<std::mutex> lock(retiredMutex);
	retired.emplace_back(state_);
}

void FailingVfs::set(const Fault& fault)
{
	std::lock_guard<std::mutex> lock(state_->mutex);
	state_->fault = fault;
	state_->failures = 0;
}

size_t FailingVfs::failures() const { return state_->failures.load(); }

bool FailingVfs::isDefault() const { return sqlite3_vfs_find(nullptr) == &state_->vfs; }

}  // namespace wardex::test
