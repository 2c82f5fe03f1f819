// Which device each device element of the network maps shows, and the
// status it was counted with on its map: the counters are moved from
// exactly that status, so they stay whole however the device changed or
// went meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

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
	bool shows(uint32_t elementId) const { return byElement_.count(elementId) != 0; }
	// Every element of the device moves from its counted status to status.
	void statusChanged(uint32_t deviceId, uint32_t status, const Move& move);
	void clear();

private:
	std::unordered_map<uint32_t, Shown> byElement_;
	// Element ids by device id: one small node an element, where a list of
	// each device's elements cost a node and a block of its own for the one
	// element that draws most devices.
	std::unordered_multimap<uint32_t, uint32_t> elementsOfDevice_;
};
