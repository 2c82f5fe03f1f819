/*
 * Builds one reply from live readings: process-wide counts first, then those of each part the
 * server has at that moment. A part that is absent leaves its fields out instead of sending 0, so
 * a reader must tell a missing field from a count of zero.
 */
#include "server/app/runtime_counters.h"

#include "platform/courier/runner.h"
#include "server/app/heap_return.h"
#include "server/calc/paused_run.h"
#include "server/core/server.h"
#include "server/db/database.h"
#include "server/history/history_tables.h"
#include "server/history/outages_history.h"
#include "server/labels/label_rounds.h"
#include "server/link/request_channel.h"
#include "server/outage/outages.h"
#include "server/settings/settings_commands.h"
#include "server/snmp/server_snmp.h"

zt::message runtimeCounters(const Server* server)
{
	zt::message reply;
	zt::ThinRunner* runner = zt::getRunner();
	// Unlike the server's parts below, a missing runner still yields a field, with 0 in it.
	reply.insert(SETTINGS_COUNT_TIMERS, uint32_t(runner ? runner->armedTimers() : 0));
	// Walks the allocator's free lists: cheap enough for a client's question,
	// not for a timer.
	reply.insert(SETTINGS_COUNT_HEAP_IN_USE, uint64_t(heapFigures().inUse));
	reply.insert(SETTINGS_COUNT_CALC_STATES, uint32_t(CalcState::liveStates()));
	reply.insert(SETTINGS_COUNT_RUNS_PAUSED, uint32_t(PausedRun::livePaused()));
	if (!server)
		return reply;
	if (HistoryTables* history = server->history()) {
		const Outages& outages = history->outages().outages();
		// The casts fix the integer width handed to insert(), whatever type the getter returns.
		reply.insert(SETTINGS_COUNT_OUTAGE_RECORDS, uint32_t(outages.recordCount()));
		reply.insert(SETTINGS_COUNT_OUTAGES_WAITING, uint32_t(outages.waitingCount()));
		reply.insert(SETTINGS_COUNT_CHANGES_HELD, uint32_t(outages.heldChanges()));
		reply.insert(SETTINGS_COUNT_CHANGES_TAKEN, outages.changesTaken());
	}
	if (RequestChannel* requests = server->requests())
		reply.insert(SETTINGS_COUNT_REQUESTS, uint32_t(requests->pendingCount()));
	reply.insert(SETTINGS_COUNT_LABEL_ROUNDS, LabelRounds::roundsBegun());
	// Requests sent and requests still queued count together: 3 in flight and 40 waiting give 43.
	if (ServerSnmp* snmp = server->snmp())
		reply.insert(SETTINGS_COUNT_SNMP_REQUESTS, uint32_t(snmp->sender().inFlight() + snmp->sender().waiting()));
	if (const ServerDatabase* database = server->database(); database && database->isOpen()) {
		// Adds what the database holds pending to what its config thread has queued, so 3000 and
		// 500 bytes read as 3500.
		reply.insert(SETTINGS_COUNT_UNCOMMITTED_BYTES,
			uint64_t(database->pendingWriteBytes() + database->configThread()->queuedBytes()));
		reply.insert(SETTINGS_COUNT_ROWS_PENDING, uint32_t(database->pendingRowCount()));
		reply.insert(SETTINGS_COUNT_COMMITS, database->completedCommits());
	}
	return reply;
}
