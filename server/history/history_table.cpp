/*
 * Answers history queries and tells subscribers of written rows. handleCmd resolves the query key
 * through readKey; runQuery then queues a transaction on the select worker and keeps the request
 * in running_ until onQueryDone replies. Written rows enter through notify, which sends them to
 * matching subscribers and holds them in buckets_, from where subscribe replays them. onCommit
 * drops the held rows whose commit has completed and sends the reloads that markChanged asked for.
 * The chart value functions at the end give query answers and notifications the same row bytes.
 */
#include "server/history/history_table.h"

#include <endian.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/courier/errors.h"
#include "platform/courier/handler.h"
#include "platform/courier/keys.h"
#include "platform/courier/subscriber_bound.h"
#include "server/dbchart/chart_manager.h"

namespace {

constexpr const char* kInvalidQuery = "invalid query type";

}  // namespace

HistoryTable::HistoryTable(ServerDatabase& database) : database_(database), self_(std::make_shared<HistoryTable*>(this))
{
	// The callback shares ownership of the cell instead of capturing this, so the cell outlives
	// the table and can still be tested once the destructor has nulled it.
	std::shared_ptr<HistoryTable*> self = self_;
	database_.addCommitCallback([self] {
		if (*self)
			(*self)->onCommit();
	});
}

HistoryTable::~HistoryTable()
{
	*self_ = nullptr;
	for (auto& [t, running] : running_)
		running.first->completion = nullptr;
}

bool HistoryTable::addQuery(const std::string& name, const std::string& sql, DBObjectPacker packer,
	std::vector<std::string> argNames, Filter filter)
{
	DB* select = database_.selectDb();
	if (!select || !select->isOpen())
		return false;
	// Reached only with an open database, so a refused call leaves no half-filled entry behind.
	// Registering a name again overwrites its earlier query.
	Query& q = queries_[name];
	q.name = name;
	q.db = new DbQuery(select, sql, "query " + name, packer);
	q.filter = std::move(filter);
	q.argNames = std::move(argNames);
	return true;
}

const HistoryTable::Query* HistoryTable::readKey(const zt::message& request, std::vector<uint64_t>& args) const
{
	auto it = queries_.find(request.get<std::string>(HISTORY_QUERY));
	if (it == queries_.end())
		return nullptr;
	args = request.get<std::vector<uint64_t>>(HISTORY_ARGS);
	// The exact count lets a filter index args without a check of its own and gives each declared
	// argument a value to bind.
	if (args.size() != it->second.argNames.size())
		return nullptr;
	return &it->second;
}

zt::message HistoryTable::handleCmd(const zt::message& request)
{
	uint32_t command = request.get<uint32_t>(zt::SYS_COMMAND);
	if (command != zt::CMD_GETALL && command != zt::CMD_SUBSCRIBE && command != zt::CMD_UNSUBSCRIBE)
		return zt::Handler::handleCmd(request);
	std::vector<uint64_t> args;
	const Query* query = readKey(request, args);
	if (!query)
		return zt::failedMsg(invalidQueryText());
	if (command == zt::CMD_GETALL)
		return runQuery(request, *query, args);
	if (command == zt::CMD_SUBSCRIBE)
		return subscribe(request, *query, std::move(args));
	return unsubscribe(request, *query, std::move(args));
}

std::string HistoryTable::invalidQueryText() const
{
	// The names and argument lists, so that a client that guessed wrong
	// learns the right request from the answer.
	std::string text = kInvalidQuery;
	// The first pass opens the parenthesis and later ones only add a comma; with no queries it is
	// neither opened nor closed. A table with just bySourceID gives "invalid query type (key
	// 0x1003f6 one of: bySourceID(sourceID, time); key 0x1003f7 the arguments as u64[])".
	const char* separator = " (key 0x1003f6 one of: ";
	for (const auto& [name, query] : queries_) {
		text += separator;
		text += name + "(";
		for (size_t i = 0; i < query.argNames.size(); ++i)
			text += (i ? ", " : "") + query.argNames[i];
		text += ")";
		separator = ", ";
	}
	if (!queries_.empty())
		text += "; key 0x1003f7 the arguments as u64[])";
	return text;
}

zt::message HistoryTable::runQuery(const zt::message& request, const Query& query, const std::vector<uint64_t>& args)
{
	DBThread* select = database_.selectThread();
	if (!select)
		return zt::failedMsg("database closed");
	ref<DBTransaction> t(new DBTransaction(query.db->name(), query.argNames.size(), kHistoryOutputBytes));
	DBTransaction::addStatement(t->params, static_cast<uint8_t>(query.db->statementIndex()),
		static_cast<uint8_t>(query.db->outputType()));
	// SQLite's integers are signed: an argument past the largest of them (the
	// "everything" bound of a key, say) is that largest one, not a negative.
	for (size_t i = 0; i < args.size(); ++i)
		DBTransaction::bindInt64(t->params, static_cast<uint8_t>(i + 1),
			static_cast<int64_t>(std::min<uint64_t>(args[i], std::numeric_limits<int64_t>::max())));
	DBTransaction::end(t->params);
	std::shared_ptr<HistoryTable*> self = self_;
	t->completion = [self](DBTransaction* done) {
		if (*self)
			(*self)->onQueryDone(done);
	};
	// Entered before queueing, because onQueryDone answers only transactions it finds here. The
	// entry also holds a reference to the transaction and the request that the later reply needs.
	running_[t.get()] = {t, request};
	select->queue(t.get());
	return noReply();
}

