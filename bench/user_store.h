// A store as a user's server keeps it, made the way a user's is made: a
// client's adds over the bus to a running wardex, which fills in every field
// itself and writes the rows. Devices drawn on network maps (an element for
// each), each device with probed services (the server gives each service the
// data source its chart draws), and notifications on every map. Neither the
// maps nor the elements have a label of their own: every device is drawn
// with the configuration's default device label, as a user's are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/courier/looper.h"

namespace bench {

struct UserStore {
	uint32_t devices = 0;
	uint32_t servicesPerDevice = 0;  // a ping, then TCP and DNS probes by turns
	uint32_t devicesPerMap = 0;      // 0: no maps, the devices drawn nowhere
	uint32_t notifications = 0;      // e-mail, syslog and the events log by turns, on every map
	// Every device and its element first, and only then the services, as a
	// user who draws the network before choosing what to probe; else each
	// device's element and services straight after the device.
	bool servicesLast = false;

	uint32_t maps() const { return devicesPerMap ? (devices + devicesPerMap - 1) / devicesPerMap : 0; }
	// The objects the adds make (each service's data source among them),
	// not counting the server's built-in ones.
	uint32_t objects() const;
};

// About objects objects: each device drawn once and with two probed
// services (six objects with the element and the services' data sources),
// 250 devices to a map, three notifications.
UserStore userStoreOf(uint32_t objects);
// devices devices alone: no services, drawn nowhere.
UserStore devicesOnly(uint32_t devices);

// Writes the settings a wardex started in the platform root reads first:
// enabled or not, on the data directory dataDir. False when the file cannot
// be written.
bool writeSettings(const std::string& root, bool enabled, const std::string& dataDir);

// Adds the store to the running wardex behind client (enabled on an empty
// data directory), many requests in flight. Probing is off in the
// configuration while the adds go on, so that no probe result changes the
// store as it is made, and on again at the end. False, with why in *error,
// when a request failed. A watch follows the adds.
struct FillWatch {
	std::function<void()> servicesStart;  // with servicesLast: called as the services' adds begin
	std::vector<uint32_t> deviceIds;      // set at the end: by the device's number, BADID where its add failed
};
bool fillStore(zt::Looper& client, const UserStore& store, std::string* error, FillWatch* watch = nullptr);

// The rows of the store's objs table, those where the SQL condition where
// holds when it is given; -1 when the table cannot be read.
long storedRows(const std::string& dbPath, const std::string& where = "");

// Makes a later read of the store cold: its file (and a WAL beside it) is
// written out and its pages dropped from the page cache with
// posix_fadvise(POSIX_FADV_DONTNEED). False when the file cannot be opened.
bool dropCachedPages(const std::string& dbPath);

}  // namespace bench
