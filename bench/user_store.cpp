/*
 * Builds a benchmark's store by sending add requests to a running server, and works on the
 * database file directly to count rows or empty the page cache. A Filler turns probing off, adds
 * notifications and maps one blocking request at a time, looks up the probes, then runs up to 64
 * devices at once through callbacks. A device's reply gives the id that its element and services
 * need, and the last of their replies starts the next device. The first error is kept and stops
 * further devices from starting.
 */
#include "bench/user_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/object/interface.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "bench/live_requests.h"
#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/keys.h"
#include "platform/kitbag/files.h"
#include "server/notify/notification_kinds.h"
#include "server/settings/settings_store.h"

namespace bench {

namespace {

constexpr uint32_t kConfigurationsMap = 3, kNetMapsMap = 10, kDevicesMap = 15, kServicesMap = 17,
				   kNotificationsMap = 24;
// Devices whose adds, with their elements and services, are in flight at once.
constexpr uint32_t kDevicesInFlight = 64;
constexpr uint32_t kTimeoutMs = 60000;
constexpr uint32_t kObjectsPerDevice = 2 + 2 * 2;  // the device, its element, two services and their sources
constexpr uint32_t kMapColumns = 25;

// The second service of each device, by turns after its ping.
const std::array<const char*, 3> kOtherProbes = {"http", "ssh", "dns"};

std::string deviceName(uint32_t i) { return "sw-branch" + std::to_string(i / 48) + "-" + std::to_string(i % 48); }

zt::message deviceAdd(uint32_t i)
{
	Device device;
	device.name = deviceName(i);
	// Loopback only: the store's services probe these once it runs.
	device.addresses = {htonl(0x7f000001u + i)};
	device.dnsNames = {deviceName(i) + ".corp.example.net"};
	device.macs = std::string("\x02\x42\xac", 3) + char(i >> 16) + char(i >> 8) + char(i);
	device.customField1 = "Rack " + std::to_string(i % 40) + ", building " + std::to_string(i % 3);
	return addRequest(kDevicesMap, device);
}

zt::message serviceAdd(uint32_t deviceId, uint32_t probeId)
{
	Service service;
	service.deviceID = deviceId;
	service.probeID = probeId;
	return addRequest(kServicesMap, service);
}

zt::message notificationAdd(uint32_t i)
{
	Notification notification;
	const uint32_t loopback = htonl(INADDR_LOOPBACK);
	switch (i % 3) {
	case 0:
		notification.name = "mail the NOC " + std::to_string(i);
		notification.typeID = NOTIFY_MAIL;
		notification.mailServer = loopback;
		notification.mailFrom = "wardex@corp.example.net";
		notification.mailTo = "noc@corp.example.net";
		break;
	case 1:
		notification.name = "syslog " + std::to_string(i);
		notification.typeID = NOTIFY_SYSLOG;
		notification.syslogServer = loopback;
		break;
	default:
		notification.name = "events log " + std::to_string(i);
		notification.typeID = NOTIFY_LOG;
		break;
	}
	return addRequest(kNotificationsMap, notification);
}

zt::message mapAdd(uint32_t i, const std::vector<uint32_t>& notifications)
{
	NetworkMap map;
	map.name = "Branch " + std::to_string(i);
	map.notifyIDs = notifications;
	return addRequest(kNetMapsMap, map);
}

// A sender of its own on the client's looper, so that many requests wait at once.
class Sender : public zt::Handler {};

class Filler {
public:
	Filler(zt::Looper& client, const UserStore& store, std::function<void()> servicesStart)
		: client_(client), store_(store), servicesStart_(std::move(servicesStart))
	{
	}

	bool fill(std::string* error)
	{
		const uint32_t configuration = firstObject(kConfigurationsMap);
		// The order matters: probing goes off before anything is added, maps carry the ids of the
		// notifications, and services need the probes' ids. The first step that fails skips the
		// rest.
		bool ok = configuration != BADID && setProbing(configuration, false) && addNotifications() && addMaps() &&
			findProbes();
		// addDevices returns nothing; its failures show only in error_, which is tested below.
		if (ok)
			addDevices();
		// On again even after a failure, so that the server is left as found.
		ok = setProbing(configuration, true) && ok && error_.empty();
		// error_ is still empty when the configuration's probeEnabled property was not found,
		// hence the general text.
		if (!ok && error)
			*error = error_.empty() ? "a request before the devices failed" : error_;
		return ok;
	}

	// The devices' ids by their number, BADID where an add failed.
	const std::vector<uint32_t>& devices() const { return devices_; }

private:
	uint32_t firstObject(uint32_t map)
	{
		zt::message page;
		page.insert(zt::OBJ_FIELD_MASK, uint32_t(5));
		page.insert(zt::OBJ_LIMIT, uint32_t(1));
		zt::message reply = client_.exchange(serverRequest(map, zt::CMD_GETALL, page), kTimeoutMs);
		std::vector<zt::message> items = reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS);
		// A reply without items yields BADID, which fill() takes as a failure.
		return items.empty() ? BADID : items.front().get<uint32_t>(zt::OBJ_ID);
	}

