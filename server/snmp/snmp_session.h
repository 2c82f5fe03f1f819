// The refresher's inside: a session per (agent, device address) of one
// table, and its entries, each of which runs the passes of the whole table
// or of one row. Only the refresher's own sources use it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/schema/rule_types.h"
#include "base/schema/snmp_types.h"
#include "common/maps/snmp_table_map.h"
#include "server/snmp/snmp_refresher.h"

class SnmpEntry;

// One callback waiting for the end of an entry's pass. It leaves the
// entry's list when its last holder lets it go.
class SnmpWaiter : public RefObject {
public:
	SnmpWaiter(SnmpEntry* entry, SnmpRefreshCallback callback) : entry(entry), callback(std::move(callback)) {}
	~SnmpWaiter() override;

	SnmpEntry* entry;  // none once taken out of the entry's list
	SnmpRefreshCallback callback;
};

class SnmpSession : public SnmpDeviceTable {
public:
	// Rows of this agent and address that the table's map already holds (left
	// by an expired session) are adopted, so a new walk changes them instead
	// of adding twins beside them.
	SnmpSession(SnmpRefresher& refresher, SnmpTableDesc& table, uint32_t agentId, uint32_t address);
	~SnmpSession() override;

	// A request for the session: its idle hour starts again.
	void touch();
	// The whole-table entry for an empty index, else that row's entry; made on first use.
	SnmpEntry& entry(const Oid& index);
	// A row met, into rowIndex (and the device's count).
	void indexRow(const ref<SnmpObject>& row);
	// A row that left the map (or never entered it) leaves rowIndex too.
	void forgetRow(const SnmpObject& row);
	// The table's name for logs: its type and base OID.
	std::string tableText() const;
	// Whether the session met no row and none of its entries is in a pass or
	// has a waiter: ending it loses nothing but its last results' freshness.
	bool isRowlessAndIdle() const;
	// Ends every pass under way as if its walk had ended there (the rows not
	// met leave, the waiters get what was read): the session is to end.
	void endPasses();

	SnmpRefresher& refresher;
	SnmpTableDesc& table;
	const uint32_t agentId;
	const uint32_t address;  // network order
	// Rows met by this session, by row index; changed only through indexRow
	// and forgetRow, which keep the device's count.
	std::map<Oid, ref<SnmpObject>> rowIndex;
	uint64_t askedMs = 0;  // monotonic time of the last request

private:
	void adoptMapRows();

	std::map<Oid, ref<SnmpEntry>> entries_;  // the empty index is the whole table
};

class SnmpEntry : public RefObject {
public:
	SnmpEntry(SnmpSession& session, Oid index)
		: session(&session), index(std::move(index)), budget_(session.refresher.walkLimits())
	{
	}

	// A waiter for the current or next pass; none for an empty callback.
	ref<SnmpWaiter> addWaiter(SnmpRefreshCallback callback);
	// Whether a completed pass is younger than maxAgeSeconds.
	bool isFresh(uint32_t maxAgeSeconds) const;
	bool inPass() const { return pending_ != nullptr; }
	// Starts a pass: the rows seen become unconfirmed, then the first request goes.
	void startPass();
	// Ends the pass: unconfirmed rows (and a half-read row) leave the map, waiters are served.
	// A pass whose agent stopped answering (keepUnreached) removes none of
	// the rows it did not reach: they stay unconfirmed for the next pass.
	void finishRound(bool keepUnreached = false);
	// Hands {agent, address, rows seen} to every waiter of the pass.
	void notifyWaiters();
	// The session went: no more requests, no more rows.
	void detach();

	SnmpSession* session;  // none once the session went
	const Oid index;       // empty for the whole table
	ref<SnmpProfile> profile;
	std::vector<SnmpWaiter*> waiters;

private:
	// How a whole-table walk asks for a row, from the cheapest on; an agent
	// that refuses one way is asked the next way for the rest of the pass.
	enum class WalkWay {
		RowAtOnce,       // one get-next of the first column and every further column
		ColumnsAtOnce,   // a get-next of the first column, then one get of the further columns
		ColumnByColumn,  // a get-next of the first column, then a get per further column
	};

	void ask(bool getNext, const std::vector<Oid>& oids);
	// Asks the get-next of the row after rowIndex (empty: the table's first row).
	void askNextRow(const Oid& rowIndex);
	void onSnmp(const zt::message& reply);
	// Moves to a slower way after a refusal of the request on its way, and
	// asks again; false when there is none (the pass is to end).
	bool askAnotherWay();
	// Reads the answer to a get-next: the next row, and its further columns
	// when they were asked with it; false when the pass ended on it.
	bool readNextRow(const std::vector<zt::message>& varbinds);
	// Reads one varbind; false when the pass ended on it.
	bool readVarbind(const zt::message& varbind);
	// Stores the current row's column from the varbind, when the types agree;
	// false when the pass ended (a column of a kind that cannot be stored).
	bool storeValue(const SnmpColumn& column, const zt::message& varbind);
	// The row of that index: unconfirmed, known to the session, or new.
	ref<SnmpObject> rowFor(const Oid& rowIndex);
	void completeRow();
	Oid columnOid(uint32_t column, const Oid& rowIndex) const;
	// The OIDs of the current row's columns from the column position on,
	// asked in one get; only the column at the position when the agent could
	// not answer them together (in this pass, or in this row).
	std::vector<Oid> remainingColumnOids() const;
	std::string logPrefix() const;

	// Asks the agent no more: a bound of the walk was crossed.
	void stopAtBound(const std::string& bound);
	// The agent stopped answering: the rows not reached stay, and a walk
	// that met or keeps rows says so.
	void endAtTimeOut();

	SnmpWalkBudget budget_;
	std::vector<ref<SnmpObject>> rowsSeen_;
	// Rows of the last pass not met yet in this one, by row index: a walk
	// looks up every row it meets here.
	std::map<Oid, ref<SnmpObject>> rowsUnconfirmed_;
	ref<SnmpObject> currentRow_;
	size_t columnPosition_ = 0;
	uint32_t firstColumn_ = BADID;
	uint32_t columnMask_ = 0;  // bit (column mod 32) of every column stored
	bool nextAsked_ = false;   // the request on its way is a get-next
	size_t oidsAsked_ = 0;     // OIDs of the request on its way
	Oid walkFrom_;             // the first OID of the get-next on its way
	// Positions (in the description's columns) of the further columns asked
	// with the get-next on its way, in the order of its OIDs after the first.
	std::vector<size_t> rowColumns_;
	WalkWay way_ = WalkWay::RowAtOnce;
	bool rowColumnByColumn_ = false;  // the current row's columns are asked one at a time
	ref<RefObject> pending_;          // the request on its way; none when idle
	uint64_t completedMs_ = 0;
	bool completed_ = false;
};
