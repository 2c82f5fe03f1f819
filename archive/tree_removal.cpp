// Removing a tree in slices.
#include "archive/tree_removal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

class Removal {
public:
	explicit Removal(const std::function<void(uint64_t)>& step) : step_(step) {}

	bool remove(const std::string& path)
	{
		struct stat st {};
		if (::lstat(path.c_str(), &st) != 0)
			return true;  // gone already
		bool ok = true;
		if (S_ISDIR(st.st_mode)) {
			for (const std::string& name : entries(path))
				ok = remove(path + "/" + name) && ok;
			ok = ::rmdir(path.c_str()) == 0 && ok;
		} else {
			ok = ::unlink(path.c_str()) == 0;
		}
		if (++removed_ % kRemovalSlice == 0 && step_)
			step_(removed_);
		return ok;
	}

private:
	// Read whole before any is removed: removing while reading may skip some.
	static std::vector<std::string> entries(const std::string& dir)
	{
		std::vector<std::string> names;
		if (DIR* d = ::opendir(dir.c_str())) {
			while (const dirent* e = ::readdir(d)) {
				std::string name = e->d_name;
				if (name != "." && name != "..")
					names.push_back(std::move(name));
			}
			::closedir(d);
		}
		return names;
	}

	const std::function<void(uint64_t)>& step_;
	uint64_t removed_ = 0;
};

}  // namespace

bool removeTreeInSlices(const std::string& path, const std::function<void(uint64_t removed)>& step)
{
	return Removal(step).remove(path);
}
