// FileEntries: the Files map's objects found by their folder and name, and a
// folder's objects, without a walk of the map. A listener on the map keeps
// it, so every road an object comes in by, is renamed or moved on, or leaves
// by is followed; what a lookup returns is checked against the map as it is.
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/msgmap/amap.h"

class File;

class FileEntries {
public:
	// Follows map (a map of Files) from now on; map must outlive this index.
	explicit FileEntries(AMap& map);
	~FileEntries();
	FileEntries(const FileEntries&) = delete;
	FileEntries& operator=(const FileEntries&) = delete;

	// The object named name in folder (BADID: the top), the first by id of
	// twins; none when there is none.
	File* find(uint32_t folder, const std::string& name) const;
	// The ids of the objects listed in folder; each may have gone since.
	std::vector<uint32_t> contents(uint32_t folder) const;
	// Forgets every object: the map is about to be emptied without a word.
	void clear();

private:
	// A hash of the name, not a copy: an entry costs a few words whatever
	// the name's length. Ordered by folder first, so that a folder's
	// objects lie together, and by id last, so that twins come as a walk of
	// the map meets them.
	struct Entry {
		uint32_t folder;
		uint32_t nameHash;
		uint32_t id;
		auto operator<=>(const Entry&) const = default;
	};
	using Entries = std::set<Entry>;

	void update(const BaseObject& object);
	void forget(uint32_t id);

	AMap& map_;
	Entries entries_;
	std::unordered_map<uint32_t, Entries::iterator> byId_;
	ref<ListenerRecord> listening_;
};