void HistoryTable::onQueryDone(DBTransaction* transaction)
{
	auto it = running_.find(transaction);
	// A transaction no longer listed has nobody waiting for it, so its output is ignored.
	if (it == running_.end())
		return;
	zt::message reply;
	reply.insert(HISTORY_DATA, zt::Raw{std::string(transaction->output.begin(), transaction->output.end())});
	reply.insert(HISTORY_COUNT, transaction->rows);
	// The request is moved out before the erase destroys the entry. The output is read earlier
	// still, since the entry may hold the last reference to the transaction.
	zt::message request = std::move(it->second.second);
	running_.erase(it);
	replyMessage(request, std::move(reply));
}

std::string HistoryTable::packRow(const DBObject& row) const
{
	std::string packed(row.packedSize(), '\0');
	// pack returns the length it used, and the string is cut to that.
	packed.resize(row.pack(reinterpret_cast<uint8_t*>(packed.data()), static_cast<uint32_t>(packed.size())));
	return packed;
}

zt::message HistoryTable::rowMessage(uint32_t command, const DBObject& row) const
{
	zt::message msg;
	msg.insert(zt::SYS_COMMAND, command);
	msg.insert(HISTORY_DATA, zt::Raw{packRow(row)});
	return msg;
}

zt::message HistoryTable::subscribe(const zt::message& request, const Query& query, std::vector<uint64_t> args)
{
	zt::Path source = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	// Only Full is refused. A path that holds the key already (Again) goes on and gets the held
	// rows replayed once more.
	if (subscriptions_.add({query.name, args}, source) == HistorySubscriptions::Added::Full)
		return zt::failedMsg(zt::tooManySubscriberPathsText());
	// The empty reply goes first so the client has its subscription before
	// the replayed rows arrive.
	if (request.get<bool>(zt::SYS_WANTS_REPLY))
		replyMessage(request, {});
	for (const Bucket& bucket : buckets_)
		for (const Entry& entry : bucket.entries) {
			// A query without a filter takes every row.
			if (query.filter && !query.filter(args, *entry.row))
				continue;
			zt::message msg = rowMessage(entry.command, *entry.row);
			msg.insert_vector(zt::SYS_TO, source);
			sendMessage(std::move(msg));
		}
	return noReply();
}

zt::message HistoryTable::unsubscribe(const zt::message& request, const Query& query, std::vector<uint64_t> args)
{
	zt::Path source = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	if (!subscriptions_.remove({query.name, std::move(args)}, source))
		return zt::failedMsg("unknown subscription");
	return {};
}

void HistoryTable::notify(uint32_t command, std::shared_ptr<const DBObject> row)
{
	if (!row)
		return;
	zt::message msg;
	bool built = false;
	for (const auto& [key, paths] : subscriptions_.keys()) {
		const Query& query = queryOf(key);
		if (query.filter && !query.filter(key.second, *row))
			continue;
		// The row is packed at most once, at the first key that matches, and not at all when none
		// does. Each path then gets a copy with its own destination.
		if (!built) {
			msg = rowMessage(command, *row);
			built = true;
		}
		for (const zt::Path& path : paths.all()) {
			zt::message out = msg;
			out.insert_vector(zt::SYS_TO, path);
			sendMessage(std::move(out));
		}
	}
	// Tagged with the commit that will carry the row: the one after those
	// already queued, so rows written while a commit is in flight outlive it.
	uint32_t tag = database_.openSequence() + 1;
	// Rows written for the same commit share a bucket. With openSequence at 4 the tag is 5:
	// onCommit keeps the bucket while 4 commits are completed and drops it at 5. Rows are held
	// even when nobody is subscribed, for those who subscribe before the commit completes.
	if (buckets_.empty() || buckets_.back().commit != tag)
		buckets_.push_back({tag, {}});
	buckets_.back().entries.push_back({command, std::move(row)});
}

void HistoryTable::markChanged()
{
	// Repeated calls merge into one reload, due after the latest of them. Calls at openSequence 4
	// and then 5 move reloadAfter_ from 5 to 6, so a completed count of 5 sends nothing yet.
	changed_ = true;
	reloadAfter_ = database_.openSequence() + 1;
}

