// Outages: the history of the periods during which a service was down. Status
// changes of services become rows of the "outages" table (inserted open on
// down, closed with their duration on up), written through the database's
// open write transaction; the table's queries and subscriptions build on the
// row notices and the changed flag this class gives out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/object/refobject.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/message.h"
#include "server/db/database.h"
#include "server/db/db.h"
#include "server/db/db_objects.h"

// Command 1 of the outage handler and its request keys.
constexpr uint32_t OUTAGES_CMD_CLEAR = 1;
constexpr uint32_t OUTAGES_CLEAR_SCOPE = 0x100406;  // u32, an OutageClearScope
constexpr uint32_t OUTAGES_CLEAR_ID = 0x100407;     // u32 service, device or map id

enum class OutageClearScope : uint32_t { Service = 0, Device = 1, Map = 2, All = 3 };
constexpr uint32_t kNoScope = 0xffffffff;  // a clear request without a scope: refused

constexpr uint32_t kOutageNone = 0xffffffff;  // no device / no map
constexpr uint32_t kPackedOutageSize = 24;

// The packed outage that query answers and notifications carry: the six
// fields (serviceID, deviceID, mapID, time, status, duration) as 32-bit
// big-endian integers, 24 bytes, whatever the host's byte order; 0 below 24
// bytes of room.
uint32_t packOutage(const OutageRow& row, uint8_t* dest, uint32_t room);
// Packs a result row of the six outage columns, in that order, as packOutage.
uint32_t packOutageColumns(uint8_t* dest, uint32_t room, sqlite3_stmt* stmt);
// Reads one packed outage back; false when fewer than 24 bytes.
bool unpackOutage(const uint8_t* src, size_t size, OutageRow& row);

// The record of one service that has reported a status change. Reference
// counted so that whoever holds one (the waiting list, a query)
// never holds a freed record: a forgotten record is only marked, and every
// holder checks forgotten() before using it.
class OpenOutage : public RefObject {
public:
	static constexpr int64_t kUnknown = -1;

	explicit OpenOutage(uint32_t service) : serviceID(service) {}
	bool forgotten() const { return forgotten_; }
	bool waiting() const { return findQuery != nullptr; }

	uint32_t serviceID;
	uint32_t deviceID = kOutageNone;
	uint32_t mapID = kOutageNone;
	int64_t lastStatus = kUnknown;  // until the last stored outage has been read
	// (status, time), oldest first: only while the last stored outage is
	// being read (or no database is open); empty, without room, otherwise.
	std::vector<std::pair<uint32_t, uint32_t>> pending;
	ref<DBTransaction> findQuery;  // the pending "find last outage", or none
	// Beside the flag below, so that the record (one for every probed
	// service) takes no padding.
	uint32_t lastTime = 0;

private:
	friend class Outages;
	bool forgotten_ = false;
};

// The outage keeper the server hands its maps: a removed service (alone,
// with its device or with its probe) is forgotten here.
class Outages : public OutageKeeper {
public:
	// command CMD_ADDOBJ for a new open row, CMD_SETOBJ for a closed one.
	using RowNotice = std::function<void(uint32_t command, const OutageRow& row)>;
	// Rows were deleted in bulk (a service forgotten, a clear).
	using ChangedNotice = std::function<void()>;

	explicit Outages(ServerDatabase& database);
	~Outages() override;
	Outages(const Outages&) = delete;
	Outages& operator=(const Outages&) = delete;

	// Registers the statements on both connections; call once the database
	// is open (before any other call). False while it is closed.
	bool prepare();
	bool prepared() const { return find_ != nullptr; }

	// Status changes from probing, now in seconds since 1970. A down change
	// (re)sets the service's device and first map (kOutageNone when none).
	void serviceDown(uint32_t serviceID, uint32_t deviceID, uint32_t mapID, uint32_t now);
	void serviceUp(uint32_t serviceID, uint32_t now);

	// Deletes every row of the service and drops its record, taking it out
	// of the waiting list as well.
	void forgetService(uint32_t serviceID) override;
	// Appends the clear statement of the scope; false (nothing appended) for
	// a scope that is not one of the four.
	bool clear(uint32_t scope, uint32_t id);
	// The handler's command 1: an empty reply, or ERR_BAD_ARGUMENT for an
	// unknown scope.
	zt::message clearCommand(const zt::message& request);

	// For the query layer: row notices as rows are written, and the flag that
	// says rows were deleted in bulk since takeChanged() was last called
	// (with a notice as it is set). Single rows written and closed only give
	// row notices: subscribers have those already and need not reload.
	void setRowNotice(RowNotice notice) { notice_ = std::move(notice); }
	void setChangedNotice(ChangedNotice notice) { changedNotice_ = std::move(notice); }
	bool changed() const { return changed_; }
	bool takeChanged() { return std::exchange(changed_, false); }

	// The record of a service, nullptr when it has none. A service has one
	// from its first result taken until it is forgotten.
	OpenOutage* record(uint32_t serviceID) const;
	size_t waitingCount() const { return waiting_.size(); }
	size_t recordCount() const { return records_.size(); }
	// Changes queued in records and not written yet (those waiting hold theirs).
	size_t heldChanges() const;
	// Services forgotten whose delete no completed commit carries yet.
	size_t uncommittedForgets() const { return uncommittedForgets_.size(); }
	// Probe results taken since the table was built (with the server, at
	// each enable): one per serviceUp and serviceDown, that is every success
	// and every failure at or past the service's down count, whether or not
	// it changes the status; so it counts probe rounds.
	uint64_t changesTaken() const { return changesTaken_; }
	// The find query of the select connection (the query layer's queries go
	// beside it).
	DbQuery* findQuery() const { return find_.get(); }

	// Completion of a find query (main thread).
	void onFindLast(DBTransaction* transaction);

private:
	OpenOutage* findOrCreate(uint32_t serviceID);
	void addChange(OpenOutage* record, uint32_t status, uint32_t time);
	// The queued changes of a record whose last stored outage is known.
	void writeChanges(OpenOutage* record);
	// One change against the last stored outage: a row opened or closed, or
	// nothing when it repeats the last status or is older than it.
	void writeChange(OpenOutage* record, uint32_t status, uint32_t time);
	void append(uint32_t statement, bool withRow, int64_t id = 0);
	void markChanged();
	// After a completed commit: the forgotten services whose delete it carried.
	void onCommit();

	ServerDatabase& database_;
	RowNotice notice_;
	ChangedNotice changedNotice_;
	bool changed_ = false;
	uint64_t changesTaken_ = 0;
	// Looked up at every probe result of every service: hashed, not a tree
	// walked down for each.
	std::unordered_map<uint32_t, ref<OpenOutage>> records_;
	// Records waiting for a find answer, by the find transaction.
	std::map<DBTransaction*, ref<OpenOutage>> waiting_;
	// Services whose rows were deleted, by the commit that carries the
	// delete (the one after those queued then). Until that commit completes
	// the file still holds their old rows; after it, a look-up finds them
	// gone, so the entry goes: removals over the months leave nothing behind.
	std::unordered_map<uint32_t, uint32_t> uncommittedForgets_;
	OutageRow row_;  // reused for every write and notice
	ref<DbQuery> find_;
	ref<DbQuery> testOne_;
	uint32_t insert_ = 0, close_ = 0, forget_ = 0;
	uint32_t clear_[4] = {};
	// Cleared at destruction so a find answer arriving later finds no table.
	std::shared_ptr<Outages*> self_;
};
