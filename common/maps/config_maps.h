// The maps of the server configuration, the client tools, the files, the
// package versions and the notes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/schema/config_types.h"
#include "common/maps/map_table.h"
#include "common/msgmap/map_services.h"

constexpr const char* kNoteObjectText = "cannot change object for note";
constexpr const char* kNoteBadIdText = "note for badid";

using ServerConfigurations = RuledMap<ServerConfiguration>;
using Tools = RuledMap<Tool>;
using Files = RuledMap<File>;
using Versions = RuledMap<Version>;

// Notes belong to one object for good; an index from each object to its notes
// lets a removed object take its notes along. The catalogue hands the map to
// the other maps as their NoteRemover.
class Notes : public RuledMap<Note>, public NoteRemover {
public:
	// A note for BADID is refused ("note for badid"); indexed.
	zt::message onLoad(Note* note) override;
	// A note for BADID is refused ("note for badid"); stamped and indexed.
	zt::message onAdd(Note* note, Note* successor) override;
	// objID is fixed: "cannot change object for note".
	zt::message onSet(Note* savedCopy, Note* note, Note* successor) override;
	// Always accepted: the note leaves its object's index.
	zt::message onRemove(Note* note, Note* successor) override;

	// Removes every note of objectId (AMsgMap::removeObj) and its index entry.
	void removeForObject(uint32_t objectId) override;
	// Adds note's id under its objID (once).
	void indexNote(const Note* note);
	// The ids of objectId's notes still in the map, in the order they were indexed.
	std::vector<uint32_t> notesOf(uint32_t objectId) const;

private:
	std::map<uint32_t, std::vector<uint32_t>> byObject_;  // object id -> note ids
};
