// The space check of an upgrade: counts, in blocks, what the plan frees and
// takes on the boot partition and on the flash as a whole.
#include "installer/file_transaction.h"

#include "installer/file_ops.h"
#include "installer/router_paths.h"

#include <sys/stat.h>
#include <sys/statfs.h>

namespace installer {

namespace {

// The least that a partition may be left with when the plan takes space.
constexpr int64_t kReserveBlocks = 17;

class SpaceAccount {
public:
	explicit SpaceAccount(std::string mount) : mount_(std::move(mount))
	{
		struct statfs fs {};
		if (::statfs(hostPath(mount_).c_str(), &fs) == 0) {
			blockSize_ = int64_t(fs.f_bsize) > 0 ? int64_t(fs.f_bsize) : 1;
			free_ = int64_t(fs.f_bfree);
		}
		start_ = free_;
	}

	void release(const std::string& path)
	{
		struct stat st {};
		if (inside(path) && ::lstat(hostPath(path).c_str(), &st) == 0)
			free_ += blocks(st.st_size);
	}

	void consume(const std::string& source, const std::string& target)
	{
		if (!inside(target))
			return;
		struct stat from {};
		if (::stat(hostPath(source).c_str(), &from) != 0) {
			release(target);
			return;
		}
		std::string dir = parentDir(target);
		struct stat above {};
		while (::stat(hostPath(dir).c_str(), &above) != 0 && dir != "/" && dir != ".")
			dir = parentDir(dir);
		if (above.st_dev == from.st_dev)
			return;
		free_ -= blocks(from.st_size);
		release(target);
	}

	bool enough() const { return free_ >= start_ || free_ >= kReserveBlocks; }

private:
	bool inside(const std::string& path) const { return path.compare(0, mount_.size() + 1, mount_ + "/") == 0; }
	int64_t blocks(off_t size) const { return (int64_t(size) + blockSize_ - 1) / blockSize_; }

	std::string mount_;
	int64_t blockSize_ = 1;
	int64_t free_ = 0;
	int64_t start_ = 0;
};

}  // namespace

bool FileTransaction::hasSpace() const
{
	SpaceAccount accounts[] = {SpaceAccount("/flash/boot"), SpaceAccount("/flash")};
	for (const auto& [target, operation] : operations_) {
		for (SpaceAccount& account : accounts) {
			if (operation.kind == kRemove)
				account.release(target);
			else if (operation.kind == kMoveExisting || operation.kind == kMoveTemporary)
				account.consume(operation.source, target);
		}
	}
	return accounts[0].enough() && accounts[1].enough();
}

}  // namespace installer
