/*
 * Fills an SQLite database with serialized objects and can push its pages out of the page cache
 * afterwards. writeStore() forks, and the child runs writeRows(), which builds the blobs with the
 * row functions and inserts them in one transaction. Ids run in three adjacent ranges, devices,
 * then services, then data sources, so a service can name its source's id before that source is
 * written. The child's exit code carries the result back.
 */
#include "bench/enable_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "bench/child_process.h"
#include "platform/courier/keys.h"

namespace bench {

namespace {

// Map numbers of the stored types.
constexpr uint32_t kDevicesMap = 15;
constexpr uint32_t kServicesMap = 17;
constexpr uint32_t kDataSourcesMap = 41;
constexpr uint32_t kFirstId = 100000;

const std::array<const char*, 6> kServiceNames = {"ping", "http", "https", "dns", "ssh", "snmp"};

// For example, i = 100 gives sw-branch2-4, since 100 / 48 is 2 and the remainder is 4.
std::string deviceName(uint32_t i) { return "sw-branch" + std::to_string(i / 48) + "-" + std::to_string(i % 48); }

// The table has just an id and a blob column, so the map number travels inside the blob under
// SYS_TO.
std::string storedRow(uint32_t mapNumber, BaseObject& object)
{
	zt::message row;
	row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{mapNumber});
	object.save(row, MASK_STORE);
	return row.flatten();
}

std::string deviceRow(uint32_t id, uint32_t i)
{
	ref<Device> device(new Device);
	device->id = id;
	device->name = deviceName(i);
	device->addresses = {htonl(0x0a000000u | (i + 1))};
	device->dnsNames = {deviceName(i) + ".corp.example.net"};
	// The explicit length takes three bytes as the prefix, and the low 24 bits of i follow, high
	// byte first: i = 300 ends in 00 01 2c.
	device->macs = std::string("\x02\x42\xac", 3) + char(i >> 16) + char(i >> 8) + char(i);
	device->pwd = "Secret-" + std::to_string(i % 97);
	device->customField1 = "Rack " + std::to_string(i % 40) + ", building " + std::to_string(i % 3);
	return storedRow(kDevicesMap, *device);
}

std::string serviceRow(uint32_t id, uint32_t device, uint32_t dataSource, uint32_t i)
{
	ref<Service> service(new Service);
	service->id = id;
	service->name = kServiceNames[i % kServiceNames.size()];
	service->deviceID = device;
	service->dataSourceID = dataSource;
	service->status = 1;
	service->timeSinceChanged = 1718000000 + i;
	service->timeLastUp = 1718000000 + i;
	return storedRow(kServicesMap, *service);
}

std::string dataSourceRow(uint32_t id, uint32_t device, uint32_t i)
{
	ref<DataSource> source(new DataSource);
	source->id = id;
	// A service's own source is builtin: its probe results feed it.
	source->type = 0;
	source->name = kServiceNames[i % kServiceNames.size()] + std::string(" @ ") + deviceName(i);
	source->unit = "ms";
	source->functionDevice = device;
	source->keepTimeRaw = 86400;
	source->keepTime10min = 7 * 86400;
	return storedRow(kDataSourcesMap, *source);
}

bool writeRows(const std::string& dbPath, const StoreMix& mix)
{
	Common common;
	sqlite3* db = nullptr;
	unlink(dbPath.c_str());
	if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK ||
		sqlite3_exec(db, "CREATE TABLE objs (id integer primary key, obj blob); PRAGMA user_version=2; BEGIN;", nullptr,
			nullptr, nullptr) != SQLITE_OK)
		return false;
	sqlite3_stmt* insert = nullptr;
	sqlite3_prepare_v2(db, "INSERT INTO objs VALUES(?1, ?2);", -1, &insert, nullptr);
	bool ok = true;
	// After one failure ok stays false and no further row is stepped. The reset readies the
	// statement for the next bind.
	auto put = [&](uint32_t id, const std::string& blob) {
		sqlite3_bind_int64(insert, 1, id);
		sqlite3_bind_blob(insert, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
		ok = ok && sqlite3_step(insert) == SQLITE_DONE;
		sqlite3_reset(insert);
	};
	const uint32_t firstDevice = kFirstId;
	const uint32_t firstService = firstDevice + mix.devices;
	const uint32_t firstSource = firstService + mix.services;
	for (uint32_t i = 0; i < mix.devices; i++)
		put(firstDevice + i, deviceRow(firstDevice + i, i));
	for (uint32_t i = 0; i < mix.services; i++) {
		// Wraps around the devices: with 100 devices and 450 services, the first 50 devices get
		// five services and the others four.
		uint32_t device = firstDevice + i % mix.devices;
		put(firstService + i, serviceRow(firstService + i, device, firstSource + i, i));
		if (i < mix.dataSources)
			put(firstSource + i, dataSourceRow(firstSource + i, device, i));
	}
	sqlite3_finalize(insert);
	// After a failed insert COMMIT is skipped, and closing the connection rolls the transaction
	// back.
	ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_close(db);
	return ok;
}

}  // namespace

// For example, 1000 objects give 100 devices, 450 services and 450 data sources.
StoreMix storeMixOf(uint32_t objects)
{
	StoreMix mix;
	mix.devices = objects / 10;
	mix.services = (objects - mix.devices) / 2;
	mix.dataSources = objects - mix.devices - mix.services;
	return mix;
}

bool writeStore(const std::string& dbPath, const StoreMix& mix)
{
	pid_t pid = forkChild();
	// _exit() leaves without running the exit handlers and stdio flushes inherited from the
	// parent.
	if (pid == 0)
		_exit(writeRows(dbPath, mix) ? 0 : 1);
	int status = 0;
	return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool dropCachedPages(const std::string& dbPath)
{
	bool dropped = false;
	for (const std::string& path : {dbPath, dbPath + "-wal", dbPath + "-shm"}) {
		int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			continue;
		// Dirty pages are not dropped: they go to the disk first.
		::fdatasync(fd);
		// The call stands before "|| dropped" so that it runs for every opened file; one success
		// is enough for true.
		dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 || dropped;
		::close(fd);
	}
	return dropped;
}

}  // namespace bench
