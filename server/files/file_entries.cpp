// FileEntries: an ordered set of (folder, name hash, id) kept by a listener.
#include "server/files/file_entries.h"

#include <functional>

#include "base/schema/config_types.h"
#include "common/msgmap/index_keeper.h"

namespace {

// Two structures change together: a set sorted by folder, name hash and id, and a table from each
// id to its set entry. The map's listener updates both; lookups scan one run of the set, and find
// confirms hits against the map.
uint32_t nameHash(const std::string& name) { return uint32_t(std::hash<std::string>{}(name)); }

}  // namespace

FileEntries::FileEntries(AMap& map) : map_(map)
{
	listening_ = map_.addListener(indexKeeper(map_,
		{[this](const BaseObject& object) { update(object); }, [this](uint32_t id) { forget(id); },
			[this] { clear(); }}));
}

FileEntries::~FileEntries() = default;

File* FileEntries::find(uint32_t folder, const std::string& name) const
{
	const uint32_t hash = nameHash(name);
	// Id 0 is the lowest, so the walk begins at the first entry with this folder and hash.
	for (auto at = entries_.lower_bound({folder, hash, 0});
		 at != entries_.end() && at->folder == folder && at->nameHash == hash; ++at) {
		auto* file = static_cast<File*>(map_.find(at->id));
		// Different names can share a hash, so the object's own name decides.
		if (file && file->parentID == folder && file->name == name)
			return file;
	}
	return nullptr;
}

std::vector<uint32_t> FileEntries::contents(uint32_t folder) const
{
	std::vector<uint32_t> ids;
	for (auto at = entries_.lower_bound({folder, 0, 0}); at != entries_.end() && at->folder == folder; ++at)
		ids.push_back(at->id);
	return ids;
}

void FileEntries::clear()
{
	byId_.clear();
	entries_.clear();
}

void FileEntries::update(const BaseObject& object)
{
	const Entry wanted{static_cast<const File&>(object).parentID, nameHash(object.name), object.id};
	if (auto listed = byId_.find(object.id); listed != byId_.end()) {
		if (*listed->second == wanted)
			return;
		// Erase through the stored iterator before dropping the row that holds it.
		entries_.erase(listed->second);
		byId_.erase(listed);
	}
	byId_.emplace(object.id, entries_.insert(wanted).first);
}

void FileEntries::forget(uint32_t id)
{
	// Only the id arrives here, so byId_ supplies the entry's position; an unlisted id is ignored.
	auto listed = byId_.find(id);
	if (listed == byId_.end())
		return;
	entries_.erase(listed->second);
	byId_.erase(listed);
}