	bool setProbing(uint32_t configuration, bool on)
	{
		ServerConfiguration schema;
		// The key is looked up by the property's name, so the request carries just the id and this
		// one field. The lookup needs the type registry that fillStore provides.
		const ObjectProperty* probeEnabled = schema.getInterface()->findProperty("probeEnabled");
		if (!probeEnabled)
			return false;
		zt::message set;
		set.insert(zt::OBJ_ID, configuration);
		set.insert(probeEnabled->key, on);
		return answered(client_.exchange(serverRequest(kConfigurationsMap, zt::CMD_SETOBJ, set), kTimeoutMs));
	}

	// The new object's id, BADID when the add failed.
	uint32_t added(const zt::message& reply) { return answered(reply) ? reply.get<uint32_t>(zt::OBJ_ID) : BADID; }

	bool answered(const zt::message& reply)
	{
		if (!zt::isError(reply))
			return true;
		// Later errors are often consequences of the first, so they do not overwrite it.
		if (error_.empty())
			error_ = "error " + std::to_string(zt::getError(reply)) + ": " + zt::getErrorText(reply);
		return false;
	}

	bool addNotifications()
	{
		for (uint32_t i = 0; i < store_.notifications; i++) {
			notifications_.push_back(added(client_.exchange(notificationAdd(i), kTimeoutMs)));
			if (notifications_.back() == BADID)
				return false;
		}
		return true;
	}

	bool addMaps()
	{
		for (uint32_t i = 0; i < store_.maps(); i++) {
			maps_.push_back(added(client_.exchange(mapAdd(i, notifications_), kTimeoutMs)));
			if (maps_.back() == BADID)
				return false;
		}
		return true;
	}

	bool findProbes()
	{
		if (!store_.servicesPerDevice)
			return true;
		// Ping must come first and the others in the order of kOtherProbes: servicesOf picks from
		// probes_ by position.
		probes_.push_back(findProbe(client_, "ping"));
		for (const char* name : kOtherProbes)
			probes_.push_back(findProbe(client_, name));
		for (uint32_t id : probes_)
			if (id == BADID) {
				error_ = "a built-in probe is missing";
				return false;
			}
		return true;
	}

	// Every device's add, and once it is answered its element's and its
	// services', kDevicesInFlight devices at a time; or, with servicesLast,
	// every device's and its element's first, and then the services.
	void addDevices()
	{
		// The sender must be on the looper before the first add, and stays there until both passes
		// have drained, since replies come back through it.
		uint32_t number = client_.addAnonymousHandler(&sender_);
		// Sized up front, so that replies can fill their own slots in whatever order they arrive.
		// A device that was never started keeps BADID.
		devices_.assign(store_.devices, BADID);
		inTurns([this](uint32_t i) { sendDevice(i); });
		if (store_.servicesLast && servicesStart_)
			servicesStart_();
		// The first pass has ended by now, so the ids are known. After an error this pass starts
		// nothing, as startNext checks error_.
		if (store_.servicesLast)
			inTurns([this](uint32_t i) { sendParts(servicesOf(i)); });
		client_.removeHandler(number);
	}

	// start(i) for every device i, kDevicesInFlight at a time; each ends with partsDone().
	void inTurns(std::function<void(uint32_t)> start)
	{
		start_ = std::move(start);
		// Back to the first device, as a second pass uses the same counter.
		nextDevice_ = 0;
		// Fills the window once; from then on each finished device starts at most one more, so no
		// more than 64 are waiting.
		for (uint32_t i = 0; i < kDevicesInFlight; i++)
			startNext();
		while (waiting_ > 0 && client_.step(true)) {
		}
	}

	void startNext()
	{
		// After an error the devices already in flight still finish, which lets waiting_ fall to
		// zero and inTurns return.
		if (nextDevice_ >= store_.devices || !error_.empty())
			return;
		// Counted before the start, because a device without parts calls partsDone from inside
		// start_, and the unsigned count would wrap below zero.
		waiting_++;
		start_(nextDevice_++);
	}

	void sendDevice(uint32_t i)
	{
		sender_.sendMessage(
			deviceAdd(i),
			[this, i](const zt::message& reply) {
				devices_[i] = added(reply);
				std::vector<zt::message> parts;
				// With 250 devices to a map, device 612 goes on maps_[2] at place 112. An empty
				// maps_ also covers devicesPerMap being 0, which would otherwise divide by zero.
				if (devices_[i] != BADID && !maps_.empty())
					parts.push_back(elementAdd(maps_[i / store_.devicesPerMap], devices_[i], i % store_.devicesPerMap,
						kMapColumns));
				if (!store_.servicesLast)
					for (zt::message& service : servicesOf(i))
						parts.push_back(std::move(service));
				sendParts(std::move(parts));
			},
			kTimeoutMs);
	}