void HistoryTable::onCommit()
{
	uint32_t done = database_.completedCommits();
	// Stopping at the first later tag relies on buckets_ being in commit order, which notify keeps
	// by appending at the back. When no tag is later, the whole list goes.
	auto firstKept = std::find_if(buckets_.begin(), buckets_.end(),
		[done](const Bucket& b) { return b.commit > done; });
	buckets_.erase(buckets_.begin(), firstKept);
	if (!changed_ || done < reloadAfter_)
		return;
	changed_ = false;
	// One message goes out per key and path, so a path subscribed under two keys is told twice.
	for (const auto& [key, paths] : subscriptions_.keys())
		for (const zt::Path& path : paths.all()) {
			zt::message msg;
			msg.insert(zt::SYS_COMMAND, HISTORY_CMD_RELOAD);
			msg.insert_vector(zt::SYS_TO, path);
			sendMessage(std::move(msg));
		}
}

void HistoryTable::cmdDisconnected(const zt::Path& peer)
{
	// An empty path is a prefix of every path, so going on could drop the running queries of all
	// clients.
	if (peer.empty())
		return;
	subscriptions_.dropUnder(peer);
	for (auto it = running_.begin(); it != running_.end();) {
		if (zt::pathStartsWith(it->second.second.get<std::vector<uint32_t>>(zt::SYS_SOURCE), peer)) {
			// The worker may still finish the transaction; without a completion its answer goes
			// nowhere. Peer {7} covers requests from {7} as well as {7, 2}.
			it->second.first->completion = nullptr;
			it = running_.erase(it);
		} else {
			++it;
		}
	}
}

std::vector<zt::Path> HistoryTable::subscribers(const std::string& query, const std::vector<uint64_t>& args) const
{
	auto it = subscriptions_.keys().find({query, args});
	return it == subscriptions_.keys().end() ? std::vector<zt::Path>{} : it->second.all();
}

uint32_t packChartValue(const ChartValueRow& row, uint8_t* dest, uint32_t room)
{
	if (room < 16)
		return 0;
	uint64_t key = htobe64(row.key);
	uint64_t bits;
	// Copying the double's bits into an integer allows the byte swap without converting the value.
	// Source 2 at time 5 has key 8589934597, sent as 00 00 00 02 00 00 00 05.
	std::memcpy(&bits, &row.value, 8);
	bits = htobe64(bits);
	std::memcpy(dest, &key, 8);
	std::memcpy(dest + 8, &bits, 8);
	return 16;
}

bool unpackChartValue(const uint8_t* src, size_t size, ChartValueRow& row)
{
	// Short input leaves row untouched. Bytes past the first 16 are ignored, so concatenated rows
	// can be read in steps of 16.
	if (size < 16)
		return false;
	uint64_t key, bits;
	std::memcpy(&key, src, 8);
	std::memcpy(&bits, src + 8, 8);
	row.key = be64toh(key);
	bits = be64toh(bits);
	std::memcpy(&row.value, &bits, 8);
	return true;
}

uint32_t packChartValueColumns(uint8_t* dest, uint32_t room, sqlite3_stmt* stmt)
{
	ChartValueRow row;
	row.key = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
	// SQLite reads a NULL as 0.0 through sqlite3_column_double, which would pass for a measured
	// zero, so the type is tested first.
	row.value = sqlite3_column_type(stmt, 1) == SQLITE_NULL ? kChartNoValue : sqlite3_column_double(stmt, 1);
	return packChartValue(row, dest, room);
}

std::string ChartValuesTable::packRow(const DBObject& row) const
{
	const auto* chart = dynamic_cast<const ChartValueRow*>(&row);
	if (!chart)
		return HistoryTable::packRow(row);
	std::string packed(16, '\0');
	packChartValue(*chart, reinterpret_cast<uint8_t*>(packed.data()), 16);
	return packed;
}

void ChartValuesTable::prepareQueries()
{
	// The key range selects source and time together: sourceID 2 and time 100 give 8589934592 up
	// to but excluding 8589934692, which is times 0 to 99. packChartValueColumns reads by
	// position, so the table's first two columns must be key and value.
	std::string sql = "SELECT * FROM " + table_ +
		" WHERE (?1 << 32) <= sourceIDandTime AND ((?1 << 32) + ?2) > sourceIDandTime ORDER BY sourceIDandTime DESC";
	addQuery("bySourceID", sql, packChartValueColumns, {"sourceID", "time"},
		[](const std::vector<uint64_t>& args, const DBObject& row) {
			// Only the source is compared, taken from the key's upper half (8589934597 >> 32 is
			// 2). The time argument plays no part here: a subscriber gets each row written for its
			// source, whatever its time.
			const auto* chart = dynamic_cast<const ChartValueRow*>(&row);
			return chart && static_cast<uint32_t>(args[0]) == static_cast<uint32_t>(chart->key >> 32);
		});
}
