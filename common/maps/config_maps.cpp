// The Notes map: notes belong to one object for good, and an index from each
// object to its notes lets a removed object take its notes along.
#include "common/maps/config_maps.h"

#include <algorithm>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"

zt::message Notes::onLoad(Note* note)
{
	if (note->objID == BADID)
		return zt::failedMsg(kNoteBadIdText);
	indexNote(note);
	return accept();
}

zt::message Notes::onAdd(Note* note, Note*)
{
	// A note for no object would be accepted now and silently deleted at the
	// next start (the load rule above): refuse it while the client is there.
	if (note->objID == BADID)
		return zt::failedMsg(kNoteBadIdText);
	note->timeAdded = uint32_t(zt::wallSeconds());
	indexNote(note);
	return accept();
}

zt::message Notes::onSet(Note* savedCopy, Note* note, Note*)
{
	if (note->objID != savedCopy->objID)
		return zt::failedMsg(kNoteObjectText);
	return accept();
}

zt::message Notes::onRemove(Note* note, Note*)
{
	auto entry = byObject_.find(note->objID);
	if (entry == byObject_.end())
		return accept();
	std::vector<uint32_t>& ids = entry->second;
	ids.erase(std::remove(ids.begin(), ids.end(), note->id), ids.end());
	if (ids.empty())
		byObject_.erase(entry);
	return accept();
}

void Notes::indexNote(const Note* note)
{
	std::vector<uint32_t>& ids = byObject_[note->objID];
	if (std::find(ids.begin(), ids.end(), note->id) == ids.end())
		ids.push_back(note->id);
}

std::vector<uint32_t> Notes::notesOf(uint32_t objectId) const
{
	std::vector<uint32_t> out;
	auto it = byObject_.find(objectId);
	if (it == byObject_.end())
		return out;
	for (uint32_t id : it->second) {
		const Note* note = find(id);
		if (note && note->objID == objectId)
			out.push_back(id);
	}
	return out;
}

void Notes::removeForObject(uint32_t objectId)
{
	auto it = byObject_.find(objectId);
	if (it == byObject_.end())
		return;
	std::vector<uint32_t> ids = std::move(it->second);
	byObject_.erase(it);
	for (uint32_t id : ids) {
		// An index entry may outlive its note (removed by other means) and its
		// id may since name another object's note: remove only notes of objectId.
		Note* note = find(id);
		if (note && note->objID == objectId)
			removeObj(note);
	}
}
