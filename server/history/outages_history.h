// The outages history table, looper handler 18: the outage queries and
// subscriptions over the rows that Outages writes, and command 1, which
// clears closed outages by service, device, map or all of them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/message.h"
#include "server/history/history_table.h"
#include "server/outage/outages.h"

constexpr uint32_t HANDLER_OUTAGES = 18;
// Access policy of the clear command: changing rights.
constexpr uint32_t kOutagesClearPolicy = 128;

class OutagesHistory : public HistoryTable {
public:
	// Built with the server object, before the database is open: rows written
	// by outages() reach this table's subscribers, its forgets and clears make
	// them reload. Register it on the looper as HANDLER_OUTAGES.
	explicit OutagesHistory(ServerDatabase& database);

	// Once the database is open (before the chart tables' queries): the
	// statements of Outages and the queries "byTime", "byServiceIDAndTime",
	// "byDeviceIDAndTime" and "byMapIDAndTime". Runs once; false while the
	// database is closed.
	void prepareQueries() override;
	bool prepared() const { return outages_.prepared(); }

	// What probing, the Services map and device removal write through.
	Outages& outages() { return outages_; }

	// Outage rows travel as 24-byte big-endian packed outages.
	std::string packRow(const DBObject& row) const override;
	// Command 1 (OUTAGES_CMD_CLEAR); anything else as every handler does.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;

private:
	Outages outages_;
};
