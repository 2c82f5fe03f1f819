// The outage queries, the row and change notices of Outages wired to the
// history table, and the clear command.
#include "server/history/outages_history.h"

#include <vector>

namespace {

constexpr const char* kOutageColumns = "SELECT serviceID, deviceID, mapID, time, status, duration FROM outages";

// Which row field a subscription of a query is matched on.
enum class OutageField { None, Service, Device, Map };

struct OutageQuery {
	const char* name;
	const char* where;  // appended to kOutageColumns
	std::vector<std::string> argNames;
	OutageField filterOn;
};

const OutageQuery kOutageQueries[] = {
	// SQLite's integers are signed: a time from 2^31 on would shift into the
	// sign bit, so it asks for every row instead.
	{"byTime",
		" WHERE timeAndServiceID < CASE WHEN ?2 > 2147483647 THEN 9223372036854775807 ELSE (?2 << 32) + ?1 END"
		" ORDER BY timeAndServiceID DESC;",
		{"serviceID", "time"}, OutageField::None},
	{"byServiceIDAndTime", " WHERE serviceID = ?1 AND time < ?2 ORDER BY time DESC;", {"serviceID", "time"},
		OutageField::Service},
	{"byDeviceIDAndTime", " WHERE deviceID = ?1 AND timeAndServiceID < ?2 ORDER BY timeAndServiceID DESC;",
		{"deviceID", "timeAndServiceID"}, OutageField::Device},
	{"byMapIDAndTime", " WHERE mapID = ?1 AND timeAndServiceID < ?2 ORDER BY timeAndServiceID DESC;",
		{"mapID", "timeAndServiceID"}, OutageField::Map},
};

uint32_t fieldOf(const OutageRow& row, OutageField field)
{
	switch (field) {
	case OutageField::Service:
		return row.serviceID;
	case OutageField::Device:
		return row.deviceID;
	case OutageField::Map:
		return row.mapID;
	case OutageField::None:
		break;
	}
	return 0;
}

// A subscription on a field takes the rows whose field equals its first
// argument; an argument above 32 bits names no id and takes nothing.
HistoryTable::Filter filterOn(OutageField field)
{
	return [field](const std::vector<uint64_t>& args, const DBObject& row) {
		const auto* outage = dynamic_cast<const OutageRow*>(&row);
		if (!outage)
			return false;
		if (field == OutageField::None)
			return true;
		return (args[0] >> 32) == 0 && static_cast<uint32_t>(args[0]) == fieldOf(*outage, field);
	};
}

}  // namespace

OutagesHistory::OutagesHistory(ServerDatabase& database) : HistoryTable(database), outages_(database)
{
	policies_.set_policy(OUTAGES_CMD_CLEAR, kOutagesClearPolicy);
	outages_.setRowNotice([this](uint32_t command, const OutageRow& row) { notifyRow(command, row); });
	outages_.setChangedNotice([this] { markChanged(); });
}

void OutagesHistory::prepareQueries()
{
	if (!outages_.prepared() && !outages_.prepare())
		return;  // database closed
	if (hasQuery(kOutageQueries[0].name))
		return;
	for (const OutageQuery& q : kOutageQueries)
		addQuery(q.name, std::string(kOutageColumns) + q.where, packOutageColumns, q.argNames, filterOn(q.filterOn));
}

std::string OutagesHistory::packRow(const DBObject& row) const
{
	const auto* outage = dynamic_cast<const OutageRow*>(&row);
	if (!outage)
		return HistoryTable::packRow(row);
	std::string packed(kPackedOutageSize, '\0');
	packOutage(*outage, reinterpret_cast<uint8_t*>(packed.data()), kPackedOutageSize);
	return packed;
}

zt::message OutagesHistory::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (command == OUTAGES_CMD_CLEAR)
		return outages_.clearCommand(request);
	return HistoryTable::cmdUnknown(request, command);
}