	// The adds of device i's services; none when the device's add failed.
	std::vector<zt::message> servicesOf(uint32_t i) const
	{
		std::vector<zt::message> services;
		// The first service is the ping. With two services, device 0 gets ssh as its second,
		// device 1 dns, device 2 http, and device 3 ssh again.
		for (uint32_t s = 0; devices_[i] != BADID && s < store_.servicesPerDevice; s++)
			services.push_back(
				serviceAdd(devices_[i], s == 0 ? probes_[0] : probes_[1 + (i + s) % kOtherProbes.size()]));
		return services;
	}

	void sendParts(std::vector<zt::message> parts)
	{
		// Nothing to wait for, as after a failed device add: the place in the window is given up
		// at once.
		if (parts.empty()) {
			partsDone();
			return;
		}
		// Shared by the callbacks of all parts, as it must outlive this call.
		auto left = std::make_shared<size_t>(parts.size());
		for (zt::message& part : parts)
			sender_.sendMessage(
				std::move(part),
				[this, left](const zt::message& reply) {
					// A failed part is recorded but still counted off; otherwise its device would
					// hold its place and inTurns would go on waiting.
					answered(reply);
					if (--*left == 0)
						partsDone();
				},
				kTimeoutMs);
	}

	void partsDone()
	{
		// Gives up this device's place before startNext takes one for the next.
		waiting_--;
		startNext();
	}

	zt::Looper& client_;
	const UserStore& store_;
	Sender sender_;
	std::vector<uint32_t> notifications_, maps_, probes_;
	std::vector<uint32_t> devices_;  // by the device's number, BADID where its add failed
	std::function<void()> servicesStart_;
	std::function<void(uint32_t)> start_;
	uint32_t nextDevice_ = 0;
	uint32_t waiting_ = 0;
	std::string error_;  // the first failure's
};

}  // namespace

uint32_t UserStore::objects() const
{
	// Without maps no device has an element, so the devices count once instead of twice.
	const uint32_t drawn = devicesPerMap ? devices : 0;
	return devices + drawn + 2 * devices * servicesPerDevice + maps() + notifications;
}

UserStore userStoreOf(uint32_t objects)
{
	UserStore store;
	store.servicesPerDevice = 2;
	store.devicesPerMap = 250;
	store.notifications = 3;
	// Rounds down and leaves maps and notifications out: 6000 gives 1000 devices, for which
	// objects() returns 1000 + 1000 + 4000 + 4 + 3 = 6007.
	store.devices = objects / kObjectsPerDevice;
	return store;
}

UserStore devicesOnly(uint32_t devices)
{
	UserStore store;
	store.devices = devices;
	return store;
}

bool writeSettings(const std::string& root, bool enabled, const std::string& dataDir)
{
	SettingsStore record;
	record.enabled = enabled;
	record.dataDirectory = dataDir;
	zt::message m;
	record.save(m);
	std::string path = root + kSettingsStorePath;
	// The directory has to exist before the file can be written into it, so a failed mkdir ends
	// the call with false.
	return std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()) == 0 &&
		zt::writeFileAtomic(path, m.flatten(), 0600);
}

bool fillStore(zt::Looper& client, const UserStore& store, std::string* error, FillWatch* watch)
{
	// The object types' interfaces, for the objects the client sends.
	std::unique_ptr<Common> schema = Common::current() ? nullptr : std::make_unique<Common>();
	// Declared after schema and so destroyed before it; a registry already in force is used as it
	// is.
	Filler filler(client, store, watch ? watch->servicesStart : nullptr);
	const bool filled = filler.fill(error);
	// Handed over after a failure too; the list is empty when filling stopped before the devices.
	if (watch)
		watch->deviceIds = filler.devices();
	return filled;
}

long storedRows(const std::string& dbPath, const std::string& where)
{
	const std::string query = "SELECT count(*) FROM objs" + (where.empty() ? "" : " WHERE " + where) + ";";
	sqlite3* db = nullptr;
	sqlite3_stmt* count = nullptr;
	// Stays -1 unless opening, preparing and stepping all succeed, so an unreadable table differs
	// from an empty one, which gives 0.
	long rows = -1;
	if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
		sqlite3_prepare_v2(db, query.c_str(), -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
		rows = long(sqlite3_column_int64(count, 0));
	// The statement goes first, as sqlite3_close refuses a connection that still has one. Both
	// calls accept null.
	sqlite3_finalize(count);
	sqlite3_close(db);
	return rows;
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
		// The call stands left of the || so that it runs for each file, even once another has been
		// dropped.
		dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 || dropped;
		::close(fd);
	}
	return dropped;
}

}  // namespace bench
