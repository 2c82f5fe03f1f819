#include "server/outage/outages.h"

#include <endian.h>

#include <cstring>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/db/db_thread.h"
#include "server/db/db_transaction.h"
#include "server/db/program.h"

namespace {

constexpr const char* kColumns = "SELECT serviceID, deviceID, mapID, time, status, duration FROM outages";
constexpr size_t kFindParamsReserve = 1;
// The find query reads one row (LIMIT 1).
constexpr size_t kFindOutputReserve = kPackedOutageSize;

}  // namespace

uint32_t packOutage(const OutageRow& row, uint8_t* dest, uint32_t room)
{
	if (room < kPackedOutageSize)
		return 0;
	const uint32_t values[] = {row.serviceID, row.deviceID, row.mapID, row.time, row.status, row.duration};
	for (size_t i = 0; i < 6; ++i) {
		uint32_t wire = htobe32(values[i]);
		std::memcpy(dest + 4 * i, &wire, 4);
	}
	return kPackedOutageSize;
}

uint32_t packOutageColumns(uint8_t* dest, uint32_t room, sqlite3_stmt* stmt)
{
	OutageRow row;
	row.serviceID = static_cast<uint32_t>(sqlite3_column_int64(stmt, 0));
	row.deviceID = static_cast<uint32_t>(sqlite3_column_int64(stmt, 1));
	row.mapID = static_cast<uint32_t>(sqlite3_column_int64(stmt, 2));
	row.time = static_cast<uint32_t>(sqlite3_column_int64(stmt, 3));
	row.status = static_cast<uint32_t>(sqlite3_column_int64(stmt, 4));
	row.duration = static_cast<uint32_t>(sqlite3_column_int64(stmt, 5));
	return packOutage(row, dest, room);
}

bool unpackOutage(const uint8_t* src, size_t size, OutageRow& row)
{
	if (size < kPackedOutageSize)
		return false;
	uint32_t values[6];
	for (size_t i = 0; i < 6; ++i) {
		std::memcpy(&values[i], src + 4 * i, 4);
		values[i] = be32toh(values[i]);
	}
	row.serviceID = values[0];
	row.deviceID = values[1];
	row.mapID = values[2];
	row.time = values[3];
	row.status = values[4];
	row.duration = values[5];
	return true;
}

Outages::Outages(ServerDatabase& database) : database_(database), self_(std::make_shared<Outages*>(this))
{
	std::shared_ptr<Outages*> self = self_;
	database_.addCommitCallback([self] {
		if (*self)
			(*self)->onCommit();
	});
}

Outages::~Outages()
{
	*self_ = nullptr;
	for (auto& entry : records_)
		entry.second->forgotten_ = true;
}

bool Outages::prepare()
{
	DB* config = database_.configDb();
	DB* select = database_.selectDb();
	if (!config || !select)
		return false;
	// A down, up and down again within one second gives the same key twice:
	// the second open row replaces the closed one rather than failing the
	// whole batch it was committed with.
	insert_ = config->registerStatement(
		"INSERT OR REPLACE INTO outages VALUES((?4 << 32) + ?1, ?1, ?2, ?3, ?4, ?5, ?6);");
	close_ = config->registerStatement(
		"UPDATE outages SET status = ?5, duration = ?6 WHERE timeAndServiceID = ((?4 << 32) + ?1);");
	forget_ = config->registerStatement("DELETE FROM outages WHERE serviceID = ?1;");
	clear_[0] = config->registerStatement("DELETE FROM outages WHERE serviceID = ?1 AND status = 0;");
	clear_[1] = config->registerStatement("DELETE FROM outages WHERE deviceID = ?1 AND status = 0;");
	clear_[2] = config->registerStatement("DELETE FROM outages WHERE mapID = ?1 AND status = 0;");
	clear_[3] = config->registerStatement("DELETE FROM outages WHERE status = 0;");
	find_ = new DbQuery(select, std::string(kColumns) + " WHERE serviceID = ?1 ORDER BY time DESC LIMIT 1;",
		"find last outage", packOutageColumns);
	testOne_ = new DbQuery(select, std::string(kColumns) + " LIMIT 1;", "test get one outage", packOutageColumns);
	return true;
}

OpenOutage* Outages::record(uint32_t serviceID) const
{
	auto it = records_.find(serviceID);
	return it == records_.end() ? nullptr : it->second.get();
}

OpenOutage* Outages::findOrCreate(uint32_t serviceID)
{
	ref<OpenOutage>& slot = records_[serviceID];
	if (!slot) {
		slot = new OpenOutage(serviceID);
		// Its rows are deleted by a statement written before anything the new
		// record writes, so asking the file (which may not have committed the
		// delete yet) would find an outage that is about to go.
		if (uncommittedForgets_.count(serviceID))
			slot->lastStatus = 0;
	}
	return slot.get();
}

size_t Outages::heldChanges() const
{
	size_t held = 0;
	for (const auto& [id, record] : records_)
		held += record->pending.size();
	return held;
}

void Outages::serviceDown(uint32_t serviceID, uint32_t deviceID, uint32_t mapID, uint32_t now)
{
	OpenOutage* r = findOrCreate(serviceID);
	r->deviceID = deviceID;
	r->mapID = mapID;
	addChange(r, 1, now);
}

void Outages::serviceUp(uint32_t serviceID, uint32_t now) { addChange(findOrCreate(serviceID), 0, now); }

