// Sessions and entries of the SNMP refresher: the passes over a table, one
// varbind at a time. A whole-table walk costs one get-next per row (and one
// that leaves the first column): it asks the next object of the first column
// and of every further column after the last row's index, so the answer
// brings the next row with all its columns. A round trip to the agent costs
// far more than a varbind; a get of the further columns after each get-next
// doubled a walk's round trips, a get per column multiplied them. Agents that
// refuse the larger requests are asked in those slower ways.
#include "server/snmp/snmp_session.h"

#include <algorithm>
#include <cinttypes>

#include "base/object/check.h"
#include "common/msgmap/amap.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"
#include "platform/wire/talmord_wire.h"
#include "server/log/source_log.h"
#include "server/snmp/snmp_row_fill.h"
#include "server/snmp/snmp_sender.h"

namespace {

std::string dotted(const Oid& oid)
{
	std::string text;
	for (size_t i = 0; i < oid.size(); ++i)
		text += (i ? "." : "") + std::to_string(oid[i]);
	return text;
}

}  // namespace

SnmpWaiter::~SnmpWaiter()
{
	if (!entry)
		return;
	auto& list = entry->waiters;
	list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

SnmpSession::SnmpSession(SnmpRefresher& refresher, SnmpTableDesc& table, uint32_t agentId, uint32_t address)
	: refresher(refresher), table(table), agentId(agentId), address(address)
{
	adoptMapRows();
	refresher.sessionSweep().add(*this);
}

SnmpSession::~SnmpSession()
{
	refresher.sessionSweep().remove(*this);
	refresher.countDeviceRows(agentId, address, -ptrdiff_t(rowIndex.size()));
	for (auto& [index, entry] : entries_)
		entry->detach();
}

void SnmpSession::touch() { refresher.sessionSweep().asked(*this); }

SnmpEntry& SnmpSession::entry(const Oid& index)
{
	ref<SnmpEntry>& slot = entries_[index];
	if (!slot)
		slot = new SnmpEntry(*this, index);
	return *slot;
}

bool SnmpSession::isRowlessAndIdle() const
{
	if (!rowIndex.empty())
		return false;
	for (const auto& [index, entry] : entries_)
		if (entry->inPass() || !entry->waiters.empty())
			return false;
	return true;
}

void SnmpSession::endPasses()
{
	std::vector<ref<SnmpEntry>> entries;
	for (auto& [index, entry] : entries_)
		entries.push_back(entry);
	for (ref<SnmpEntry>& entry : entries)
		if (entry->inPass())
			entry->finishRound();
}

void SnmpSession::adoptMapRows()
{
	auto* map = dynamic_cast<AMap*>(&table);
	if (!map)
		return;
	for (BaseObject* o = map->next(nullptr); o; o = map->next(o)) {
		auto* row = dynamic_cast<SnmpObject*>(o);
		if (row && row->agentID == agentId && row->addr == address)
			indexRow(row);
	}
}

void SnmpSession::indexRow(const ref<SnmpObject>& row)
{
	if (rowIndex.emplace(row->oid, row).second)
		refresher.countDeviceRows(agentId, address, 1);
}

void SnmpSession::forgetRow(const SnmpObject& row)
{
	auto it = rowIndex.find(row.oid);
	if (it == rowIndex.end() || it->second.get() != &row)
		return;
	rowIndex.erase(it);
	refresher.countDeviceRows(agentId, address, -1);
}

std::string SnmpSession::tableText() const
{
	ref<BaseObject> row(table.newObject());
	return row->getInterface()->name() + " table " + dotted(table.baseOid());
}

ref<SnmpWaiter> SnmpEntry::addWaiter(SnmpRefreshCallback callback)
{
	if (!callback)
		return nullptr;
	ref<SnmpWaiter> waiter(new SnmpWaiter(this, std::move(callback)));
	waiters.push_back(waiter.get());
	return waiter;
}

bool SnmpEntry::isFresh(uint32_t maxAgeSeconds) const
{
	return completed_ && zt::clock().monotonicMs() < completedMs_ + uint64_t(maxAgeSeconds) * 1000;
}

void SnmpEntry::startPass()
{
	for (ref<SnmpObject>& row : rowsSeen_)
		rowsUnconfirmed_.emplace(row->oid, row);
	rowsSeen_.clear();
	budget_.restart();
	way_ = WalkWay::RowAtOnce;
	const SnmpTableDesc& table = session->table;
	if (table.columns().empty()) {
		finishRound();
		return;
	}
	if (index.empty()) {
		firstColumn_ = BADID;
		columnMask_ = 0;
		askNextRow({});
	} else if (rowsUnconfirmed_.empty()) {
		ask(false, {columnOid(table.columns().front().column, index)});
	} else {
		std::vector<Oid> oids;
		for (const SnmpColumn& column : table.columns())
			if (columnMask_ & (1u << (column.column % 32)))
				oids.push_back(columnOid(column.column, index));
		if (oids.empty())
			oids.push_back(columnOid(table.columns().front().column, index));
		ask(false, oids);
	}
}

void SnmpEntry::ask(bool getNext, const std::vector<Oid>& oids)
{
	if (!session)
		return;
	SnmpRefresher& refresher = session->refresher;
	nextAsked_ = getNext;
	oidsAsked_ = oids.size();
	zt::message request = snmpRequest(session->agentId, session->address, *profile, getNext, oids);
	pending_ = refresher.sender().send(
		std::move(request), [this](const zt::message& reply) { onSnmp(reply); }, snmpBackstopMs(*profile));
}

void SnmpEntry::askNextRow(const Oid& rowIndex)
{
	const SnmpTableDesc& table = session->table;
	walkFrom_ = rowIndex.empty() ? table.baseOid() : columnOid(firstColumn_, rowIndex);
	std::vector<Oid> oids{walkFrom_};
	rowColumns_.clear();
	if (way_ == WalkWay::RowAtOnce) {
		// Before the first row the first column is not known yet: every
		// column is asked from its start.
		const std::vector<SnmpColumn>& columns = table.columns();
		for (size_t position = 0; position < columns.size(); ++position)
			if (firstColumn_ == BADID || columns[position].column > firstColumn_) {
				rowColumns_.push_back(position);
				oids.push_back(columnOid(columns[position].column, rowIndex));
			}
	}
	ask(true, oids);
}

void SnmpEntry::onSnmp(const zt::message& reply)
{
	ref<SnmpEntry> alive(this);
	pending_ = nullptr;
	if (!session)
		return;
	// "No such oid" answers a get-next that ran past the agent's last object.
	// With a row's columns asked beside the first column, any of them may
	// have run past it: the first column alone tells whether the table ended.
	bool failed = zt::isError(reply) &&
		(zt::getErrorText(reply) != talmord::kNoSuchOid || (nextAsked_ && oidsAsked_ > 1));
	if (failed) {
		// Time-outs, the client's or the backstop's, are part of SNMP life:
		// a device that stops answering has not lost the rows not read.
		if (zt::getError(reply) == zt::ERR_TIMEOUT) {
			endAtTimeOut();
			return;
		}
		if (askAnotherWay())
			return;
		sayPlain(zt::LogLevel::Warning, logPrefix() + "onSnmp: " + zt::getErrorText(reply));
		finishRound();
		return;
	}
	const SnmpTableDesc& table = session->table;
	size_t positionBefore = columnPosition_;
	const SnmpObject* rowBefore = currentRow_.get();
	// A version 1 agent answers a get that names a column the row lacks with
	// "no such oid" for the whole request: the row's columns are then asked
	// one at a time, and a column asked alone that fails is missing.
	if (zt::isError(reply) && !nextAsked_ && currentRow_) {
		if (oidsAsked_ > 1) {
			rowColumnByColumn_ = true;
			ask(false, remainingColumnOids());
			return;
		}
		columnPosition_++;
	}
	std::vector<zt::message> varbinds = reply.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
	if (nextAsked_) {
		if (!readNextRow(varbinds))
			return;
	} else {
		for (const zt::message& varbind : varbinds) {
			if (!readVarbind(varbind))
				return;
			if (columnPosition_ >= table.columns().size())
				break;
		}
	}
	// A reply that met no row (an agent's "no such oid" without varbinds at
	// the end of its view), or one that moved the walk no further, ends the
	// pass: asking again would wait or loop for ever.
	if (!currentRow_ || (currentRow_.get() == rowBefore && columnPosition_ == positionBefore)) {
		finishRound();
		return;
	}
	if (columnPosition_ >= table.columns().size()) {
		completeRow();
		if (!index.empty()) {
			finishRound();
			return;
		}
		Oid rowIndex = currentRow_->oid;
		currentRow_ = nullptr;
		columnPosition_ = 0;
		askNextRow(rowIndex);
		return;
	}
	ask(false, remainingColumnOids());
}

bool SnmpEntry::askAnotherWay()
{
	if (oidsAsked_ < 2)
		return false;
	if (nextAsked_) {
		// A get-next with a row's columns (too large a reply for the agent,
		// or a column past its last object): the first column alone, and a
		// get of the further columns of each row it finds.
		way_ = std::max(way_, WalkWay::ColumnsAtOnce);
		rowColumns_.clear();
		ask(true, {walkFrom_});
		return true;
	}
	if (!currentRow_)
		return false;
	// An agent that cannot answer a row's columns at once is asked them one
	// at a time.
	way_ = WalkWay::ColumnByColumn;
	ask(false, remainingColumnOids());
	return true;
}

bool SnmpEntry::readNextRow(const std::vector<zt::message>& varbinds)
{
	if (varbinds.empty())
		return true;  // no row met: the pass ends
	// An agent whose get-next does not move past the OID asked would have
	// the walk meet the same rows for ever.
	Oid first = varbinds.front().get<Oid>(talmord::kVarOid);
	if (!(walkFrom_ < first)) {
		sayPlain(zt::LogLevel::Warning,
			logPrefix() + "get-next of " + dotted(walkFrom_) + " answered " + dotted(first));
		finishRound();
		return false;
	}
	if (!readVarbind(varbinds.front()))
		return false;
	if (rowColumns_.empty())
		return true;
	// Each further column answers with the row's own OID (its value), or an
	// OID past it: the column has no value in this row (a hole, or its end).
	// An OID before it belongs to a row that the first column lacks; whether
	// the column has this row then takes a get, from that column on.
	const std::vector<SnmpColumn>& columns = session->table.columns();
	size_t toGet = columns.size();
	for (size_t i = 0; i < rowColumns_.size(); ++i) {
		const SnmpColumn& column = columns[rowColumns_[i]];
		if (column.column <= firstColumn_)
			continue;  // read from the first varbind, or before the table's first column
		Oid wanted = columnOid(column.column, currentRow_->oid);
		Oid answered = i + 1 < varbinds.size() ? varbinds[i + 1].get<Oid>(talmord::kVarOid) : Oid{};
		if (answered < wanted) {
			toGet = std::min(toGet, rowColumns_[i]);
			continue;
		}
		const zt::message& varbind = varbinds[i + 1];
		if (answered == wanted && varbind.get<uint32_t>(talmord::kVarType) != talmord::kTagNull &&
			!storeValue(column, varbind))
			return false;
	}
	columnPosition_ = toGet;
	return true;
}

std::vector<Oid> SnmpEntry::remainingColumnOids() const
{
	const std::vector<SnmpColumn>& columns = session->table.columns();
	size_t end = way_ == WalkWay::ColumnByColumn || rowColumnByColumn_ ? columnPosition_ + 1 : columns.size();
	std::vector<Oid> oids;
	for (size_t position = columnPosition_; position < end; ++position)
		oids.push_back(columnOid(columns[position].column, currentRow_->oid));
	return oids;
}

bool SnmpEntry::readVarbind(const zt::message& varbind)
{
	using namespace talmord;
	const SnmpTableDesc& table = session->table;
	const Oid& base = table.baseOid();
	Oid oid = varbind.get<Oid>(kVarOid);
	if (!currentRow_) {
		if (oid.size() <= base.size() || !oidStartsWith(oid, base)) {
			finishRound();
			return false;
		}
		uint32_t column = oid[base.size()];
		if (firstColumn_ == BADID)
			firstColumn_ = column;
		if (column != firstColumn_) {
			// The walk has left the first column: every row was met.
			finishRound();
			return false;
		}
		Oid rowIndex(oid.begin() + long(base.size()) + 1, oid.end());
		bool known = rowsUnconfirmed_.count(rowIndex) || session->rowIndex.count(rowIndex);
		size_t deviceRows = session->refresher.deviceRows(session->agentId, session->address) + (known ? 0 : 1);
		std::string bound = budget_.takeRow(rowIndex.size(), deviceRows);
		if (bound.empty() && !known)
			bound = session->refresher.rowsKept().roomForRow();
		if (!bound.empty()) {
			stopAtBound(bound);
			return false;
		}
		currentRow_ = rowFor(rowIndex);
		columnPosition_ = 0;
	}
	if (oid.size() <= base.size() || !oidStartsWith(oid, base) ||
		!std::equal(oid.begin() + long(base.size()) + 1, oid.end(), currentRow_->oid.begin(), currentRow_->oid.end())) {
		if (oid.size() == base.size() && oidStartsWith(oid, base))
			sayPlain(zt::LogLevel::Warning, logPrefix() + "check no property");
		finishRound();
		return false;
	}
	uint32_t column = oid[base.size()];
	if (varbind.get<uint32_t>(kVarType) == kTagNull) {
		columnPosition_++;
		return true;
	}
	const std::vector<SnmpColumn>& columns = table.columns();
	while (columnPosition_ < columns.size()) {
		const SnmpColumn& at = columns[columnPosition_];
		if (at.column < column) {
			columnPosition_++;
			continue;
		}
		if (at.column > column)
			break;
		if (!storeValue(at, varbind))
			return false;
		columnPosition_++;
		break;
	}
	return true;
}

bool SnmpEntry::storeValue(const SnmpColumn& column, const zt::message& varbind)
{
	if (varbind.get<uint32_t>(talmord::kVarType) == column.kind) {
		std::string bound = budget_.takeValue(varbind);
		if (bound.empty())
			bound = session->refresher.rowsKept().roomFor(*currentRow_, budget_.rowBytes());
		if (!bound.empty()) {
			stopAtBound(bound);
			return false;
		}
		if (!storeColumnValue(*currentRow_, column, varbind)) {
			sayPlain(zt::LogLevel::Warning, logPrefix() + "unknown prop type");
			finishRound();
			return false;
		}
	}
	columnMask_ |= 1u << (column.column % 32);
	return true;
}

ref<SnmpObject> SnmpEntry::rowFor(const Oid& rowIndex)
{
	auto unconfirmed = rowsUnconfirmed_.find(rowIndex);
	if (unconfirmed != rowsUnconfirmed_.end()) {
		ref<SnmpObject> row = unconfirmed->second;
		rowsUnconfirmed_.erase(unconfirmed);
		session->indexRow(row);
		return row;
	}
	auto known = session->rowIndex.find(rowIndex);
	if (known != session->rowIndex.end())
		return known->second;
	ref<SnmpObject> row(static_cast<SnmpObject*>(session->table.newObject()));
	fillRowIndex(session->table, *row, rowIndex);
	row->agentID = session->agentId;
	row->addr = session->address;
	row->oid = rowIndex;
	session->indexRow(row);
	return row;
}

void SnmpEntry::completeRow()
{
	SnmpTableDesc& table = session->table;
	rowColumnByColumn_ = false;
	currentRow_->updateTime = uint32_t(zt::wallSeconds());
	currentRow_->rowCompleted();
	if (currentRow_->id == BADID)
		table.addObject(currentRow_.get());
	else
		table.changeObject(currentRow_.get());
	session->refresher.rowsKept().keep(table, *currentRow_);
	rowsSeen_.push_back(currentRow_);
}

void SnmpEntry::finishRound(bool keepUnreached)
{
	ref<SnmpEntry> alive(this);
	if (session) {
		// What leaves the map leaves the session's index too: the index would
		// otherwise keep every row a device ever showed, and count it.
		SnmpTableDesc& table = session->table;
		if (!keepUnreached) {
			for (auto& [rowIndex, row] : rowsUnconfirmed_) {
				if (row->id != BADID)
					table.removeObject(row.get());
				session->forgetRow(*row);
			}
			rowsUnconfirmed_.clear();
		}
		if (currentRow_ && std::find(rowsSeen_.begin(), rowsSeen_.end(), currentRow_) == rowsSeen_.end()) {
			if (keepUnreached && currentRow_->id != BADID) {
				// A row of the map half read again: kept, to be confirmed by the next pass.
				rowsUnconfirmed_.emplace(currentRow_->oid, currentRow_);
			} else {
				if (currentRow_->id != BADID)
					table.removeObject(currentRow_.get());
				session->forgetRow(*currentRow_);
			}
		}
	}
	if (!session)
		rowsUnconfirmed_.clear();
	currentRow_ = nullptr;
	columnPosition_ = 0;
	rowColumnByColumn_ = false;
	pending_ = nullptr;
	completedMs_ = zt::clock().monotonicMs();
	completed_ = true;
	notifyWaiters();
	if (session)
		session->refresher.sessionSweep().passEnded(*session);
}

void SnmpEntry::stopAtBound(const std::string& bound)
{
	sayPlain(zt::LogLevel::Warning,
		snmpWalkStoppedText(session->agentId, session->address, session->tableText(), bound));
	finishRound();
}

void SnmpEntry::endAtTimeOut()
{
	size_t kept = rowsUnconfirmed_.size();
	if (currentRow_ && currentRow_->id != BADID && !rowsUnconfirmed_.count(currentRow_->oid) &&
		std::find(rowsSeen_.begin(), rowsSeen_.end(), currentRow_) == rowsSeen_.end())
		kept++;
	if (!rowsSeen_.empty() || kept > 0)
		sayPlain(zt::LogLevel::Warning,
			snmpWalkTimedOutText(session->agentId, session->address, session->tableText(), rowsSeen_.size(), kept));
	finishRound(true);
}

void SnmpEntry::notifyWaiters()
{
	ref<SnmpEntry> alive(this);
	std::vector<ref<SnmpWaiter>> called;
	for (SnmpWaiter* waiter : waiters) {
		waiter->entry = nullptr;
		called.push_back(waiter);
	}
	waiters.clear();
	uint32_t agentId = session ? session->agentId : BADID;
	uint32_t address = session ? session->address : 0;
	std::vector<ref<SnmpObject>> rows = rowsSeen_;
	for (ref<SnmpWaiter>& waiter : called)
		if (waiter->callback)
			waiter->callback(SnmpRefreshResult{agentId, address, rows});
}

void SnmpEntry::detach()
{
	pending_ = nullptr;
	session = nullptr;
	currentRow_ = nullptr;
	rowsSeen_.clear();
	rowsUnconfirmed_.clear();
}

Oid SnmpEntry::columnOid(uint32_t column, const Oid& rowIndex) const
{
	Oid oid = session->table.baseOid();
	oid.push_back(column);
	oid.insert(oid.end(), rowIndex.begin(), rowIndex.end());
	return oid;
}

std::string SnmpEntry::logPrefix() const
{
	std::string address = session ? zt::IPv4::fromBe32(session->address).toString() : "";
	std::string base = session ? dotted(session->table.baseOid()) : "";
	return "SnmpRefresher(" + address + " " + base + ":" + dotted(index) + "): ";
}
