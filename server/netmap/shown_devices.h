// Which device each device element of the network maps shows, and the
// status it was counted with on its map: the counters are moved from
// exactly that status, so they stay whole however the device changed or
// went meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "server/netmap/keyed_entries.h"

class ShownDevices {
public:
	struct Shown {
		uint32_t deviceId;
		uint32_t mapId;
		uint32_t status;  // as counted on the map
	};
	// Counted on mapId: what to do when the counted status moves.
	using Move = std::function<void(uint32_t mapId, uint32_t from, uint32_t to)>;

	// False when the element is already counted.
	bool show(uint32_t elementId, const Shown& shown);
	// What the element counted, now forgotten; none when it counted nothing.
	std::optional<Shown> hide(uint32_t elementId);
	bool shows(uint32_t elementId) const { return shown_.find(elementId) != nullptr; }
	// Every element of the device moves from its counted status to status.
	void statusChanged(uint32_t deviceId, uint32_t status, const Move& move);
	void clear() { shown_.clear(); }

private:
	// What an element counts, found by the element and by its device: 16
	// bytes and an id's slot an element.
	struct Entry {
		uint32_t id = BADID;  // the element's
		Shown shown{};
		uint64_t key() const { return shown.deviceId; }
	};
	KeyedEntries<Entry> shown_;
};