void Outages::addChange(OpenOutage* record, uint32_t status, uint32_t time)
{
	changesTaken_++;
	// Every service has a record and nearly every change finds its last
	// stored outage known: it is written at once, and the record keeps no
	// queue of its own for the rare change that must wait for the file.
	if (record->lastStatus != OpenOutage::kUnknown && !record->waiting()) {
		writeChange(record, status, time);
		return;
	}
	record->pending.emplace_back(status, time);
	if (!record->waiting())
		writeChanges(record);
}

void Outages::append(uint32_t statement, bool withRow, int64_t id)
{
	DBTransaction* write = database_.writeTransaction();
	if (!write)
		return;
	DBTransaction::addStatement(write->params, static_cast<uint8_t>(statement), dbprog::kNoOutput);
	if (withRow)
		DBTransaction::bindObject(write->params, row_);
	else
		DBTransaction::bindInt64(write->params, 1, id);
}

void Outages::markChanged()
{
	changed_ = true;
	if (changedNotice_)
		changedNotice_();
}

void Outages::writeChanges(OpenOutage* record)
{
	if (record->lastStatus == OpenOutage::kUnknown) {
		DBThread* select = database_.selectThread();
		if (!find_ || !select)
			return;  // no database: the changes wait
		ref<DBTransaction> t(new DBTransaction(find_->name(), kFindParamsReserve, kFindOutputReserve));
		DBTransaction::addStatement(t->params, static_cast<uint8_t>(find_->statementIndex()),
			static_cast<uint8_t>(find_->outputType()));
		DBTransaction::bindInt64(t->params, 1, record->serviceID);
		DBTransaction::end(t->params);
		std::shared_ptr<Outages*> self = self_;
		t->completion = [self](DBTransaction* done) {
			if (*self)
				(*self)->onFindLast(done);
		};
		record->findQuery = t;
		waiting_[t.get()] = record;
		select->queue(t.get());
		return;
	}
	for (const auto& [status, time] : record->pending)
		writeChange(record, status, time);
	// The queue served its wait: its room goes too.
	std::vector<std::pair<uint32_t, uint32_t>>().swap(record->pending);
}

void Outages::writeChange(OpenOutage* record, uint32_t status, uint32_t time)
{
	if (time < record->lastTime || static_cast<int64_t>(status) == record->lastStatus)
		return;
	row_.serviceID = record->serviceID;
	row_.deviceID = record->deviceID;
	row_.mapID = record->mapID;
	if (status == 0) {
		row_.time = record->lastTime;
		row_.status = 0;
		row_.duration = time - record->lastTime;
		// The close statement reads ?1, ?4, ?5 and ?6; the others are unused.
		append(close_, true);
		if (notice_)
			notice_(zt::CMD_SETOBJ, row_);
	} else if (status == 1) {
		row_.time = time;
		row_.status = 1;
		row_.duration = 0;
		append(insert_, true);
		if (notice_)
			notice_(zt::CMD_ADDOBJ, row_);
	}
	record->lastStatus = status;
	record->lastTime = time;
}

void Outages::onFindLast(DBTransaction* transaction)
{
	auto it = waiting_.find(transaction);
	if (it == waiting_.end())
		return;  // forgotten meanwhile
	ref<OpenOutage> record = it->second;
	waiting_.erase(it);
	record->findQuery = nullptr;
	if (record->forgotten())
		return;
	OutageRow found;
	if (transaction->output.size() == kPackedOutageSize &&
		unpackOutage(transaction->output.data(), transaction->output.size(), found)) {
		record->lastStatus = found.status;
		record->lastTime = found.time;
		// An outage left open by the previous run belongs to the device and
		// map it was opened on; its close notice goes to their subscribers.
		if (found.status == 1) {
			record->deviceID = found.deviceID;
			record->mapID = found.mapID;
		}
	} else {
		// No stored outage (or an answer that is not one row): start closed.
		record->lastStatus = 0;
	}
	writeChanges(record.get());
}

void Outages::forgetService(uint32_t serviceID)
{
	append(forget_, false, serviceID);
	markChanged();
	uncommittedForgets_[serviceID] = database_.openSequence() + 1;
	auto it = records_.find(serviceID);
	if (it == records_.end())
		return;
	ref<OpenOutage> record = it->second;
	records_.erase(it);
	record->forgotten_ = true;
	if (record->findQuery) {
		waiting_.erase(record->findQuery.get());
		record->findQuery = nullptr;
	}
	record->pending.clear();
}

void Outages::onCommit()
{
	const uint32_t done = database_.completedCommits();
	std::erase_if(uncommittedForgets_, [done](const auto& entry) { return entry.second <= done; });
}

bool Outages::clear(uint32_t scope, uint32_t id)
{
	if (scope > static_cast<uint32_t>(OutageClearScope::All))
		return false;
	if (scope == static_cast<uint32_t>(OutageClearScope::All)) {
		DBTransaction* write = database_.writeTransaction();
		if (write)
			DBTransaction::addStatement(write->params, static_cast<uint8_t>(clear_[scope]), dbprog::kNoOutput);
	} else {
		append(clear_[scope], false, id);
	}
	markChanged();
	return true;
}

zt::message Outages::clearCommand(const zt::message& request)
{
	uint32_t scope = request.get<uint32_t>(OUTAGES_CLEAR_SCOPE, kNoScope);
	uint32_t id = request.get<uint32_t>(OUTAGES_CLEAR_ID, 0);
	if (!clear(scope, id))
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "unknown outage clear scope " + std::to_string(scope));
	return zt::message();
}
