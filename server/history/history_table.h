// History tables: the outages and chart value tables offered on the bus. A
// client runs a named query (answered from committed data on the "select"
// worker), or subscribes to one and is told of every row written after it;
// rows written since the last commit are held and replayed to new subscribers
// so nothing falls between the query and the subscription. A connection holds
// at most kMaxSubscriberPathsPerConnection subscriptions (a path under a
// query key) on one table, as it holds subscriber paths on a map.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/courier/handler.h"
#include "platform/courier/message.h"
#include "server/db/database.h"
#include "server/db/db.h"
#include "server/db/db_objects.h"
#include "server/history/history_subscriptions.h"

constexpr uint32_t HISTORY_DATA = 0x1003F4;   // raw: packed rows, concatenated
constexpr uint32_t HISTORY_COUNT = 0x1003F5;  // u32: rows in HISTORY_DATA
constexpr uint32_t HISTORY_QUERY = 0x1003F6;  // string: query name
constexpr uint32_t HISTORY_ARGS = 0x1003F7;   // u64[]: argument values, in parameter order
// Sent to subscribers after a bulk change: run your queries again.
constexpr uint32_t HISTORY_CMD_RELOAD = 19;
// Room for the packed rows of one query answer (newest rows first, the rest cut).
constexpr size_t kHistoryOutputBytes = 61440;

class HistoryTable : public zt::Handler {
public:
	// Whether a written row belongs to a query run with these argument values.
	using Filter = std::function<bool(const std::vector<uint64_t>& args, const DBObject& row)>;

	// Hooks onto database's completed commits; the table may be destroyed
	// before the database.
	explicit HistoryTable(ServerDatabase& database);
	~HistoryTable() override;

	// Registers the table's queries (database open); the base has none.
	virtual void prepareQueries() {}

	// A query on the select connection, named "query <name>". argNames give
	// ?1, ?2, ... in order. False while the database is closed.
	bool addQuery(const std::string& name, const std::string& sql, DBObjectPacker packer,
		std::vector<std::string> argNames, Filter filter);
	bool hasQuery(const std::string& name) const { return queries_.count(name) != 0; }

	// A row was appended to the open write transaction (command CMD_ADDOBJ
	// for a new row, CMD_SETOBJ for a changed one): subscribers are told now
	// and the row is held for replay until its commit completes.
	template <class Row>
	void notifyRow(uint32_t command, const Row& row)
	{
		notify(command, std::make_shared<Row>(row));
	}
	void notify(uint32_t command, std::shared_ptr<const DBObject> row);
	// Rows were deleted or rewritten in bulk by statements appended to the
	// open write transaction: subscribers are told to reload once the commit
	// that carries them has completed (not an earlier one still in flight,
	// whose answer would not show the change yet).
	void markChanged();
	bool changed() const { return changed_; }

	// Runs after each completed commit (hooked by the constructor).
	void onCommit();

	zt::message handleCmd(const zt::message& request) override;
	void cmdDisconnected(const zt::Path& peer) override;

	// The bytes a written row travels as in notifications and replays; the
	// same form the table's query packers give. The base packs it as the row
	// object does.
	virtual std::string packRow(const DBObject& row) const;

	// Query keys subscribed to.
	size_t subscriptionCount() const { return subscriptions_.keys().size(); }
	// Subscriber paths of a key, empty when there is no such subscription.
	std::vector<zt::Path> subscribers(const std::string& query, const std::vector<uint64_t>& args) const;
	size_t pendingBucketCount() const { return buckets_.size(); }
	size_t runningQueryCount() const { return running_.size(); }

private:
	struct Query {
		std::string name;
		ref<DbQuery> db;
		Filter filter;
		std::vector<std::string> argNames;
	};
	struct Entry {
		uint32_t command;
		std::shared_ptr<const DBObject> row;
	};
	struct Bucket {
		uint32_t commit;  // completed commits when its rows were written
		std::vector<Entry> entries;
	};
	// The query and arguments a request names; nullptr when invalid.
	const Query* readKey(const zt::message& request, std::vector<uint64_t>& args) const;
	// "invalid query type", followed by the queries this table runs.
	std::string invalidQueryText() const;
	zt::message runQuery(const zt::message& request, const Query& query, const std::vector<uint64_t>& args);
	zt::message subscribe(const zt::message& request, const Query& query, std::vector<uint64_t> args);
	zt::message unsubscribe(const zt::message& request, const Query& query, std::vector<uint64_t> args);
	void onQueryDone(DBTransaction* transaction);
	zt::message rowMessage(uint32_t command, const DBObject& row) const;
	// The query a subscription's key names (queries are never removed).
	const Query& queryOf(const HistorySubscriptions::Key& key) const { return queries_.at(key.first); }

	ServerDatabase& database_;
	std::map<std::string, Query> queries_;
	HistorySubscriptions subscriptions_;
	std::vector<Bucket> buckets_;
	std::map<DBTransaction*, std::pair<ref<DBTransaction>, zt::message>> running_;
	bool changed_ = false;
	uint32_t reloadAfter_ = 0;  // completed commits that carry the bulk change
	// Cleared at destruction: commit callbacks and query completions that
	// run later find no table.
	std::shared_ptr<HistoryTable*> self_;
};

// The 16-byte chart value that query answers and notifications carry: the
// key (source id << 32) + time as a 64-bit big-endian integer, then the value
// as a big-endian IEEE double (kChartNoValue for none); 0 below 16 bytes.
uint32_t packChartValue(const ChartValueRow& row, uint8_t* dest, uint32_t room);
bool unpackChartValue(const uint8_t* src, size_t size, ChartValueRow& row);
// Packs a chart_values_* result row (key, value; NULL as kChartNoValue) as
// packChartValue does.
uint32_t packChartValueColumns(uint8_t* dest, uint32_t room, sqlite3_stmt* stmt);

// One chart_values_* table ("chart_values_" + raw, 10min, 2hour or 1day) with
// its "bySourceID" query: args sourceID (lower 32 bits) and time, the rows
// of the source older than time, newest first.
class ChartValuesTable : public HistoryTable {
public:
	ChartValuesTable(ServerDatabase& database, std::string table) : HistoryTable(database), table_(std::move(table)) {}
	void prepareQueries() override;
	std::string packRow(const DBObject& row) const override;
	const std::string& table() const { return table_; }

private:
	std::string table_;
};
