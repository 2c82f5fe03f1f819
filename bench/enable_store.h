// A server store as a real installation has one, for the enable benchmarks:
// devices with names, addresses, DNS names and a MAC, a few services on each
// device, and a data source for every service (the values its chart draws),
// each row the real object type's stored form with its default fields.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct StoreMix {
	uint32_t devices = 0;
	uint32_t services = 0;     // spread evenly over the devices
	uint32_t dataSources = 0;  // one per service
	uint32_t total() const { return devices + services + dataSources; }
};
// A tenth devices, the rest services and their data sources.
StoreMix storeMixOf(uint32_t objects);

// Writes the objs table of a fresh database at dbPath (the server's schema)
// in a child process, so that none of the writing stays in the caller's
// memory. False when the child failed.
bool writeStore(const std::string& dbPath, const StoreMix& mix);

// Makes a later read of the store cold: its file (and a WAL beside it) is
// written out and its pages dropped from the page cache with
// posix_fadvise(POSIX_FADV_DONTNEED). False when the file cannot be opened.
bool dropCachedPages(const std::string& dbPath);

}  // namespace bench
